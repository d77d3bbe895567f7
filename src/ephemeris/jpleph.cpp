// The states of the bodies relative to the barycentre or the Sun in AU and AU/day, the
// ephemeris file's name and the default search.
#include "ephemeris/jpleph.hpp"

#include <sys/stat.h>

#include <string>

#include "common/data_dirs.hpp"
#include "common/files.hpp"
#include "common/messages.hpp"
#include "ephemeris/shared_file.hpp"
#include "ephemeris/access.hpp"
#include "ephemeris/ephem_read.hpp"
#include "ephemeris/ephemeris.hpp"
#include "ephemeris/spk.hpp"
#include "telva.h"

namespace telva::ephem {
namespace {

constexpr double kEarthMoonDivisor = 82.30056;  // 1 + Earth/Moon mass ratio 81.30056
constexpr int kBarycentre = 11;                 // the centre code of the barycentre

// The name exists (any kind of file).
bool exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The name opens, without blocking, as a regular file.
bool opens_as_regular_file(const std::string &path) {
    files::Reader r;
    return r.open(path) == files::Status::ok;
}

constexpr const char *kWorkingDirName = "JPLEPH";

// jpleph on an SPK kernel: both bodies about the barycentre from the kernel, then the same
// difference and units as from a DE file.
int spk_jpleph(const SpkKernel &k, double km_per_au, HeldRecord &h, double jdt, int targ,
               int cent, double *pos, double *vel, double jdt_low) {
    double tp[3], tv[3];
    Access a = k.barycentric(h, jdt, targ, tp, tv, jdt_low);
    if (a != Access::ok) return static_cast<int>(a);
    double cp[3] = {0.0, 0.0, 0.0}, cv[3] = {0.0, 0.0, 0.0};
    if (cent == kSunItem) {
        a = k.barycentric(h, jdt, kSunItem, cp, cv, jdt_low);
        if (a != Access::ok) return static_cast<int>(a);
    }
    for (int i = 0; i < 3; ++i) {
        pos[i] = (tp[i] - cp[i]) / km_per_au;
        vel[i] = ((tv[i] - cv[i]) * kSecondsPerDay) / km_per_au;
    }
    return 0;
}

}  // namespace

std::vector<std::string> default_candidates() {
    std::vector<std::string> names{kWorkingDirName};
#ifdef TELVAC_EPHEMERIS_NAME
    for (auto &path : data::candidates(TELVAC_EPHEMERIS_NAME)) names.push_back(std::move(path));
#endif
    return names;
}

std::string default_ephemeris_name() {
    for (const std::string &name : default_candidates()) {
        if (opens_as_regular_file(name)) return name;
    }
    return kWorkingDirName;
}

std::shared_ptr<const Ephemeris> open_default(int &status, HeaderCopies &header) {
    bool tried = false;
    for (const std::string &name : default_candidates()) {
        if (!exists(name)) continue;
        tried = true;
        auto e = Ephemeris::open(name.c_str(), status, header);
        if (e) return e;
    }
    if (tried) return nullptr;
    auto e = Ephemeris::open(kWorkingDirName, status, header);
    if (!e) {
        auto places = default_candidates();
        places.front() = std::string(kWorkingDirName) + " in the working directory";
        telva::message(" No ephemeris file was found: %s.\n", data::searched(places).c_str());
    }
    return e;
}

int jpleph_in(Reader &reader, double jdt, int targ, int cent, double *pos, double *vel, double jdt_low) {
    if (targ < 0 || targ > 10 || (cent != kSunItem && cent != kBarycentre) || !pos || !vel) {
        return TELVA_EPH_BAD_REQUEST;
    }
    const Ephemeris *file = file_for_request(reader);
    if (file && file->spk())
        return spk_jpleph(*file->spk(), file->km_per_au(), reader.held, jdt, targ, cent, pos, vel, jdt_low);
    const Access a = require_record(file, reader.held, jdt);
    if (a != Access::ok) return static_cast<int>(a);
    const Ephemeris &e = *file;
    const HeldRecord &h = reader.held;

    // Every item below is evaluated at jdt from the one held record.
    stateType target{};
    stateType centre{};
    if (targ == kMoonItem || targ == kEmbItem) {
        stateType emb;
        stateType moon;
        if (cent == kSunItem) {
            two_states_from_held(e, h, jdt, kSunItem, centre, kEmbItem, emb, jdt_low);
        } else {
            state_from_held(e, h, jdt, kEmbItem, emb, jdt_low);
        }
        state_from_held(e, h, jdt, kMoonItem, moon, jdt_low);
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
        two_states_from_held(e, h, jdt, kSunItem, centre, targ, target, jdt_low);
    } else {
        state_from_held(e, h, jdt, targ, target, jdt_low);
    }
    // Kilometres to AU with the file's own AU.
    const double km_per_au = e.km_per_au();
    double p[3], v[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = (target.Position[i] - centre.Position[i]) / km_per_au;
        v[i] = ((target.Velocity[i] - centre.Velocity[i]) * kSecondsPerDay) / km_per_au;
    }
    // Finite coefficients can still overflow (a damaged file): such a state is refused.
    if (!all_finite(p, 3) || !all_finite(v, 3)) return TELVA_EPH_READ_FAILED;
    for (int i = 0; i < 3; ++i) {
        pos[i] = p[i];
        vel[i] = v[i];
    }
    return 0;
}

}  // namespace telva::ephem

extern "C" {

void setEphemeris(const char *file) { telva::ephem::set_shared_name(file); }

}  // extern "C"
