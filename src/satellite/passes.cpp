/*
 * Finds when a satellite stands above a chosen altitude at a site and when it crosses the edges of
 * the Earth's shadow, by handing functions of time to events::search, which returns their level
 * crossings and peaks. Time is one number x, days from the window's start, which Clock turns into
 * UTC, UT1 and TT. Both public functions first let usable_span cut the window where the orbit
 * model fails, because the helpers that follow do not test the model's status. find_passes then
 * pairs altitude crossings into spans, evaluates point at rise, culmination and set, and runs
 * shadow_edges inside each span; find_shadow_edges runs it over the whole window.
 */
#include "satellite/passes.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "events/search.hpp"
#include "telva.h"
#include "telva_r.h"
#include "time/timescales.hpp"

namespace telva::satellite {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSunRadiusKm = 695700.0;

// The window's clock: x days after its start, in each time scale the frames need.
class Clock {
public:
    Clock(double t0_high, double t0_low, const EarthRotation &rot) : h_(t0_high), l_(t0_low), rot_(rot) {}
    // x is added to the low part and the high part stays apart, which keeps the digits: a Julian
    // date near 2460000 in one double resolves only some 40 microseconds.
    double utc_low(double x) const { return l_ + x; }
    double high() const { return h_; }
    double ut1_low(double x) const { return l_ + x + rot_.ut1_minus_utc / kSecondsPerDay; }
    // TT is folded into one double because the ephemeris calls take a single date; the Sun's place
    // does not feel the rounding, while the sidereal time below still gets UT1 in two parts.
    double tt(double x) const { return h_ + (l_ + x + rot_.tt_minus_utc / kSecondsPerDay); }
    const EarthRotation &rotation() const { return rot_; }

private:
    double h_, l_;
    EarthRotation rot_;
};

struct Geometry {
    // The altitude function and point read look and satellite without testing this, relying on
    // usable_span having run first.
    bool ok;
    Look look;
    Vec3 satellite;  // terrestrial frame, km
};

Geometry geometry(const Satellite &sat, const Site &site, const Clock &c, double x) {
    State teme;
    const int st = sat.teme(c.high(), c.utc_low(x), teme);
    if (st != kSgp4Ok) return {false, {}, {}};
    const State itrs = teme_to_itrs(teme, c.high(), c.ut1_low(x), c.rotation().xp, c.rotation().yp);
    return {true, look_from(site.latitude, site.longitude, site.height_m, site.ellipsoid, itrs), itrs.r};
}

// The Sun, geocentric, in the Earth's rotating frame (km), at x days into the window.
Vec3 sun_fixed(const Clock &c, double x, telva_context *ctx) {
    body sun{}, earth{};
    set_body(0, 10, "Sun", &sun);
    set_body(0, 3, "Earth", &earth);
    double ra = 0, dec = 0, dis = 0;
    const double tjd = c.tt(x);
    app_planet_r(ctx, tjd, &sun, &earth, &ra, &dec, &dis);
    // Of these five results only eq is read, by sidereal_hours.
    double mobl, tobl, eq, dpsi, deps;
    earthtilt_r(ctx, tjd, &mobl, &tobl, &eq, &dpsi, &deps);
    const double gast = sidereal_hours(c.high(), c.ut1_low(x), eq) * 15.0 * kDeg2Rad;
    // Right ascension less sidereal time is the Sun's longitude in the rotating frame, east
    // positive: 6 h at a sidereal angle of 30 degrees gives 90 - 30 = 60 degrees east.
    const double a = ra * 15.0 * kDeg2Rad - gast, d = dec * kDeg2Rad;
    const double r = dis * kKmAu;
    return {r * std::cos(d) * std::cos(a), r * std::cos(d) * std::sin(a), r * std::sin(d)};
}

double sun_altitude(const Site &site, const Vec3 &sun) {
    State s;
    s.r = sun;
    return look_from(site.latitude, site.longitude, site.height_m, site.ellipsoid, s).altitude;
}

// The diffuse sphere's phase law, relative to its value at a phase angle of 90 degrees.
double phase_law(double phase) { return std::sin(phase) + (kPi - phase) * std::cos(phase); }

// Fills one instant of a pass. The magnitude stays NaN unless a standard one is given, the
// satellite is outside the umbra and the phase law is positive.
PassPoint point(const Satellite &sat, const Site &site, const Clock &c, double x, const PassOptions &opt,
                telva_context *ctx) {
    const Geometry g = geometry(sat, site, c, x);
    PassPoint p;
    p.utc_high = c.high();
    p.utc_low = c.utc_low(x);
    p.altitude = g.look.altitude;
    p.azimuth = g.look.azimuth;
    p.range = g.look.range;
    const Vec3 sun = sun_fixed(c, x, ctx);
    const Shadow sh = earth_shadow(g.satellite, sun);
    p.light = sh.light;
    p.sun_altitude = sun_altitude(site, sun);
    if (std::isfinite(opt.standard_magnitude) && sh.light != Light::umbra) {
        const Vec3 obs = site_position(site.latitude, site.longitude, site.height_m, site.ellipsoid);
        Vec3 to_sun, to_obs;
        for (int i = 0; i < 3; ++i) {
            to_sun[i] = sun[i] - g.satellite[i];
            to_obs[i] = obs[i] - g.satellite[i];
        }
        const double cosphase = (to_sun[0] * to_obs[0] + to_sun[1] * to_obs[1] + to_sun[2] * to_obs[2]) /
                                (std::sqrt(to_sun[0] * to_sun[0] + to_sun[1] * to_sun[1] + to_sun[2] * to_sun[2]) *
                                 std::sqrt(to_obs[0] * to_obs[0] + to_obs[1] * to_obs[1] + to_obs[2] * to_obs[2]));
        // Rounding can carry the cosine just past 1 in size, where acos would give NaN; hence the
        // clamp.
        const double phase = std::acos(std::clamp(cosphase, -1.0, 1.0));
        const double law = phase_law(phase);
        // The law is 1 at a right angle, pi at full phase (1.24 magnitudes brighter) and 0 at 180
        // degrees, where the logarithm has no value. Doubling the range to 2000 km adds 1.51
        // magnitudes, and a half-covered Sun adds 0.75.
        if (law > 0.0)
            p.magnitude = opt.standard_magnitude + 5.0 * std::log10(p.range / 1000.0) - 2.5 * std::log10(law) -
                          2.5 * std::log10(sh.sunlit_fraction);
    }
    return p;
}

// The shadow's edges as one function: the angle between the Sun's and the Earth's centres
// as the satellite sees them, less the Earth's angular radius (degrees).  The penumbra
// begins where it falls to the Sun's angular radius, the umbra where it falls to minus it.
double shadow_margin(const Vec3 &sat, const Vec3 &sun, double &sun_radius) {
    Vec3 to_sun;
    for (int i = 0; i < 3; ++i) to_sun[i] = sun[i] - sat[i];
    const double ds = std::sqrt(to_sun[0] * to_sun[0] + to_sun[1] * to_sun[1] + to_sun[2] * to_sun[2]);
    const double de = std::sqrt(sat[0] * sat[0] + sat[1] * sat[1] + sat[2] * sat[2]);
    // The minus sign is there because the Earth's centre lies along -sat as seen from the
    // satellite.
    const double cosa = -(to_sun[0] * sat[0] + to_sun[1] * sat[1] + to_sun[2] * sat[2]) / (ds * de);
    const double apart = std::acos(std::clamp(cosa, -1.0, 1.0));
    // At 6778 km from the centre the Earth's radius spans about 70.2 degrees, so the umbra starts
    // where the centres are some 69.9 degrees apart. The min keeps asin defined for a distance
    // below the Earth's radius.
    const double earth = std::asin(std::min(1.0, kWgs84.equatorial_radius_km / de));
    sun_radius = std::asin(std::min(1.0, kSunRadiusKm / ds)) * kRad2Deg;
    return (apart - earth) * kRad2Deg;
}

// The model's status over a window sampled at step: where it fails, the window ends at the
// last good sample before it.
int usable_span(const Satellite &sat, const Clock &clock, double step, double &span) {
    for (double x = 0.0;; x = std::min(span, x + step)) {
        State s;
        const int st = sat.teme(clock.high(), clock.utc_low(x), s);
        if (st != kSgp4Ok) {  // decayed too: no place below the surface is a pass
            // A failure at the very first sample leaves a span of zero, on which both callers skip
            // their search.
            span = std::max(0.0, x - step);
            return st;
        }
        // x is capped at span, so the window's end is itself tested before success is reported.
        if (x >= span) return 0;
    }
}

void shadow_edges(const Satellite &sat, const Clock &clock, double a, double b, double step, double tol,
                  telva_context *ctx, std::vector<ShadowChange> &out) {
    // This starting value is replaced by the call margin(a) before the levels are read.
    double sun_radius = 0.2666;
    auto margin = [&](double x) {
        State teme;
        sat.teme(clock.high(), clock.utc_low(x), teme);
        // The pole's offsets are zero here because sun_fixed applies none either, so both vectors
        // share one frame and the angle between them is consistent.
        const State itrs = teme_to_itrs(teme, clock.high(), clock.ut1_low(x), 0.0, 0.0);
        return shadow_margin(itrs.r, sun_fixed(clock, x, ctx), sun_radius);
    };
    margin(a);  // the Sun's angular radius for the levels, its value over the window
    // The levels are copies, since each later call of margin writes sun_radius again.
    const double levels[2] = {sun_radius, -sun_radius};
    for (const double level : levels) {
        std::vector<events::Crossing> edge;
        std::vector<events::Peak> unused;
        events::search(margin, a, b, step, level, tol, edge, unused);
        for (const auto &e : edge) {
            ShadowChange ch;
            ch.utc_high = clock.high();
            ch.utc_low = clock.utc_low(e.t);
            if (level > 0) {
                // A rising margin means the satellite is moving out of the shadow: upwards through
                // the positive level it leaves the penumbra for sunlight, downwards it enters the
                // penumbra.
                ch.from = e.rising ? Light::penumbra : Light::sunlit;
                ch.to = e.rising ? Light::sunlit : Light::penumbra;
            } else {
                ch.from = e.rising ? Light::umbra : Light::penumbra;
                ch.to = e.rising ? Light::penumbra : Light::umbra;
            }
            out.push_back(ch);
        }
    }
    // The edges arrive grouped by level, so they are put in time order here; utc_high is the same
    // for all of them, and comparing the low parts is enough.
    std::sort(out.begin(), out.end(),
              [](const ShadowChange &u, const ShadowChange &v) { return u.utc_low < v.utc_low; });
}

double default_step(const Satellite &sat) {
    // A fortieth of the period, held between 10 s and 10 min and returned in days: a 90-minute
    // orbit gives 2.25 min, while a 24-hour one would give 36 min and is held to 10.
    return std::clamp(sat.period_minutes() / 40.0, 10.0 / 60.0, 10.0) / 1440.0;
}

} // namespace

int find_shadow_edges(const Satellite &sat, double t0_high, double t0_low, double t1_high, double t1_low,
                      const EarthRotation &rot, double tolerance_s, telva_context *ctx,
                      std::vector<ShadowChange> &edges) {
    edges.clear();
    const Clock clock(t0_high, t0_low, rot);
    double span = (t1_high - t0_high) + (t1_low - t0_low);
    // Written as a negation so that a NaN span also ends here, with status 0 and an empty list,
    // like an empty or reversed window.
    if (!(span > 0.0)) return 0;
    const double step = default_step(sat);
    const int status = usable_span(sat, clock, step, span);
    if (span > 0.0)
        shadow_edges(sat, clock, 0.0, span, step, std::max(tolerance_s, 1e-6) / kSecondsPerDay, ctx, edges);
    return status;
}

int find_passes(const Satellite &sat, const Site &site, double t0_high, double t0_low, double t1_high,
                double t1_low, const EarthRotation &rot, const PassOptions &opt, telva_context *ctx,
                std::vector<Pass> &passes) {
    passes.clear();
    const Clock clock(t0_high, t0_low, rot);
    double span = (t1_high - t0_high) + (t1_low - t0_low);
    if (!(span > 0.0)) return 0;
    const double step = opt.step_s > 0.0 ? opt.step_s / kSecondsPerDay : default_step(sat);
    const double tol = std::max(opt.tolerance_s, 1e-6) / kSecondsPerDay;
    const int status = usable_span(sat, clock, step, span);
    if (!(span > 0.0)) return status;

    auto altitude = [&](double x) { return geometry(sat, site, clock, x).look.altitude; };
    std::vector<events::Crossing> crossings;
    std::vector<events::Peak> peaks;
    events::search(altitude, 0.0, span, step, opt.min_altitude, tol, crossings, peaks);

    // Pair the crossings into passes: a set with no rise before it began above the level.
    std::vector<std::pair<double, double>> spans;
    // Times in the window start at 0, so -1 can mean that no pass is open. A satellite already up
    // at the start opens one at 0.
    double rise = altitude(0.0) >= opt.min_altitude ? 0.0 : -1.0;
    for (const auto &c : crossings) {
        if (c.rising) {
            rise = c.t;
        } else if (rise >= 0.0) {
            spans.push_back({rise, c.t});
            rise = -1.0;
        }
    }
    if (rise >= 0.0) spans.push_back({rise, span});

    for (const auto &[a, b] : spans) {
        Pass p;
        // Exact comparison works because an open start is stored as 0.0 itself and an open end as
        // span itself.
        p.rise_at_start = a == 0.0;
        p.set_at_end = b == span;
        // The culmination: the highest of the peaks inside, else the higher end.
        double best = -1.0, best_alt = -1e9;
        for (const auto &pk : peaks)
            if (pk.t >= a && pk.t <= b && pk.value > best_alt) {
                best = pk.t;
                best_alt = pk.value;
            }
        // No peak inside means the altitude was only climbing or only falling as sampled, so an
        // end of the span is the highest point.
        if (best < 0.0) best = altitude(a) >= altitude(b) ? a : b;
        p.rise = point(sat, site, clock, a, opt, ctx);
        p.culmination = point(sat, site, clock, best, opt, ctx);
        p.set = point(sat, site, clock, b, opt, ctx);

        // A short pass gets a finer step so that the search has several samples in it: 400 s with
        // a step of 135 s is sampled every 50 s. Four tolerances are the floor for very short
        // spans.
        shadow_edges(sat, clock, a, b, std::min(step, std::max((b - a) / 8.0, tol * 4.0)), tol, ctx, p.shadow);
        passes.push_back(std::move(p));
    }
    return status;
}

} // namespace telva::satellite
