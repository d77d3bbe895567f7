// The integration of a minor body's orbit through the ephemeris (Boost.Odeint's controlled
// Runge-Kutta-Fehlberg 7(8) stepper) and the Chebyshev segments kept from it.
#include "minor/body.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

// GCC sees odeint's stepper copy as reading members before they are set (they are resized
// and written before any use): a false alarm inside Boost.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/numeric/odeint.hpp>
#pragma GCC diagnostic pop

#include "common/constants.hpp"
#include "context/context.hpp"
#include "ephemeris/chebyshev.hpp"
#include "ephemeris/ephemeris.hpp"
#include "minor/perturbers.hpp"

namespace telva::minor {
namespace {

namespace odeint = boost::numeric::odeint;
using Vector6 = std::array<double, 6>;

constexpr double kKmPerAu = kKmPerAuDe405;       // the ephemeris file's AU
constexpr double kLightAuPerDay = 299792.458 * kSecondsPerDay / kKmPerAu;

// Marsden's water-ice law g(r) for the non-gravitational acceleration.
double nongrav_g(double r) {
    constexpr double alpha = 0.1112620426, r0 = 2.808, m = 2.15, n = 5.093, k = 4.6142;
    const double x = r / r0;
    return alpha * std::pow(x, -m) * std::pow(1.0 + std::pow(x, n), -k);
}

// Ceres, Pallas and Vesta as perturbers: their two-body orbits from JPL's osculating elements
// at 2022-08-09 (TDB JD 2459800.5), in the bundled data set's source file.
struct BigOne {
    long number;
    double ephem::Masses::*gm;  // its mass in the file's masses
    telva_minor_elements el;
};
telva_minor_elements big_elements(double a, double e, double i, double node, double peri,
                                  double m_deg) {
    telva_minor_elements el{};
    el.epoch_tdb = 2459800.5;
    el.q = a * (1.0 - e);
    el.e = e;
    el.i = i;
    el.node = node;
    el.peri = peri;
    el.tp = el.epoch_tdb - (m_deg * kPi / 180.0) / std::sqrt(kGmSun / (a * a * a));
    return el;
}
const std::array<BigOne, 3> &big_three() {
    static const std::array<BigOne, 3> b{{
        {1, &ephem::Masses::ceres, big_elements(2.766619044655007, .07863575691875528, 10.58679512153367,
                                   80.2664361119415, 73.53162522557164, 334.3271698971151)},
        {2, &ephem::Masses::pallas, big_elements(2.769463340774141, .229986445975499, 34.92714126736759,
                                    172.9179047880803, 310.8426241527283, 315.0911121671828)},
        {4, &ephem::Masses::vesta, big_elements(2.361987199696643, .08840189374260063, 7.140782834645754,
                                   103.800809741353, 151.2577798334132, 61.19229900418838)},
    }};
    return b;
}

// Equatorial radii of the bodies that pull, in the order of kPerturberNames, km (the IAU
// working group on cartographic coordinates and rotational elements, 2015; the Sun's nominal
// radius of IAU 2015 resolution B3; Ceres, Pallas and Vesta from their spacecraft and
// occultation shapes).  A minor body that comes closer to a centre than this is inside it.
constexpr double kRadiusKm[kPerturbers] = {2439.4, 6051.8,  6378.1, 1737.4, 3396.2,
                                           71492.0, 60268.0, 25559.0, 24764.0, 1188.3,
                                           695700.0, 469.7, 256.0, 262.7};
constexpr int kSunSource = 10;
constexpr int kPlutoSource = 9;
constexpr long kPlutoNumber = 134340;  // Pluto's minor-planet number

struct IntegrationFailure : std::exception {
    Failure failure;
    explicit IntegrationFailure(int s, double tau = 0.0, const char *what = nullptr) {
        failure.status = s;
        failure.tau = tau;
        failure.what = what;
    }
};

// A trial stage of a step came inside a body: the step is too long to tell (its stages lie
// off the orbit), and is tried shorter.
struct TrialInside : std::exception {
    Failure failure;  // where the stage was
};

// The perturbers that are the body itself, as a mask of the source order: an asteroid is
// one of the ephemeris's bodies by its minor-planet number alone (134340 Pluto); a body
// without a number, and every comet, is taken for none of them and feels them all.  (Ceres,
// Pallas and Vesta are recognised the same way, by the numbers 1, 2 and 4, in the forces.)
unsigned own_sources(const telva_minor_elements &el) {
    return !el.is_comet && el.number == kPlutoNumber ? 1u << kPlutoSource : 0u;
}

// The forces on the body: barycentric ICRF state in, its derivative out.
class Forces {
public:
    // Times given to the forces are days from the body's epoch (tau): dates near 2.46e6 have
    // steps of 4.7e-10 day, which a body moving 0.02 AU/day turns into 1e-11 AU, while the
    // differences from the epoch keep their precision.  The ephemeris is read at epoch + tau.
    // Every source pulls at every evaluation, except the body itself (own_sources); a state
    // inside a source throws TELVA_MINOR_INSIDE_BODY.
    Forces(std::shared_ptr<const ephem::Ephemeris> e, const telva_minor_elements &el, int options)
        : bodies_(std::move(e)), el_(el), options_(options), skip_(own_sources(el)) {}

    // While on, the evaluations are the trial stages of a step: a stage inside a body throws
    // TrialInside (the step is tried shorter) rather than ending the integration.
    void trial(bool on) { trial_ = on; }

    // The Sun's barycentric state at tau (AU, AU/day).
    State sun(double tau) {
        State out;
        if (const int s = bodies_.sun(el_.epoch_tdb + tau, out)) throw IntegrationFailure(s);
        return out;
    }

    void operator()(const Vector6 &x, Vector6 &dxdt, double tau) {
        const double t = el_.epoch_tdb + tau;
        // The perturbers' positions and masses, from the file the body is integrated on.
        const Perturbers::At *at;
        if (const int s = bodies_.at(t, at)) throw IntegrationFailure(s);
        const Vec3 &sun_r = at->pos[Perturbers::kSun];
        const Vec3 &sun_v = at->sun_velocity;
        // The pull of each source, all of them at once (vector lanes; each term has the bits
        // it has alone), then the sum in the order of the sources but the body itself.  A
        // state not finite or inside a source ends it (met, for the first in that order).
        constexpr int n = Perturbers::kCount;
        double px[n], py[n], pz[n], d2[n];
        const std::array<double, n> &gm = bodies_.gm();
#pragma omp simd
        for (int b = 0; b < n; ++b) {
            const double dx = x[0] - at->pos[b][0], dy = x[1] - at->pos[b][1], dz = x[2] - at->pos[b][2];
            const double r2 = dx * dx + dy * dy + dz * dz;
            const double f = gm[b] / (r2 * std::sqrt(r2));
            d2[b] = r2;
            px[b] = f * dx;
            py[b] = f * dy;
            pz[b] = f * dz;
        }
        Vec3 acc{0.0, 0.0, 0.0};
        bool bad = false;
        for (unsigned b = 0; b < n; ++b) {
            if (skip_ & (1u << b)) continue;
            bad |= !((d2[b] > kRadius2[b]) & (d2[b] < INFINITY));
            acc[0] -= px[b];
            acc[1] -= py[b];
            acc[2] -= pz[b];
        }
        if (bad) first_met(x, *at, tau);

        // Heliocentric terms: the Sun's post-Newtonian term and the comet's jets.
        Vec3 rh, vh;
        for (int k = 0; k < 3; ++k) {
            rh[k] = x[k] - sun_r[k];
            vh[k] = x[k + 3] - sun_v[k];
        }
        const double r2 = rh[0] * rh[0] + rh[1] * rh[1] + rh[2] * rh[2];
        const double r = std::sqrt(r2);
        const double v2 = vh[0] * vh[0] + vh[1] * vh[1] + vh[2] * vh[2];
        const double rv = rh[0] * vh[0] + rh[1] * vh[1] + rh[2] * vh[2];
        // Test particle in the Sun's field, harmonic coordinates, beta = gamma = 1.
        const double gm_sun = bodies_.gm()[Perturbers::kSun];
        const double pn = gm_sun / (kLightAuPerDay * kLightAuPerDay * r2 * r);
        for (int k = 0; k < 3; ++k)
            acc[k] += pn * ((4.0 * gm_sun / r - v2) * rh[k] + 4.0 * rv * vh[k]);

        if (el_.A1 != 0.0 || el_.A2 != 0.0 || el_.A3 != 0.0) {
            const Vec3 h{rh[1] * vh[2] - rh[2] * vh[1], rh[2] * vh[0] - rh[0] * vh[2],
                         rh[0] * vh[1] - rh[1] * vh[0]};
            const double hn = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
            const Vec3 rad{rh[0] / r, rh[1] / r, rh[2] / r};
            const Vec3 nor{h[0] / hn, h[1] / hn, h[2] / hn};
            const Vec3 tra{nor[1] * rad[2] - nor[2] * rad[1], nor[2] * rad[0] - nor[0] * rad[2],
                           nor[0] * rad[1] - nor[1] * rad[0]};
            const double g = nongrav_g(r);
            for (int k = 0; k < 3; ++k)
                acc[k] += g * (el_.A1 * rad[k] + el_.A2 * tra[k] + el_.A3 * nor[k]);
        }

        if (options_ & TELVA_MINOR_BIG_THREE) {
            for (unsigned k = 0; k < 3; ++k) {
                const BigOne &b = big_three()[k];
                if (b.number == el_.number && !el_.is_comet) continue;  // never its own ghost
                State s;
                if (!elements_state_ecliptic(b.el, t, kGmSun, s)) continue;
                const Vec3 eq = ecliptic_to_equatorial(s.r);
                const Vec3 pos{eq[0] + sun_r[0], eq[1] + sun_r[1], eq[2] + sun_r[2]};
                add_pull(x, 11 + k, pos, bodies_.masses().*b.gm, tau, acc);
            }
        }
        for (int k = 0; k < 3; ++k) {
            dxdt[k] = x[k + 3];
            dxdt[k + 3] = acc[k];
        }
    }

private:
    // The pull of source `which` (the order of kPerturberNames) at `at`; inside its radius
    // the body has met it, and the integration ends there.  Inlined into the loop over the
    // sources, with what ends it out of line (met).
    [[gnu::always_inline]] void add_pull(const Vector6 &x, unsigned which, const Vec3 &at, double gm, double tau,
                                         Vec3 &acc) const {
        const double dx = x[0] - at[0], dy = x[1] - at[1], dz = x[2] - at[2];
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (!(d2 > kRadius2[which] && d2 < INFINITY)) met(which, d2, tau);
        const double f = gm / (d2 * std::sqrt(d2));
        acc[0] -= f * dx;
        acc[1] -= f * dy;
        acc[2] -= f * dz;
    }

    // The first source in their order that the state x is not finite against or lies inside.
    [[gnu::noinline, gnu::cold]] void first_met(const Vector6 &x, const Perturbers::At &at, double tau) const {
        for (unsigned b = 0; b < Perturbers::kCount; ++b) {
            if (skip_ & (1u << b)) continue;
            const double dx = x[0] - at.pos[b][0], dy = x[1] - at.pos[b][1], dz = x[2] - at.pos[b][2];
            const double d2 = dx * dx + dy * dy + dz * dz;
            if (!(d2 > kRadius2[b] && d2 < INFINITY)) met(b, d2, tau);
        }
    }

    // The state is not finite (d2 NaN or infinite), or it lies inside source `which`: throws.
    [[gnu::noinline, gnu::cold]] void met(unsigned which, double d2, double tau) const {
        if (!std::isfinite(d2)) throw IntegrationFailure(TELVA_MINOR_INTEGRATION, tau, "the state is not finite");
        IntegrationFailure inside(TELVA_MINOR_INSIDE_BODY, tau);
        inside.failure.body = static_cast<int>(which);
        inside.failure.distance = std::sqrt(d2);
        if (trial_) {
            TrialInside stage;
            stage.failure = inside.failure;
            throw stage;
        }
        throw inside;
    }

    // The squares of the radii in AU.
    static constexpr std::array<double, kPerturbers> kRadius2 = [] {
        std::array<double, kPerturbers> r2{};
        for (int k = 0; k < kPerturbers; ++k) r2[k] = (kRadiusKm[k] / kKmPerAu) * (kRadiusKm[k] / kKmPerAu);
        return r2;
    }();

    Perturbers bodies_;
    const telva_minor_elements &el_;
    const int options_;
    const unsigned skip_;  // the sources that are the body itself (own_sources)
    bool trial_ = false;   // the evaluations are the stages of a step not yet accepted
};

// cos(pi j (k + 1/2) / N) for j, k = 0 .. N-1: row 1 holds the Chebyshev nodes x_k (from +1
// down to -1), row j the values T_j(x_k) that the fit sums over.
using CosTable = std::array<std::array<double, kChebyshevTerms>, kChebyshevTerms>;
const CosTable &cos_table() {
    static const CosTable t = [] {
        CosTable c{};
        for (int j = 0; j < kChebyshevTerms; ++j)
            for (int k = 0; k < kChebyshevTerms; ++k) c[j][k] = std::cos(kPi * j * (k + 0.5) / kChebyshevTerms);
        return c;
    }();
    return t;
}
double node(int k) { return cos_table()[1][k]; }

// The segment's series at t through the ephemeris' Chebyshev evaluator.
void evaluate(const Segment &s, double t, State &out) {
    const double x = (2.0 * t - s.t_a - s.t_b) / (s.t_b - s.t_a);
    ephem::Polynomials p;
    ephem::make_polynomials(x, kChebyshevTerms, p);
    for (int k = 0; k < 3; ++k) {
        out.r[k] = ephem::series(s.c[k].data(), kChebyshevTerms, p.cp.data());
        out.v[k] = ephem::series(s.c[k + 3].data(), kChebyshevTerms, p.cp.data());
    }
}

// Tolerances of the Runge-Kutta-Fehlberg steps: absolute (AU, AU/day) and relative.  With
// the step cap below, Ceres integrated 20 years back and forth returns within 0.07 m.
constexpr double kEpsAbs = 1e-17;
constexpr double kEpsRel = 1e-13;

// The longest step is this share of a segment.
constexpr double kStepsPerSegment = 8.0;

// The first length tried for a segment starting at heliocentric distance r: a fixed share
// of the local orbital time scale, the power of two at or below 12 r^1.5 days, from 1/4 to
// 32 days (steps of at most 1.5 r^1.5 days, 2.6e-2 radians of the mean motion, in which the
// quintic interpolation is good to 1e-14 r AU).  Powers of two from the epoch put the steps
// of bodies of one epoch and like distances on the same dates (a segment halved after a
// failed fit stays on them), and the perturbers' table then reads each date from the file
// once per thread (perturbers.hpp).
double first_length(double r) {
    const double len = 12.0 * r * std::sqrt(r);
    if (!(len < 32.0)) return 32.0;
    if (!(len > 0.25)) return 0.25;
    int e;
    std::frexp(len, &e);  // len = m 2^e, 1/2 <= m < 1
    return std::ldexp(1.0, e - 1);
}

// Controlled Runge-Kutta-Fehlberg 7(8) steps over one segment, and the state anywhere in
// the last step by quintic Hermite interpolation of the positions, velocities and
// accelerations at its two ends (its derivative for the velocity).
class Steps {
public:
    Steps(Forces &f, const State &x0, double t0, double len)
        : f_(f), t1_(t0 + len), dir_(len > 0.0 ? 1.0 : -1.0), max_dt_(std::fabs(len) / kStepsPerSegment),
          stepper_(Checker(kEpsAbs, kEpsRel, 1.0, 1.0)) {
        b_.t = t0;
        b_.x = {x0.r[0], x0.r[1], x0.r[2], x0.v[0], x0.v[1], x0.v[2]};
        f_(b_.x, b_.dx, b_.t);
        a_ = b_;
        dt_ = len / 8.0;
    }

    // The shortest step taken so far, days (infinite before the first).
    double shortest_step() const { return shortest_; }

    // The state at t, between t0 and t1, at or after the previous t asked.
    Vector6 at(double t) {
        while (dir_ * (t - b_.t) > 0.0) step();
        if (t == b_.t) return b_.x;
        const double h = b_.t - a_.t;
        const double s = (t - a_.t) / h;
        const double s2 = s * s, s3 = s2 * s, s4 = s3 * s, s5 = s4 * s;
        const double h0 = 1 - 10 * s3 + 15 * s4 - 6 * s5, h1 = s - 6 * s3 + 8 * s4 - 3 * s5,
                     h2 = 0.5 * (s2 - 3 * s3 + 3 * s4 - s5), h3 = 0.5 * (s3 - 2 * s4 + s5),
                     h4 = -4 * s3 + 7 * s4 - 3 * s5, h5 = 10 * s3 - 15 * s4 + 6 * s5;
        const double d0 = -30 * s2 + 60 * s3 - 30 * s4, d1 = 1 - 18 * s2 + 32 * s3 - 15 * s4,
                     d2 = 0.5 * (2 * s - 9 * s2 + 12 * s3 - 5 * s4), d3 = 0.5 * (3 * s2 - 8 * s3 + 5 * s4),
                     d4 = -12 * s2 + 28 * s3 - 15 * s4, d5 = 30 * s2 - 60 * s3 + 30 * s4;
        Vector6 out;
        for (int k = 0; k < 3; ++k) {
            const double p0 = a_.x[k], v0 = a_.x[k + 3], acc0 = a_.dx[k + 3];
            const double p1 = b_.x[k], v1 = b_.x[k + 3], acc1 = b_.dx[k + 3];
            out[k] = h0 * p0 + h1 * h * v0 + h2 * h * h * acc0 + h3 * h * h * acc1 + h4 * h * v1 + h5 * p1;
            out[k + 3] = (d0 * p0 + d1 * h * v0 + d2 * h * h * acc0 + d3 * h * h * acc1 + d4 * h * v1 + d5 * p1) / h;
        }
        return out;
    }

private:
    struct Point {
        double t = 0.0;
        Vector6 x{}, dx{};
    };
    void step() {
        Point next;
        Failure inside;  // the last trial's stage inside a body (status 0: none)
        for (int tries = 0;; ++tries) {
            if (tries > 200) throw IntegrationFailure(TELVA_MINOR_INTEGRATION, b_.t, "no step met the error tolerances");
            double dt = dir_ * std::min(std::fabs(dt_), max_dt_);
            const bool last = dir_ * (b_.t + dt - t1_) >= 0.0;
            // The step integrated is the difference of the two dates kept, its end rounded to a
            // double first: far from the epoch b_.t + dt rounds (by 4.5e-13 day at 4000 days),
            // and a step of one length with an end kept at another puts the interpolation off
            // by that share of the velocity, more than a segment's fit allows.
            const double t_end = last ? t1_ : b_.t + dt;
            dt = t_end - b_.t;
            double t = b_.t;
            const double dt_tried = dt;
            odeint::controlled_step_result tried;
            try {
                f_.trial(true);
                tried = stepper_.try_step(std::ref(f_), b_.x, b_.dx, t, next.x, dt);
                f_.trial(false);
            } catch (const TrialInside &stage) {
                f_.trial(false);
                inside = stage.failure;
                t = b_.t;
                dt = 0.5 * dt;
                tried = odeint::fail;
            }
            if (tried == odeint::success) {
                next.t = t_end;
                // The step taken was the one tried; the controller's proposal is for the next.
                dt_ = std::fabs(dt) > std::fabs(dt_tried) || !last ? dt : dt_;
                break;
            }
            dt_ = dt;
            if (!(std::fabs(dt_) > 1e-9)) {
                // Steps that shrink to nothing on the way into a body: it has met that body.
                if (inside.status) {
                    IntegrationFailure met(TELVA_MINOR_INSIDE_BODY);
                    met.failure = inside;
                    throw met;
                }
                throw IntegrationFailure(TELVA_MINOR_INTEGRATION, b_.t, "the steps fell below 1e-9 day");
            }
        }
        f_(next.x, next.dx, next.t);
        shortest_ = std::fmin(shortest_, std::fabs(next.t - b_.t));
        a_ = b_;
        b_ = next;
    }

    using Checker = odeint::default_error_checker<double, odeint::array_algebra, odeint::default_operations>;
    Forces &f_;
    const double t1_, dir_, max_dt_;
    odeint::controlled_runge_kutta<odeint::runge_kutta_fehlberg78<Vector6>> stepper_;
    Point a_, b_;  // the ends of the last step (a_ == b_ before the first)
    double dt_;
    double shortest_ = INFINITY;  // the shortest step taken, days
};

// Fit tolerances of a segment at its check points: 1e-12 AU (15 cm) within 1 AU of the Sun,
// 1e-12 per AU of distance beyond, where the rounding of the coordinates themselves reaches
// that size; velocities to 1e-14 AU/day likewise, or 1e-11 of the speed if more (near a
// comet's perihelion the interpolated velocities round at that level), or the rounding of
// the velocities interpolated in the shortest step h, 8 eps |x| / h with x the barycentric
// position (the interpolation divides positions rounded to eps |x| by h: close to a planet,
// where steps are seconds long, that is the larger).
constexpr double kFitPosition = 1e-12;
constexpr double kFitVelocity = 1e-14;
constexpr double kFitSpeed = 1e-11;
constexpr double kFitRounding = 8.0 * 2.220446049250313e-16;
constexpr std::array<double, 4> kCheckPoints{0.93, 0.41, -0.37, -0.95};

// Integrates one segment from t0 over length len (signed, days) from the barycentric
// state x0.  Returns false when its fit misses the tolerances (a shorter one is tried).
bool segment(Forces &f, double t0, const State &x0, double len, Segment &seg, State &x_end) {
    const double t1 = t0 + len;
    const double mid = 0.5 * (t0 + t1), half = 0.5 * (t1 - t0);
    struct Obs { double x; int index; };  // index: node k, or -1 - check point
    std::vector<Obs> obs;
    for (int k = 0; k < kChebyshevTerms; ++k) obs.push_back({node(k), k});
    for (std::size_t c = 0; c < kCheckPoints.size(); ++c) obs.push_back({kCheckPoints[c], -1 - int(c)});
    // In the order of integration: t = mid + half x runs from t0 to t1 as x rises, for
    // either sign of half.
    std::sort(obs.begin(), obs.end(), [](const Obs &a, const Obs &b) { return a.x < b.x; });
    std::vector<double> times{t0};
    for (const Obs &o : obs) times.push_back(mid + half * o.x);
    times.push_back(t1);

    std::array<Vector6, kChebyshevTerms> at_node{};
    std::array<Vector6, kCheckPoints.size()> at_check{};
    // Runge-Kutta-Fehlberg 7(8) steps as long as the error control allows (at most an eighth
    // of the segment, the last one cut to end on t1), the states at the nodes by
    // quintic Hermite interpolation inside the step that covers them.  The stepper starts
    // afresh for each segment, so a segment depends only on its starting state and length.
    Steps steps(f, x0, t0, len);
    for (std::size_t i = 1; i + 1 < times.size(); ++i) {
        const double t = times[i];
        const Vector6 s = steps.at(t);
        const State sun = f.sun(t);
        Vector6 h;
        for (int k = 0; k < 3; ++k) {
            h[k] = s[k] - sun.r[k];
            h[k + 3] = s[k + 3] - sun.v[k];
        }
        const Obs &o = obs[i - 1];
        if (o.index >= 0) at_node[o.index] = h; else at_check[-1 - o.index] = h;
    }
    const Vector6 e = steps.at(t1);
    const double bary_scale = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    for (int k = 0; k < 3; ++k) {
        x_end.r[k] = e[k];
        x_end.v[k] = e[k + 3];
    }
    seg.t_a = std::min(t0, t1);
    seg.t_b = std::max(t0, t1);
    // The series in x = (2t - t_a - t_b)/(t_b - t_a); the nodes were placed in the x of
    // (t - mid) / half, whose sign flips for a backward segment.
    const double flip = half > 0.0 ? 1.0 : -1.0;
    for (int comp = 0; comp < 6; ++comp) {
        for (int j = 0; j < kChebyshevTerms; ++j) {
            double sum = 0.0;
            for (int k = 0; k < kChebyshevTerms; ++k) sum += at_node[k][comp] * cos_table()[j][k];
            // T_j(flip x) = flip^j T_j(x)
            seg.c[comp][j] = (j == 0 ? 1.0 : 2.0) / kChebyshevTerms * sum * ((j % 2 && flip < 0) ? -1.0 : 1.0);
        }
    }
    for (std::size_t c = 0; c < kCheckPoints.size(); ++c) {
        State s;
        evaluate(seg, mid + half * kCheckPoints[c], s);
        const Vector6 &w = at_check[c];
        const double scale = std::fmax(1.0, std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]));
        const double speed = std::sqrt(w[3] * w[3] + w[4] * w[4] + w[5] * w[5]);
        const double rounding = kFitRounding * std::fmax(1.0, bary_scale) / steps.shortest_step();
        const double vtol = std::fmax(std::fmax(kFitVelocity * scale, kFitSpeed * speed), rounding);
        for (int k = 0; k < 3; ++k) {
            if (!(std::fabs(s.r[k] - w[k]) <= kFitPosition * scale)) return false;
            if (!(std::fabs(s.v[k] - w[k + 3]) <= vtol)) return false;
        }
    }
    return true;
}


}  // namespace

Body::Body(const telva_minor_elements &el, const State &state0, int options,
           std::shared_ptr<const ephem::Ephemeris> eph)
    : el_(el), state0_(state0), options_(options), eph_(std::move(eph)) {
    forward_.t_end = backward_.t_end = 0.0;
}

int Body::start() {
    if (started_) return TELVA_MINOR_OK;
    if (!eph_) {
        Context &ctx = default_context();
        if (!ephem::file_for_request(ctx.reader)) return TELVA_MINOR_NO_EPHEMERIS;
        eph_ = ctx.reader.file;
    }
    try {
        Forces f(eph_, el_, options_);
        const State sun = f.sun(0.0);
        State b;
        for (int k = 0; k < 3; ++k) {
            b.r[k] = state0_.r[k] + sun.r[k];
            b.v[k] = state0_.v[k] + sun.v[k];
        }
        // The forces at the epoch: a state inside a body that pulls is refused here.
        const Vector6 x{b.r[0], b.r[1], b.r[2], b.v[0], b.v[1], b.v[2]};
        Vector6 dx;
        f(x, dx, 0.0);
        forward_.bary_end = backward_.bary_end = b;
    } catch (const IntegrationFailure &e) {
        start_failure_ = e.failure;
        return e.failure.status;
    }
    start_failure_ = Failure{};
    started_ = true;
    return TELVA_MINOR_OK;
}

namespace {

// The segment that starts at t0 (days from the epoch) in the barycentric state x0, forward
// or back, never past limit (the file's end, days from the epoch): its first length from the
// distance to the Sun, halved until a fit holds.  0, TELVA_MINOR_OUT_OF_RANGE at the end of
// the file, or TELVA_MINOR_INTEGRATION with what; throws IntegrationFailure.
int next_segment(Forces &f, double t0, const State &x0, bool fwd, double limit, Segment &seg, State &x_end,
                 const char *&what) {
    const State sun = f.sun(t0);
    const double r = std::hypot(x0.r[0] - sun.r[0], x0.r[1] - sun.r[1], x0.r[2] - sun.r[2]);
    double len = first_length(r);
    for (;;) {
        // Never past the file's span: the last segment is cut at its end.
        const double room = std::fabs(limit - t0);
        const double l = std::min(len, room);
        if (!(l > 0.0)) return TELVA_MINOR_OUT_OF_RANGE;
        if (segment(f, t0, x0, fwd ? l : -l, seg, x_end)) return TELVA_MINOR_OK;
        len *= 0.5;
        if (len < 1.0 / 1024.0) {
            what = "no segment of 1/1024 day or more fitted its states";
            return TELVA_MINOR_INTEGRATION;
        }
    }
}

}  // namespace

int Body::integrate_to(double tdb) {
    if (const int s = start()) return s;
    const bool fwd = tdb >= 0.0;
    Arc &arc = fwd ? forward_ : backward_;
    const double limit = (fwd ? eph_->last_date() : eph_->first_date()) - el_.epoch_tdb;
    if (fwd ? tdb > limit : tdb < limit) return TELVA_MINOR_OUT_OF_RANGE;
    arc.failure = Failure{};
    auto stop = [&](int status, const char *what) {
        arc.failure.status = status;
        arc.failure.tau = arc.t_end;
        arc.failure.what = what;
        return status;
    };
    try {
        Forces f(eph_, el_, options_);
        while (fwd ? arc.t_end < tdb : arc.t_end > tdb) {
            const std::size_t index = arc.ends.size();
            Segment seg;
            State x_end;
            const char *what = nullptr;
            if (const int s = next_segment(f, arc.t_end, arc.bary_end, fwd, limit, seg, x_end, what))
                return s == TELVA_MINOR_OUT_OF_RANGE ? s : stop(s, what);
            if (index % kMarkEvery == 0) arc.marks.push_back(arc.bary_end);
            arc.ends.push_back(fwd ? seg.t_b : seg.t_a);
            // The window follows the end integrated: the newest kWindow segments.
            if (arc.first + arc.window.size() != index) {
                arc.window.clear();
                arc.first = index;
            }
            arc.window.push_back(seg);
            while (arc.window.size() > kWindow) {
                arc.window.pop_front();
                ++arc.first;
            }
            arc.t_end = arc.ends.back();
            arc.bary_end = x_end;
        }
    } catch (const IntegrationFailure &e) {
        arc.failure = e.failure;
        return e.failure.status;
    } catch (const std::bad_alloc &) {
        return stop(TELVA_MINOR_NO_MEMORY, nullptr);
    } catch (const std::exception &ex) {
        return stop(TELVA_MINOR_INTEGRATION, "the stepper gave up");  // odeint: step size underflow and its kin
    }
    return TELVA_MINOR_OK;
}

int Body::state(double tdb, State &out) {
    if (!std::isfinite(tdb)) return TELVA_MINOR_OUT_OF_RANGE;
    if (orbit_) return orbit_->state(tdb, out);
    if (!(options_ & TELVA_MINOR_PERTURBED)) {
        State s;
        const State e0{equatorial_to_ecliptic(state0_.r), equatorial_to_ecliptic(state0_.v)};
        if (!kepler_propagate(e0, tdb - el_.epoch_tdb, kGmSun, s)) return TELVA_MINOR_INTEGRATION;
        out.r = ecliptic_to_equatorial(s.r);
        out.v = ecliptic_to_equatorial(s.v);
        return TELVA_MINOR_OK;
    }
    if (tdb == el_.epoch_tdb) {
        out = state0_;
        return TELVA_MINOR_OK;
    }
    const double tau = tdb - el_.epoch_tdb;  // segments are kept in days from the epoch
    std::lock_guard<std::mutex> hold(lock_);
    const bool fwd = tau > 0.0;
    Arc &arc = fwd ? forward_ : backward_;
    if (fwd ? tau > arc.t_end : tau < arc.t_end) {
        if (const int s = integrate_to(tau)) return s;
    }
    // Segments are contiguous from the epoch: a binary search on their far ends.
    const auto &ends = arc.ends;
    std::size_t lo = 0, hi = ends.size() - 1;
    while (lo < hi) {
        const std::size_t m = (lo + hi) / 2;
        if (fwd ? ends[m] < tau : ends[m] > tau) lo = m + 1; else hi = m;
    }
    if (lo < arc.first || lo >= arc.first + arc.window.size()) {
        if (const int s = bring(arc, fwd, lo)) return s;
    }
    evaluate(arc.window[lo - arc.first], tau, out);
    return TELVA_MINOR_OK;
}

int Body::bring(Arc &arc, bool fwd, std::size_t index) {
    const double limit = (fwd ? eph_->last_date() : eph_->first_date()) - el_.epoch_tdb;
    // The block of the segment, from its mark; one that reaches the window is integrated up
    // to it and joins it, so that a sweep through the span keeps what it has.
    const std::size_t have_a = arc.first, have_b = arc.first + arc.window.size();
    const std::size_t from = index / kMarkEvery * kMarkEvery;
    std::size_t to = std::min(from + kMarkEvery, arc.ends.size());
    if (index < have_a && to >= have_a) to = have_a;
    try {
        Forces f(eph_, el_, options_);
        std::deque<Segment> block;
        double t = from == 0 ? 0.0 : arc.ends[from - 1];
        State x = arc.marks[from / kMarkEvery];
        for (std::size_t k = from; k < to; ++k) {
            Segment seg;
            State x_end;
            const char *what = nullptr;
            if (const int s = next_segment(f, t, x, fwd, limit, seg, x_end, what)) return s;
            // The same segment as before, or something is amiss.
            if ((fwd ? seg.t_b : seg.t_a) != arc.ends[k]) return TELVA_MINOR_INTEGRATION;
            block.push_back(seg);
            t = arc.ends[k];
            x = x_end;
        }
        if (to == have_a && have_b > have_a) {
            for (auto s = block.rbegin(); s != block.rend(); ++s) arc.window.push_front(*s);
            arc.first = from;
            while (arc.window.size() > kWindow) arc.window.pop_back();
        } else if (from <= have_b && to > have_b && have_b > have_a) {
            for (std::size_t k = have_b; k < to; ++k) arc.window.push_back(block[k - from]);
            while (arc.window.size() > kWindow) {
                arc.window.pop_front();
                ++arc.first;
            }
        } else {
            arc.window.swap(block);
            arc.first = from;
        }
    } catch (const IntegrationFailure &e) {
        return e.failure.status;
    } catch (const std::bad_alloc &) {
        return TELVA_MINOR_NO_MEMORY;
    } catch (const std::exception &) {
        return TELVA_MINOR_INTEGRATION;
    }
    return TELVA_MINOR_OK;
}

void Body::kept_span(double &first, double &last) {
    if (orbit_) return orbit_->span(first, last);
    std::lock_guard<std::mutex> hold(lock_);
    first = el_.epoch_tdb + backward_.t_end;
    last = el_.epoch_tdb + forward_.t_end;
}

int Body::check_epoch() {
    if (!(options_ & TELVA_MINOR_PERTURBED) || !eph_) return TELVA_MINOR_OK;
    std::lock_guard<std::mutex> hold(lock_);
    const int s = start();
    return s == TELVA_MINOR_INSIDE_BODY ? s : TELVA_MINOR_OK;
}

namespace {

// "1927-06-13" (the calendar date of a Julian date; the hour dropped).
std::string date_words(double jd) {
    short y, m, d;
    double h;
    cal_date(jd, &y, &m, &d, &h);
    if (!std::isfinite(h)) return "JD " + std::to_string(jd);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// "1,000 km" (whole kilometres, thousands apart).
std::string km_words(double au) {
    const double km = std::round(au * kKmPerAu);
    if (!(km < 1e15)) return "more than 1e15 km";
    std::string digits = std::to_string(static_cast<long long>(km)), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out + " km";
}

}  // namespace

const char *const kPerturberNames[kPerturbers] = {
    "Mercury", "Venus",  "Earth", "Moon",  "Mars",   "Jupiter", "Saturn",
    "Uranus",  "Neptune", "Pluto", "Sun",  "Ceres",  "Pallas",  "Vesta"};

std::string Body::dates_words(double tdb) {
    if (!std::isfinite(tdb)) return "the date is not a number";
    if (!eph_) {
        Context &ctx = default_context();
        if (!ephem::file_for_request(ctx.reader)) return telva_minor_status_text(TELVA_MINOR_NO_EPHEMERIS);
        eph_ = ctx.reader.file;
    }
    const double first = eph_->first_date(), last = eph_->last_date();
    const double epoch = el_.epoch_tdb;
    if (epoch < first) return "its epoch " + date_words(epoch) + " lies before the file's first date " + date_words(first);
    if (epoch > last) return "its epoch " + date_words(epoch) + " lies after the file's last date " + date_words(last);
    if (tdb < first) return "the date " + date_words(tdb) + " lies before the file's first date " + date_words(first);
    if (tdb > last) return "the date " + date_words(tdb) + " lies after the file's last date " + date_words(last);
    return telva_minor_status_text(TELVA_MINOR_OUT_OF_RANGE);
}

std::string Body::why(double tdb, int status) {
    if (orbit_) return orbit_->why(tdb, status);
    std::lock_guard<std::mutex> hold(lock_);
    if (status == TELVA_MINOR_OUT_OF_RANGE) return dates_words(tdb);
    if (status != TELVA_MINOR_INSIDE_BODY && status != TELVA_MINOR_INTEGRATION) return telva_minor_status_text(status);
    const Failure &f = start_failure_.status == status ? start_failure_
                       : std::isfinite(tdb) && tdb < el_.epoch_tdb ? backward_.failure : forward_.failure;
    if (f.status != status) return telva_minor_status_text(status);
    const std::string when = date_words(el_.epoch_tdb + f.tau);
    if (status == TELVA_MINOR_INSIDE_BODY && f.body >= 0 && f.body < kPerturbers) {
        const bool the = f.body == kSunSource || f.body == 2 || f.body == 3;  // the Earth, the Moon
        const std::string where = km_words(f.distance) + " from " + (the ? "the " : "") +
                                  kPerturberNames[f.body] + "'s centre, inside its radius of " +
                                  km_words(kRadiusKm[f.body] / kKmPerAu);
        if (f.tau == 0.0) return "its state at the epoch " + when + " lies " + where;
        return "it comes " + where + " on " + when;
    }
    return "the integration stopped at " + when + ": " + (f.what ? f.what : "it failed");
}

}  // namespace telva::minor
