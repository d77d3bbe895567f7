#include "events/events.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "telva_minor.h"

namespace telva::events {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kStep = 600.0 / kSecondsPerDay;        // sampling step, days
constexpr double kTolerance = 0.05 / kSecondsPerDay;    // bracket width to stop at, days
constexpr int kMaxBisections = 40;
constexpr int kMaxGoldenSteps = 40;
constexpr double kMaxSpanDays = 400.0;
constexpr double kMoonRadiusKm = 1737.4;
constexpr double kKmPerAu = 149597870.691;
constexpr double kSunStandardAltitude = -0.8333;  // degrees: 16' semidiameter + 34' refraction
constexpr double kStandardRefraction = 34.0 / 60.0;  // degrees at the horizon
constexpr double kSunSemidiameter = 16.0 / 60.0;     // degrees
constexpr double kRadToDeg = 57.295779513082320877;

double wrap180(double deg) {
    double a = std::fmod(deg, 360.0);
    if (a > 180.0) a -= 360.0;
    if (a <= -180.0) a += 360.0;
    return a;
}

bool warning(short s) { return s > 0 && s < TELVA_CIVIL_BAD_ARGUMENT; }

}  // namespace

Target::Target(const body *planet, const cat_entry *star, const site_info &site)
    : is_planet_(planet != nullptr), site_(site) {
    if (planet) planet_ = *planet;
    if (star) star_ = *star;
    set_body(0, 3, "Earth", &earth_);
}

std::optional<Sample> Target::at(double jd_utc, short &status) const {
    double tjd = 0.0, dt = 0.0;
    short s = utc_to_tt(jd_utc, &tjd);
    if (s >= TELVA_CIVIL_BAD_ARGUMENT) {
        status = s;
        return std::nullopt;
    }
    if (warning(s)) status = s;
    delta_t(jd_utc, &dt, nullptr, nullptr);
    double ra, dec, dist = 0.0;
    const short ps = is_planet_ ? topo_planet(tjd, &planet_, &earth_, dt, &site_, &ra, &dec, &dist)
                                : topo_star(tjd, &earth_, dt, &star_, &site_, &ra, &dec);
    if (ps != 0) {
        status = TELVA_EV_PLACE_FAILED;
        return std::nullopt;
    }
    double zd, az = 0.0, rar, decr;
    equ2hor(tjd, dt, 0.0, 0.0, &site_, ra, dec, 0, &zd, &az, &rar, &decr);
    double mobl, tobl, eqeq, dpsi, deps, gast;
    earthtilt(tjd, &mobl, &tobl, &eqeq, &dpsi, &deps);
    sidereal_time(tjd, -dt / kSecondsPerDay, eqeq, &gast);
    Sample out{};
    out.jd_utc = jd_utc;
    out.altitude = 90.0 - zd;
    out.azimuth = az;
    out.hour_angle = wrap180((gast - ra) * 15.0 + site_.longitude);
    out.semidiameter = is_moon() && dist > 0.0 ? std::asin(kMoonRadiusKm / (dist * kKmPerAu)) * kRadToDeg : 0.0;
    return out;
}

double standard_altitude(const Target &t, const Sample &s, const site_info &site, bool weather) {
    const double sd = t.is_sun() ? kSunSemidiameter : s.semidiameter;
    if (!weather && t.is_sun()) return kSunStandardAltitude;
    const double refraction = weather ? refract(&site, 2, 90.0 + sd) : kStandardRefraction;
    return -refraction - sd;
}

std::vector<Found> find_events(const Target &t, const site_info &site, double start, double end,
                               short options, short &status, short &always) {
    status = TELVA_CIVIL_OK;
    always = TELVA_EV_RISES_AND_SETS;
    std::vector<Found> found;
    if (!(start < end) || end - start > kMaxSpanDays) {
        status = TELVA_CIVIL_BAD_ARGUMENT;
        return found;
    }
    bool failed = false;
    short warn = TELVA_CIVIL_OK;
    const auto sample = [&](double jd) {
        short s = TELVA_CIVIL_OK;
        auto r = t.at(jd, s);
        if (!r) {
            if (!failed) status = s;
            failed = true;
            return Sample{jd, 0.0, 0.0, 0.0, 0.0};
        }
        if (warning(s)) warn = s;
        return *r;
    };
    const int n = static_cast<int>(std::ceil((end - start) / kStep));
    std::vector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n && !failed; ++i) samples.push_back(sample(i == n ? end : start + i * kStep));
    if (failed) return {};
    const bool weather = (options & TELVA_EV_WEATHER) != 0;

    // Bisection of a bracket [a, b] of f (f(a) and f(b) of opposite signs, or f(b) == 0).
    using Fn = std::function<double(const Sample &)>;
    const auto refine = [&](Sample a, Sample b, const Fn &f, short kind) {
        const bool a_negative = f(a) < 0.0;
        for (int k = 0; k < kMaxBisections && b.jd_utc - a.jd_utc > kTolerance && !failed; ++k) {
            const Sample m = sample(0.5 * (a.jd_utc + b.jd_utc));
            ((f(m) < 0.0) == a_negative ? a : b) = m;
        }
        if (!failed) found.push_back({kind, sample(0.5 * (a.jd_utc + b.jd_utc))});
    };
    // The extremum of f between a and c (golden-section search), for grazing passages.
    const auto extremum = [&](Sample a, Sample c, const Fn &f, bool maximum) {
        constexpr double kGold = 0.3819660112501051;
        const auto better = [&](const Sample &x, const Sample &y) { return maximum ? f(x) > f(y) : f(x) < f(y); };
        Sample x1 = sample(a.jd_utc + kGold * (c.jd_utc - a.jd_utc));
        Sample x2 = sample(c.jd_utc - kGold * (c.jd_utc - a.jd_utc));
        for (int k = 0; k < kMaxGoldenSteps && c.jd_utc - a.jd_utc > kTolerance && !failed; ++k) {
            if (better(x1, x2)) {
                c = x2;
                x2 = x1;
                x1 = sample(a.jd_utc + kGold * (c.jd_utc - a.jd_utc));
            } else {
                a = x1;
                x1 = x2;
                x2 = sample(c.jd_utc - kGold * (c.jd_utc - a.jd_utc));
            }
        }
        return better(x1, x2) ? x1 : x2;
    };
    // The up- and downward crossings of zero by f over the samples.
    const auto crossings = [&](const Fn &f, short up_kind, short down_kind) {
        const std::size_t before = found.size();
        for (std::size_t i = 0; i + 1 < samples.size() && !failed; ++i) {
            const double f0 = f(samples[i]), f1 = f(samples[i + 1]);
            if ((f0 < 0.0) != (f1 < 0.0)) {
                refine(samples[i], samples[i + 1], f, f0 < 0.0 ? up_kind : down_kind);
                continue;
            }
            // A sampled extremum of the same sign whose parabola dips across zero.
            if (i == 0 || i + 1 >= samples.size()) continue;
            const double fm = f(samples[i - 1]);
            const bool is_max = f0 > fm && f0 >= f1, is_min = f0 < fm && f0 <= f1;
            if (!(is_max && f0 < 0.0) && !(is_min && f0 >= 0.0)) continue;
            const double curvature = fm - 2.0 * f0 + f1;  // per step squared, times 2
            if (curvature == 0.0) continue;
            const double shift = 0.5 * (fm - f1) / curvature;  // vertex, in steps from sample i
            const double vertex = f0 - 0.25 * (fm - f1) * shift;
            // Look closer when the vertex is across zero or within a sample's reach of it.
            if (std::fabs(vertex) > 0.05 && (vertex < 0.0) == (f0 < 0.0)) continue;
            const Sample e = extremum(samples[i - 1], samples[i + 1], f, is_max);
            if (failed || (f(e) < 0.0) == (f0 < 0.0)) continue;
            refine(samples[i - 1], e, f, is_max ? up_kind : down_kind);
            refine(e, samples[i + 1], f, is_max ? down_kind : up_kind);
        }
        return found.size() > before;
    };

    if (options & TELVA_EV_RISE_SET) {
        const Fn g = [&](const Sample &s) { return s.altitude - standard_altitude(t, s, site, weather); };
        if (!crossings(g, TELVA_EVENT_RISE, TELVA_EVENT_SET) && !failed) {
            always = g(samples.front()) >= 0.0 ? TELVA_EV_ALWAYS_UP : TELVA_EV_NEVER_UP;
        }
    }
    if ((options & TELVA_EV_TWILIGHT) && t.is_sun()) {
        struct Twilight {
            double altitude;
            short dawn, dusk;
        };
        constexpr Twilight kTwilights[] = {{-6.0, TELVA_EVENT_CIVIL_DAWN, TELVA_EVENT_CIVIL_DUSK},
                                           {-12.0, TELVA_EVENT_NAUTICAL_DAWN, TELVA_EVENT_NAUTICAL_DUSK},
                                           {-18.0, TELVA_EVENT_ASTRO_DAWN, TELVA_EVENT_ASTRO_DUSK}};
        for (const Twilight &tw : kTwilights) {
            crossings([&](const Sample &s) { return s.altitude - tw.altitude; }, tw.dawn, tw.dusk);
        }
    }
    if (options & TELVA_EV_TRANSIT) {
        for (std::size_t i = 0; i + 1 < samples.size() && !failed; ++i) {
            const double h0 = samples[i].hour_angle, h1 = samples[i + 1].hour_angle;
            if (h0 < 0.0 && h1 >= 0.0 && h0 > -90.0) {
                refine(samples[i], samples[i + 1], [](const Sample &s) { return s.hour_angle; },
                       TELVA_EVENT_TRANSIT);
            }
        }
    }
    if (failed) return {};
    if (status == TELVA_CIVIL_OK) status = warn;
    std::sort(found.begin(), found.end(),
              [](const Found &a, const Found &b) { return a.sample.jd_utc < b.sample.jd_utc; });
    return found;
}

}  // namespace telva::events

using namespace telva::events;

extern "C" {

short rise_transit_set(const body *planet, const cat_entry *star, const site_info *site,
                       double jd_utc_start, double jd_utc_end, short options, telva_event *events,
                       int capacity, int *count, short *always) {
    if (count) *count = 0;
    if (always) *always = TELVA_EV_RISES_AND_SETS;
    if ((!planet && !star) || !site || !count || (capacity > 0 && !events) || capacity < 0 ||
        !std::isfinite(jd_utc_start) || !std::isfinite(jd_utc_end) ||
        !std::isfinite(site->latitude) || !std::isfinite(site->longitude) ||
        std::fabs(site->latitude) > 90.0 ||
        (planet && planet->type != 0 && !(planet->type == 1 && telva_minor_find(planet->number, planet->name))))
        return TELVA_CIVIL_BAD_ARGUMENT;
    const Target target(planet, star, *site);
    short status = TELVA_CIVIL_OK, up = TELVA_EV_RISES_AND_SETS;
    const auto found = find_events(target, *site, jd_utc_start, jd_utc_end, options, status, up);
    if (status >= TELVA_CIVIL_BAD_ARGUMENT) return status;
    const int n = static_cast<int>(std::min<std::size_t>(found.size(), static_cast<std::size_t>(capacity)));
    for (int i = 0; i < n; ++i) {
        const Found &f = found[static_cast<std::size_t>(i)];
        events[i] = telva_event{f.kind, f.sample.jd_utc, f.sample.altitude, f.sample.azimuth};
    }
    *count = n;
    if (always) *always = up;
    if (found.size() > static_cast<std::size_t>(capacity)) return TELVA_EV_TRUNCATED;
    return status;
}

const char *event_name(short kind) {
    switch (kind) {
    case TELVA_EVENT_RISE: return "rise";
    case TELVA_EVENT_TRANSIT: return "transit";
    case TELVA_EVENT_SET: return "set";
    case TELVA_EVENT_CIVIL_DAWN: return "civil dawn";
    case TELVA_EVENT_CIVIL_DUSK: return "civil dusk";
    case TELVA_EVENT_NAUTICAL_DAWN: return "nautical dawn";
    case TELVA_EVENT_NAUTICAL_DUSK: return "nautical dusk";
    case TELVA_EVENT_ASTRO_DAWN: return "astronomical dawn";
    case TELVA_EVENT_ASTRO_DUSK: return "astronomical dusk";
    default: return "unknown";
    }
}

}  // extern "C"
