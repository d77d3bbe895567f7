// The bodies of an ephemeris that pull a minor body, as its integration sees them: their
// barycentric positions at a date and their masses, both from the ephemeris source the body
// is integrated on (a DE file or an SPK kernel alike, ephemeris/ephemeris.hpp).
#pragma once

#include <array>
#include <memory>

#include "ephemeris/ephem_types.hpp"
#include "minor/kepler.hpp"

namespace telva::ephem {
class Ephemeris;
}

namespace telva::minor {

class Perturbers {
public:
    // Mercury, Venus, the Earth, the Moon, Mars, Jupiter, Saturn, Uranus, Neptune, Pluto and
    // the Sun, in this order.
    static constexpr int kCount = 11;
    static constexpr int kSun = 10;

    explicit Perturbers(const ephem::Ephemeris &e);

    // GM of each, AU^3/day^2: the file's masses.
    const std::array<double, kCount> &gm() const { return gm_; }
    // GM of Ceres, Pallas and Vesta of the same file (the big three as perturbers).
    const ephem::Masses &masses() const;

    // Barycentric ICRF positions (AU) at the TDB Julian date t, and the Sun's velocity
    // (AU/day).  TELVA_MINOR_OK, TELVA_MINOR_OUT_OF_RANGE for a date the file does not
    // cover, or TELVA_MINOR_NO_EPHEMERIS when the file cannot give the states.
    int at(double t, std::array<Vec3, kCount> &pos, Vec3 &sun_velocity);

    // The Sun's barycentric ICRF state at t (AU, AU/day); statuses as at().
    int sun(double t, State &out);

private:
    const ephem::Ephemeris &e_;
    std::array<double, kCount> gm_{};
    std::unique_ptr<ephem::HeldRecord> held_;  // this integration's own record (8 KiB)
};

}  // namespace telva::minor
