// A minor body: its elements, its state at the epoch, and the orbit integrated from there,
// kept as Chebyshev segments.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "minor/kepler.hpp"
#include "telva_minor.h"

namespace telva::ephem {
class Ephemeris;
}

namespace telva::minor {

// Chebyshev coefficients per component of one segment.
constexpr int kChebyshevTerms = 16;

// The heliocentric ICRF state over [t_a, t_b] (days from the body's epoch, t_a < t_b), as Chebyshev series in the
// normalised time x = (2 t - t_a - t_b) / (t_b - t_a): position (AU) and velocity (AU/day),
// each fitted at the same Chebyshev nodes from the integration.
struct Segment {
    double t_a = 0.0, t_b = 0.0;
    std::array<std::array<double, kChebyshevTerms>, 6> c{};
};

// The integrated orbit of one direction from the epoch: segments in the order integrated
// (forward: increasing dates; backward: decreasing), and the barycentric state at the far
// end, where the next segment starts.
struct Arc {
    std::vector<Segment> segments;
    double t_end = 0.0;  // the far end of the last segment, days from the epoch (0: none)
    State bary_end{};    // barycentric ICRF state at t_end
};

class Body {
public:
    // el: perihelion-form elements; state0: heliocentric ICRF state at el.epoch_tdb.
    Body(const telva_minor_elements &el, const State &state0, int options,
         std::shared_ptr<const ephem::Ephemeris> eph);

    const telva_minor_elements &elements() const { return el_; }
    int options() const { return options_; }

    // Heliocentric ICRF state at tdb; a TELVA_MINOR_* status.
    int state(double tdb, State &out);

    void kept_span(double &first, double &last);

private:
    int integrate_to(double tau);  // with lock_ held; tau in days from the epoch
    int start();                   // with lock_ held: the barycentric state at the epoch

    const telva_minor_elements el_;
    const State state0_;  // heliocentric ICRF at the epoch
    const int options_;

    // The kept orbit.  Guarded by lock_: every read and every extension takes it, so the
    // segments seen by one call never change under it.  Extending an arc appends segments
    // and each segment depends only on the state where it starts, so the values a date gets
    // do not depend on the order or the span of earlier requests.
    std::mutex lock_;
    std::shared_ptr<const ephem::Ephemeris> eph_;  // the file integrated on (null until needed)
    bool started_ = false;
    unsigned skip_ = 0;  // perturbers the body sits on at the epoch (Pluto listed as asteroid)
    Arc forward_, backward_;
};

}  // namespace telva::minor
