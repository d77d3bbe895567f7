// The perturbers of a minor body from the ephemeris source (see perturbers.hpp).
#include "minor/perturbers.hpp"

#include "common/constants.hpp"
#include "ephemeris/ephemeris.hpp"
#include "telva_minor.h"

namespace telva::minor {
namespace {

// The source's body of each perturber, in the perturbers' order.
constexpr int kBodies[Perturbers::kCount] = {0, 1, 2, 9, 3, 4, 5, 6, 7, 8, 10};

}  // namespace

Perturbers::Perturbers(const ephem::Ephemeris &e) : e_(e), held_(std::make_unique<ephem::HeldRecord>()) {
    for (std::size_t i = 0; i < kCount; ++i) gm_[i] = e.masses().body[static_cast<std::size_t>(kBodies[i])];
}

const ephem::Masses &Perturbers::masses() const { return e_.masses(); }

int Perturbers::at(double t, std::array<Vec3, kCount> &pos, Vec3 &sun_velocity) {
    stateType s[kCount];
    const ephem::Access a = e_.states(*held_, t, 0.0, kBodies, kCount, s);
    if (a == ephem::Access::out_of_range) return TELVA_MINOR_OUT_OF_RANGE;
    if (a != ephem::Access::ok) return TELVA_MINOR_NO_EPHEMERIS;
    const double au = e_.km_per_au();
    for (std::size_t b = 0; b < kCount; ++b)
        for (std::size_t k = 0; k < 3; ++k) pos[b][k] = s[b].Position[k] / au;
    for (std::size_t k = 0; k < 3; ++k) sun_velocity[k] = s[kSun].Velocity[k] * kSecondsPerDay / au;
    return TELVA_MINOR_OK;
}

int Perturbers::sun(double t, State &out) {
    stateType s;
    const ephem::Access a = e_.state(*held_, t, 0.0, kBodies[kSun], s);
    if (a == ephem::Access::out_of_range) return TELVA_MINOR_OUT_OF_RANGE;
    if (a != ephem::Access::ok) return TELVA_MINOR_NO_EPHEMERIS;
    const double au = e_.km_per_au();
    for (std::size_t k = 0; k < 3; ++k) {
        out.r[k] = s.Position[k] / au;
        out.v[k] = s.Velocity[k] * kSecondsPerDay / au;
    }
    return TELVA_MINOR_OK;
}

}  // namespace telva::minor
