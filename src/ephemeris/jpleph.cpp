// The ephemeris file's name, its opening on first use, and the states of the bodies relative
// to the barycentre or the Sun in AU and AU/day.
#include "ephemeris/jpleph.hpp"

#include <cstdio>
#include <string>

#include "ephemeris/ephem_read.hpp"
#include "telva.h"

namespace telva::ephem {
namespace {

constexpr double kEarthMoonDivisor = 82.30056;  // 1 + Earth/Moon mass ratio 81.30056
constexpr double kKmPerAu = 149597870.691;      // kilometres per AU of the ephemeris
constexpr double kSecondsPerDay = 86400.0;
constexpr int kBarycentre = 11;                 // the centre code of the barycentre

// Name given to setEphemeris, and whether a load has succeeded.  Until one succeeds every
// request tries again with the name set at that moment.
struct EphemerisAccess {
    std::string name;
    bool name_set = false;
    bool opened = false;
};
EphemerisAccess g_access;

bool can_open(const char *path) {
    std::FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool ensure_loaded() {
    if (g_access.opened) return true;
    // A file that a caller loaded with Initialize_Ephemeris beforehand is used as it is.
    if (loaded()) return g_access.opened = true;
    const std::string name = g_access.name_set ? g_access.name : default_ephemeris_name();
    Initialize_Ephemeris(name.c_str());
    // A file of another ephemeris number is used all the same (the loader says so).
    g_access.opened = loaded();
    return g_access.opened;
}

}  // namespace

std::string default_ephemeris_name() {
    constexpr const char *kWorkingDirName = "JPLEPH";
    if (can_open(kWorkingDirName)) return kWorkingDirName;
#ifdef TELVAC_EPHEMERIS_BUILD_PATH
    if (can_open(TELVAC_EPHEMERIS_BUILD_PATH)) return TELVAC_EPHEMERIS_BUILD_PATH;
#endif
#ifdef TELVAC_EPHEMERIS_INSTALL_PATH
    if (can_open(TELVAC_EPHEMERIS_INSTALL_PATH)) return TELVAC_EPHEMERIS_INSTALL_PATH;
#endif
    return kWorkingDirName;
}

void reset_ephemeris_for_tests() {
    g_access = EphemerisAccess{};
    reset_reader_for_tests();
}

}  // namespace telva::ephem

extern "C" {

void setEphemeris(const char *file) {
    using telva::ephem::g_access;
    if (file) {
        g_access.name = file;
        g_access.name_set = true;
    } else {
        g_access.name.clear();
        g_access.name_set = false;
    }
}

int jpleph(double jdt, int targ, int cent, double *pos, double *vel) {
    namespace e = telva::ephem;
    if (targ < 0 || targ > 10 || (cent != e::kSunItem && cent != e::kBarycentre) || !pos || !vel) {
        return TELVA_EPH_BAD_REQUEST;
    }
    if (!e::ensure_loaded()) return TELVA_EPH_NOT_LOADED;
    const e::Access a = e::require_record(jdt);
    if (a != e::Access::ok) return static_cast<int>(a);

    // Every item below is evaluated at jdt from the one held record.
    stateType target{};
    stateType centre{};
    if (targ == e::kMoonItem || targ == e::kEmbItem) {
        stateType emb;
        stateType moon;
        if (cent == e::kSunItem) {
            e::two_states_from_held(jdt, e::kSunItem, centre, e::kEmbItem, emb);
        } else {
            e::state_from_held(jdt, e::kEmbItem, emb);
        }
        e::state_from_held(jdt, e::kMoonItem, moon);
        // The Earth is the barycentre less the geocentric Moon over 1 + Earth/Moon mass ratio.
        for (int i = 0; i < 3; ++i) {
            emb.Position[i] -= moon.Position[i] / e::kEarthMoonDivisor;
            emb.Velocity[i] -= moon.Velocity[i] / e::kEarthMoonDivisor;
        }
        if (targ == e::kEmbItem) {
            target = emb;
        } else {
            for (int i = 0; i < 3; ++i) {
                target.Position[i] = moon.Position[i] + emb.Position[i];
                target.Velocity[i] = moon.Velocity[i] + emb.Velocity[i];
            }
        }
    } else if (cent == e::kSunItem) {
        e::two_states_from_held(jdt, e::kSunItem, centre, targ, target);
    } else {
        e::state_from_held(jdt, targ, target);
    }
    for (int i = 0; i < 3; ++i) {
        pos[i] = (target.Position[i] - centre.Position[i]) / e::kKmPerAu;
        vel[i] = ((target.Velocity[i] - centre.Velocity[i]) * e::kSecondsPerDay) / e::kKmPerAu;
    }
    return 0;
}

}  // extern "C"
