#include "events/events.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <functional>
#include <new>
#include <utility>

#include "batch/workers.hpp"
#include "common/constants.hpp"
#include "context/context.hpp"
#include "context/own_places.hpp"
#include "ephemeris/ephemeris.hpp"
#include "telva_r.h"

#include "telva_minor.h"

namespace telva::events {

namespace {

constexpr double kStep = 600.0 / kSecondsPerDay;        // sampling step, days
constexpr double kTolerance = 0.05 / kSecondsPerDay;    // bracket width to stop at, days
constexpr int kMaxBisections = 40;
constexpr int kMaxGoldenSteps = 40;
constexpr double kMaxSpanDays = 400.0;
constexpr double kMoonRadiusKm = 1737.4;
constexpr double kSunStandardAltitude = -0.8333;  // degrees: 16' semidiameter + 34' refraction
constexpr double kStandardRefraction = 34.0 / 60.0;  // degrees at the horizon
constexpr double kSunSemidiameter = 16.0 / 60.0;     // degrees
constexpr double kRadToDeg = kRad2Deg;  // degrees per radian
// The fast search: exact places every two hours for the Moon (its topocentric place swings
// by its parallax, up to a degree, once a day) and every six hours for the rest, or a third
// of a shorter interval; the model's error is then a few arcseconds at most (the Moon's and
// the nearest planets' parallax), well inside the first exact bracket about its roots.
// Intervals shorter than an hour are searched with exact places only.
constexpr double kMoonNodeStep = 2.0 / 24.0;  // days
constexpr double kNodeStep = 6.0 / 24.0;      // days
constexpr double kMinModelSpan = 1.0 / 24.0;  // days
constexpr double kModelTolerance = 0.01 / kSecondsPerDay;  // root on the model, days
constexpr double kFirstHalfWidth = 0.5 / kSecondsPerDay;   // exact bracket about it, days
constexpr double kConverged = 0.005 / kSecondsPerDay;      // estimated distance to the root
constexpr int kMaxFalsiSteps = 8;

double wrap180(double deg) {
    double a = std::fmod(deg, 360.0);
    if (a > 180.0) a -= 360.0;
    if (a <= -180.0) a += 360.0;
    return a;
}

bool warning(short s) { return s > 0 && s < TELVA_CIVIL_BAD_ARGUMENT; }

// A smooth model of the object's place over the interval: the hour angle (unwrapped), the
// declination and the semidiameter of exact samples ("nodes"), interpolated by the cubic
// through the four nearest nodes; the altitude from them on the site's sphere.  The hour
// angle is nearly linear in time and the declination slow, so the model follows the exact
// place far more closely than an interpolated altitude would.
class Model {
public:
    Model(std::vector<Sample> nodes, double latitude)
        : nodes_(std::move(nodes)), sinlat_(std::sin(latitude / kRadToDeg)),
          coslat_(std::cos(latitude / kRadToDeg)) {
        ha_.reserve(nodes_.size());
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            const double h = nodes_[i].hour_angle;
            ha_.push_back(i == 0 ? h : ha_.back() + wrap180(h - nodes_[i - 1].hour_angle));
        }
    }

    Sample at(double jd) const {
        // The four nodes k - 1 .. k + 2 about jd (the first or last four at the ends).
        const auto above = std::upper_bound(nodes_.begin(), nodes_.end(), jd,
                                            [](double x, const Sample &n) { return x < n.jd_utc; });
        std::size_t k = static_cast<std::size_t>(above - nodes_.begin());
        k = std::clamp<std::size_t>(k, 2, nodes_.size() - 2) - 2;
        double w[4];
        for (std::size_t i = 0; i < 4; ++i) {
            double l = 1.0;
            for (std::size_t j = 0; j < 4; ++j) {
                if (j != i)
                    l *= (jd - nodes_[k + j].jd_utc) / (nodes_[k + i].jd_utc - nodes_[k + j].jd_utc);
            }
            w[i] = l;
        }
        double ha = 0.0, dec = 0.0, sd = 0.0;
        for (std::size_t i = 0; i < 4; ++i) {
            ha += w[i] * (ha_[k + i] - ha_[k]);
            dec += w[i] * nodes_[k + i].declination;
            sd += w[i] * nodes_[k + i].semidiameter;
        }
        ha += ha_[k];
        const double d = dec / kRadToDeg;
        const double sinalt = std::clamp(
            sinlat_ * std::sin(d) + coslat_ * std::cos(d) * std::cos(ha / kRadToDeg), -1.0, 1.0);
        return Sample{jd, std::asin(sinalt) * kRadToDeg, 0.0, wrap180(ha), sd, dec};
    }

private:
    std::vector<Sample> nodes_;
    std::vector<double> ha_;  // the nodes' hour angles made continuous, degrees
    double sinlat_, coslat_;
};

}  // namespace

Target::Target(telva_context &ctx, const body *planet, const cat_entry *star,
               const site_info &site)
    : Target(planet, star, site) {
    ctx_ = &ctx;
}

Target::Target(const body *planet, const cat_entry *star, const site_info &site)
    : ctx_(nullptr), is_planet_(planet != nullptr), site_(site) {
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
    telva_context *ctx = ctx_ ? ctx_ : &telva::default_context();
    double ra, dec, dist = 0.0;
    const short ps = is_planet_
                         ? topo_planet_r(ctx, tjd, &planet_, &earth_, dt, &site_, &ra, &dec, &dist)
                         : topo_star_r(ctx, tjd, &earth_, dt, &star_, &site_, &ra, &dec);
    if (ps != 0) {
        status = TELVA_EV_PLACE_FAILED;
        return std::nullopt;
    }
    double zd, az = 0.0, rar, decr;
    equ2hor_r(ctx, tjd, dt, 0.0, 0.0, &site_, ra, dec, 0, &zd, &az, &rar, &decr);
    // The hour angle from the chain's own sidereal time, as its horizon takes it.
    const double gast = ctx->chain->sidereal_hours(*ctx, tjd, dt);
    Sample out{};
    out.jd_utc = jd_utc;
    out.altitude = 90.0 - zd;
    out.azimuth = az;
    out.hour_angle = wrap180((gast - ra) * 15.0 + site_.longitude);
    // The distance is in the AU of the ephemeris the place was computed from.
    const ephem::Ephemeris *file = ephemeris_held(*ctx);
    const double km_per_au = file ? file->km_per_au() : kKmPerAuDe405;
    out.semidiameter = is_moon() && dist > 0.0 ? std::asin(kMoonRadiusKm / (dist * km_per_au)) * kRadToDeg : 0.0;
    out.declination = dec;
    return out;
}

double standard_altitude(const Target &t, const Sample &s, const site_info &site, bool weather) {
    const double sd = t.is_sun() ? kSunSemidiameter : s.semidiameter;
    if (!weather && t.is_sun()) return kSunStandardAltitude;
    const double refraction = weather ? refract(&site, 2, 90.0 + sd) : kStandardRefraction;
    return -refraction - sd;
}

std::vector<Found> find_events(const Target &t, const site_info &site, double start, double end,
                               short options, short &status, short &always, Search search) {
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
            return Sample{jd, 0.0, 0.0, 0.0, 0.0, 0.0};
        }
        if (warning(s)) warn = s;
        return *r;
    };

    // The fast search's model, from exact places at the interval's ends and every node step
    // between (so every exact place it takes lies in the interval, as the exact search's do).
    // A failed node hands the interval to the exact search, whose status is the one to give.
    std::optional<Model> model;
    const double node_step = std::min(t.is_moon() ? kMoonNodeStep : kNodeStep, (end - start) / 3.0);
    if (search == Search::fast && end - start >= kMinModelSpan) {
        std::vector<Sample> nodes;
        nodes.reserve(static_cast<std::size_t>((end - start) / node_step) + 2);
        for (int k = 0; start + k * node_step < end && !failed; ++k) nodes.push_back(sample(start + k * node_step));
        if (!failed) nodes.push_back(sample(end));
        if (failed) return find_events(t, site, start, end, options, status, always, Search::exact);
        model.emplace(std::move(nodes), site.latitude);
    }

    const int n = static_cast<int>(std::ceil((end - start) / kStep));
    std::vector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n && !failed; ++i) {
        const double jd = i == n ? end : start + i * kStep;
        // The ends are exact places (the model's first and last nodes).
        samples.push_back(!model ? sample(jd) : i == 0 || i == n ? sample(jd) : model->at(jd));
    }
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
    // A bracket [a, b] of f from model samples: the root on the model, an exact bracket
    // about it (widened until f changes sign), then regula falsi (Illinois) on exact places
    // until the estimated distance to the root is below kConverged.  Where the exact places
    // do not confirm the model's crossing, the exact search's bisection of [a, b] decides.
    const auto fast_refine = [&](const Sample &a, const Sample &b, const Fn &f, short kind) {
        const bool a_negative = f(a) < 0.0;
        Sample lo = a, hi = b;
        while (hi.jd_utc - lo.jd_utc > kModelTolerance) {
            const Sample m = model->at(0.5 * (lo.jd_utc + hi.jd_utc));
            ((f(m) < 0.0) == a_negative ? lo : hi) = m;
        }
        const double root = 0.5 * (lo.jd_utc + hi.jd_utc);
        Sample ea{}, eb{};
        bool bracketed = false;
        for (double w = kFirstHalfWidth; w < kStep && !failed; w *= 8.0) {
            const double ja = std::max(start, root - w), jb = std::min(end, root + w);
            ea = sample(ja);
            eb = sample(jb);
            if (failed) return;
            if ((f(ea) < 0.0) != (f(eb) < 0.0)) {
                bracketed = true;
                break;
            }
            if (ja == start && jb == end) break;
        }
        if (failed) return;
        if (!bracketed) {
            const Sample xa = sample(a.jd_utc), xb = sample(b.jd_utc);
            if (!failed && (f(xa) < 0.0) != (f(xb) < 0.0)) refine(xa, xb, f, kind);
            return;
        }
        double fa = f(ea), fb = f(eb);
        int kept_side = 0;  // which end the last step kept: -1 ea replaced, +1 eb replaced
        for (int k = 0; k < kMaxFalsiSteps && eb.jd_utc - ea.jd_utc > kTolerance; ++k) {
            const double slope = (fb - fa) / (eb.jd_utc - ea.jd_utc);
            double jd = eb.jd_utc - fb / slope;
            if (!(jd > ea.jd_utc && jd < eb.jd_utc)) jd = 0.5 * (ea.jd_utc + eb.jd_utc);
            const Sample s = sample(jd);
            if (failed) return;
            const double fs = f(s);
            if (std::fabs(fs / slope) <= kConverged) {
                found.push_back({kind, s});
                return;
            }
            if ((fs < 0.0) == (fa < 0.0)) {
                ea = s;
                fa = fs;
                if (kept_side == -1) fb *= 0.5;
                kept_side = -1;
            } else {
                eb = s;
                fb = fs;
                if (kept_side == 1) fa *= 0.5;
                kept_side = 1;
            }
        }
        refine(ea, eb, f, kind);
    };
    const auto refine_bracket = [&](const Sample &a, const Sample &b, const Fn &f, short kind) {
        if (model) {
            fast_refine(a, b, f, kind);
        } else {
            refine(a, b, f, kind);
        }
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
                refine_bracket(samples[i], samples[i + 1], f, f0 < 0.0 ? up_kind : down_kind);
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
                refine_bracket(samples[i], samples[i + 1],
                               [](const Sample &s) { return s.hour_angle; }, TELVA_EVENT_TRANSIT);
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

short rise_transit_set_r(telva_context *ctx, const body *planet, const cat_entry *star,
                         const site_info *site, double jd_utc_start, double jd_utc_end,
                         short options, telva_event *events, int capacity, int *count,
                         short *always) {
    if (count) *count = 0;
    if (always) *always = TELVA_EV_RISES_AND_SETS;
    if (!ctx || (!planet && !star) || !site || !count || (capacity > 0 && !events) || capacity < 0 ||
        !std::isfinite(jd_utc_start) || !std::isfinite(jd_utc_end) ||
        !std::isfinite(site->latitude) || !std::isfinite(site->longitude) ||
        std::fabs(site->latitude) > 90.0 ||
        (planet && planet->type != 0 && !(planet->type == 1 && telva_minor_find(planet->number, planet->name)) &&
         !telva::own_events(planet->type)))
        return TELVA_CIVIL_BAD_ARGUMENT;
    if (planet)
        if (const telva::OwnEvents own = telva::own_events(planet->type))  // context/own_places.hpp
            return own(*ctx, *planet, *site, jd_utc_start, jd_utc_end, options, events, capacity, count, always);
    try {
        const Target target(*ctx, planet, star, *site);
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
    } catch (const std::bad_alloc &) {
        return TELVA_EV_NO_MEMORY;
    }
}

short rise_transit_set(const body *planet, const cat_entry *star, const site_info *site,
                       double jd_utc_start, double jd_utc_end, short options, telva_event *events,
                       int capacity, int *count, short *always) {
    return rise_transit_set_r(&telva::default_context(), planet, star, site, jd_utc_start,
                              jd_utc_end, options, events, capacity, count, always);
}

long rise_transit_set_stars_r(telva_context *ctx, size_t n, const cat_entry *stars,
                              const site_info *site, double jd_utc_start, double jd_utc_end,
                              short options, telva_event *events, int capacity, int *counts,
                              short *always, short *status, int threads) {
    if (!ctx || !site || threads < 0 || capacity < 0 ||
        (n > 0 && (!stars || !counts || !status || (capacity > 0 && !events))))
        return -1;
    if (n == 0) return 0;
    // The thread policy of the batches (batch/workers.hpp), at most a worker per
    // kStarsPerThread stars: a star's search over the window costs about kStarSearchNs per
    // day of it on one core (bench/bench_threads.py).
    constexpr double kStarSearchNs = 50000.0;
    constexpr std::size_t kStarsPerThread = 16;
    const double days = std::isfinite(jd_utc_end - jd_utc_start)
                            ? std::max(1.0, std::fabs(jd_utc_end - jd_utc_start))
                            : 1.0;
    const telva::batch::WorkerShare share(threads, std::max<std::size_t>(1, n / kStarsPerThread),
                                          kStarSearchNs * days * static_cast<double>(n));
    std::atomic<std::size_t> next{0};
    std::atomic<long> failed{0};
    // Each worker searches on a clone of ctx, forgetting what one star's search kept before the
    // next, so that every star's events are those of rise_transit_set_r on a fresh clone.
    const auto work = [&](int) noexcept {
        telva_context *own = telva_context_clone(ctx);
        for (std::size_t i = next++; i < n; i = next++) {
            short up = TELVA_EV_RISES_AND_SETS;
            telva_event *mine = capacity > 0 ? events + i * static_cast<std::size_t>(capacity) : nullptr;
            if (!own) {
                counts[i] = 0;
                status[i] = TELVA_EV_NO_MEMORY;
            } else {
                telva::forget_computed_values(*own);
                status[i] = rise_transit_set_r(own, nullptr, &stars[i], site, jd_utc_start, jd_utc_end,
                                               options, mine, capacity, &counts[i], &up);
            }
            if (always) always[i] = up;
            if (status[i] >= TELVA_CIVIL_BAD_ARGUMENT) ++failed;
        }
        telva_context_free(own);
    };
    telva::batch::run_workers(share.count(), work);
    return failed.load();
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
