// The bodies of an ephemeris that pull a minor body, as its integration sees them: their
// barycentric positions at a date and their masses, both from the ephemeris source the body
// is integrated on (a DE file or an SPK kernel alike, ephemeris/ephemeris.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ephemeris/ephem_types.hpp"
#include "minor/kepler.hpp"

namespace telva::ephem {
class Ephemeris;
}

namespace telva::minor {

struct PerturberTable;

class Perturbers {
public:
    // Mercury, Venus, the Earth, the Moon, Mars, Jupiter, Saturn, Uranus, Neptune, Pluto and
    // the Sun, in this order.
    static constexpr int kCount = 11;
    static constexpr int kSun = 10;

    // What the forces need of them at one date: barycentric ICRF positions (AU) and the
    // Sun's velocity (AU/day).
    struct At {
        std::array<Vec3, kCount> pos;
        Vec3 sun_velocity;
    };

    explicit Perturbers(std::shared_ptr<const ephem::Ephemeris> e);

    // GM of each, AU^3/day^2: the file's masses.
    const std::array<double, kCount> &gm() const { return gm_; }
    // GM of Ceres, Pallas and Vesta of the same file (the big three as perturbers).
    const ephem::Masses &masses() const;

    // The bodies at the TDB Julian date t into out, which stays valid until the next call
    // on this thread.  TELVA_MINOR_OK, TELVA_MINOR_OUT_OF_RANGE for a date the file does not
    // cover, or TELVA_MINOR_NO_EPHEMERIS when the file cannot give the states.
    //
    // Every body integrated on one thread asks through that thread's table of the dates
    // last read (perturbers.cpp): bodies of one epoch step on the same dates, so most dates
    // are read from the file once per thread, not once per body.  What a date gives is a
    // function of the date alone (the file's record is chosen as a fresh reader chooses it),
    // so the table changes no bit of any body, whatever was integrated before on the thread.
    int at(double t, const At *&out) const;

    // The Sun's barycentric ICRF state at t (AU, AU/day), the bits at() gives (read alone,
    // and kept in a small table of the thread's for the Sun alone: the fitting nodes of the
    // bodies on one time grid share their dates); statuses as at().
    int sun(double t, State &out) const { return sun(e_, t, out); }
    static int sun(const std::shared_ptr<const ephem::Ephemeris> &e, double t, State &out);

    // A Perturbers is used on one thread (the one integrating a body) for its lifetime: at()
    // keeps its thread's table at hand.
    Perturbers(const Perturbers &) = delete;
    Perturbers &operator=(const Perturbers &) = delete;

private:
    std::shared_ptr<const ephem::Ephemeris> e_;
    mutable PerturberTable *cached_ = nullptr;  // this thread's table (perturbers.cpp)
    mutable std::uint64_t generation_ = 0;
    std::array<double, kCount> gm_{};
};

}  // namespace telva::minor
