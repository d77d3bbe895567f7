// The states of the bodies relative to the barycentre or the Sun in AU and AU/day, the
// ephemeris file's name and the default search.
#include "ephemeris/jpleph.hpp"

#include <cstdio>
#include <string>

#include "context/context.hpp"
#include "ephemeris/access.hpp"
#include "ephemeris/ephem_read.hpp"
#include "ephemeris/ephemeris.hpp"
#include "telva.h"
#include "telva_r.h"

namespace telva::ephem {
namespace {

constexpr double kEarthMoonDivisor = 82.30056;  // 1 + Earth/Moon mass ratio 81.30056
constexpr double kKmPerAu = 149597870.691;      // kilometres per AU of the ephemeris
constexpr int kBarycentre = 11;                 // the centre code of the barycentre

bool can_open(const char *path) {
    std::FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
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

void reset_ephemeris_for_tests() { reset_process_ephemeris_for_tests(); }

int jpleph_in(Context &ctx, double jdt, int targ, int cent, double *pos, double *vel) {
    if (targ < 0 || targ > 10 || (cent != kSunItem && cent != kBarycentre) || !pos || !vel) {
        return TELVA_EPH_BAD_REQUEST;
    }
    const Ephemeris *file = ephemeris_for_request(ctx);
    const Access a = require_record(file, ctx.held, jdt);
    if (a != Access::ok) return static_cast<int>(a);
    const Ephemeris &e = *file;
    const HeldRecord &h = ctx.held;

    // Every item below is evaluated at jdt from the one held record.
    stateType target{};
    stateType centre{};
    if (targ == kMoonItem || targ == kEmbItem) {
        stateType emb;
        stateType moon;
        if (cent == kSunItem) {
            two_states_from_held(e, h, jdt, kSunItem, centre, kEmbItem, emb);
        } else {
            state_from_held(e, h, jdt, kEmbItem, emb);
        }
        state_from_held(e, h, jdt, kMoonItem, moon);
        // The Earth is the barycentre less the geocentric Moon over 1 + Earth/Moon mass ratio.
        for (int i = 0; i < 3; ++i) {
            emb.Position[i] -= moon.Position[i] / kEarthMoonDivisor;
            emb.Velocity[i] -= moon.Velocity[i] / kEarthMoonDivisor;
        }
        if (targ == kEmbItem) {
            target = emb;
        } else {
            for (int i = 0; i < 3; ++i) {
                target.Position[i] = moon.Position[i] + emb.Position[i];
                target.Velocity[i] = moon.Velocity[i] + emb.Velocity[i];
            }
        }
    } else if (cent == kSunItem) {
        two_states_from_held(e, h, jdt, kSunItem, centre, targ, target);
    } else {
        state_from_held(e, h, jdt, targ, target);
    }
    for (int i = 0; i < 3; ++i) {
        pos[i] = (target.Position[i] - centre.Position[i]) / kKmPerAu;
        vel[i] = ((target.Velocity[i] - centre.Velocity[i]) * kSecondsPerDay) / kKmPerAu;
    }
    return 0;
}

}  // namespace telva::ephem

extern "C" {

void setEphemeris(const char *file) { telva::set_ephemeris_name(file); }

int jpleph_r(telva_context *ctx, double jdt, int targ, int cent, double *pos, double *vel) {
    return telva::ephem::jpleph_in(*ctx, jdt, targ, cent, pos, vel);
}

int jpleph(double jdt, int targ, int cent, double *pos, double *vel) {
    return telva::ephem::jpleph_in(telva::default_context(), jdt, targ, cent, pos, vel);
}

}  // extern "C"
