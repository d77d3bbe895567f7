// A minor body: its elements, its state at the epoch, and the orbit integrated from there,
// kept as Chebyshev segments.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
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

// Why an integration stopped: a status and what it met.
struct Failure {
    int status = 0;          // TELVA_MINOR_*; 0: none
    int body = -1;           // the body it came inside (kPerturberNames), or -1
    double distance = 0.0;   // from that body's centre, AU
    double tau = 0.0;        // where it stopped, days from the epoch
    const char *what = nullptr;  // for TELVA_MINOR_INTEGRATION: what gave out
};

// The bodies that pull on a minor body, in the order of the forces (the Sun last but three,
// then Ceres, Pallas and Vesta, which pull when TELVA_MINOR_BIG_THREE is given), for words.
constexpr int kPerturbers = 14;
extern const char *const kPerturberNames[kPerturbers];

// The integrated orbit of one direction from the epoch, its segments numbered in the order
// integrated (forward: increasing dates; backward: decreasing): the far end of every one,
// the barycentric state where every kMarkEvery-th one starts, and the segments themselves
// for a window of at most kWindow of them (two blocks, some 1.4 years of a main-belt
// asteroid: the newest integrated, and the blocks about the dates asked since), so that
// beyond the window the memory of a body grows with its span by 8 bytes per segment and 48
// per kMarkEvery (160 bytes per year of 32-day segments, against 9 kB kept whole): four
// years from the epoch keep some 3.3 kB per year, 57 years 0.4 kB.  A segment outside the
// window is integrated again from its block's mark (a block of 8 segments, about a sixth of
// the cost of four years): each segment depends only on the state where it starts, so it
// comes back with the same bits.
constexpr std::size_t kMarkEvery = 8;
constexpr std::size_t kWindow = 16;
struct Arc {
    std::deque<Segment> window;   // segments first .. first + window.size() - 1
    std::size_t first = 0;
    std::vector<double> ends;     // the far end of each segment, days from the epoch
    std::vector<State> marks;     // the state where segment k kMarkEvery starts
    double t_end = 0.0;  // the far end of the last segment, days from the epoch (0: none)
    State bary_end{};    // barycentric ICRF state at t_end
    Failure failure;     // why the last extension stopped short (status 0: it did not)
};

// An orbit read rather than integrated (an SPK kernel's segments, minor/spk_body.cpp).
class KernelOrbit {
public:
    virtual ~KernelOrbit() = default;
    // Heliocentric ICRF state at tdb (AU, AU/day); a TELVA_MINOR_* status.
    virtual int state(double tdb, State &out) const = 0;
    // The dates it covers.
    virtual void span(double &first, double &last) const = 0;
    // Why state(tdb) gave status, in words without the body's name.
    virtual std::string why(double tdb, int status) const = 0;
};

class Body {
public:
    // el: perihelion-form elements; state0: heliocentric ICRF state at el.epoch_tdb.
    Body(const telva_minor_elements &el, const State &state0, int options,
         std::shared_ptr<const ephem::Ephemeris> eph);

    // A body whose states are orbit's (el: its osculating elements, state0 its state at
    // el.epoch_tdb); it integrates nothing.
    Body(const telva_minor_elements &el, const State &state0, std::shared_ptr<const KernelOrbit> orbit);

    const telva_minor_elements &elements() const { return el_; }
    int options() const { return options_; }

    // Heliocentric ICRF state at tdb; a TELVA_MINOR_* status.
    int state(double tdb, State &out);

    void kept_span(double &first, double &last);

    // Reads the state at the epoch against the bodies that pull on it (when the file is known,
    // or can be had): TELVA_MINOR_INSIDE_BODY for a state inside one of them, else 0 (other
    // failures, an epoch outside the file among them, are left to the dates asked).
    int check_epoch();

    // Why state(tdb) gave status, in words, without the body's name ("its epoch 1927-06-13
    // lies before the file's first date 1959-12-10").
    std::string why(double tdb, int status);

    // The file the body integrates on: null before its first integration, and for a
    // two-body body.
    std::shared_ptr<const ephem::Ephemeris> ephemeris() {
        std::lock_guard<std::mutex> g(lock_);
        return eph_;
    }

private:
    int integrate_to(double tau);  // with lock_ held; tau in days from the epoch
    int bring(Arc &arc, bool fwd, std::size_t index);  // with lock_ held: segment index into the window
    int start();                   // with lock_ held: the barycentric state at the epoch
    std::string dates_words(double tdb);  // with lock_ held: an out-of-range date in words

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
    Failure start_failure_;  // why start() failed (status 0: it did not, or it was not tried)
    Arc forward_, backward_;
    std::shared_ptr<const KernelOrbit> orbit_;  // a read orbit: every state from it
};

}  // namespace telva::minor
