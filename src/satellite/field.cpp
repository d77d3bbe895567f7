#include "satellite/field.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "batch/workers.hpp"
#include "common/constants.hpp"
#include "time/timescales.hpp"

namespace telva::satellite {

namespace {

constexpr double kMu = 398600.8;              // km^3/s^2, WGS-72 (the model's)
constexpr double kSiteSpeed = 0.47;           // km/s: the equator's about the axis, and more
constexpr double kNearStep = 1.0 * kDeg2Rad;  // the most a step within reach may turn
constexpr double kHalfPi = 1.57079632679489661923;
// Faster than anything bound to the Earth (11.2 km/s at its surface, the site's own speed
// added) by far: a model that moves a satellite so runs outside its validity (as it does in
// the last minutes before it fails for elements such as an eccentricity of 0.995, jumping
// across the sky), and the satellite is followed only up to there.
constexpr double kMostSpeed = 20.0;

double angle_between(const Vec3 &a, const Vec3 &b) {
    const Vec3 c = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return std::atan2(length(c), dot(a, b));
}

// A bound on a satellite's speed over the window: its orbit's at perigee (from the osculating
// state at the start), with a margin for what the mean elements' perturbations add.
double speed_bound(const Satellite &s, const SkyInstant &t) {
    State st;
    const int rc = s.teme(t.utc_high, t.utc_low, st);
    double v = 11.2;  // the escape speed at the surface
    if (rc == kSgp4Ok || rc == kSgp4Decayed) {
        const double r = length(st.r), speed = length(st.v);
        const Vec3 h = {st.r[1] * st.v[2] - st.r[2] * st.v[1], st.r[2] * st.v[0] - st.r[0] * st.v[2],
                        st.r[0] * st.v[1] - st.r[1] * st.v[0]};
        const double energy = 0.5 * speed * speed - kMu / r;
        if (energy < 0.0) {
            const double a = -kMu / (2.0 * energy);
            const double p = dot(h, h) / kMu;
            const double e = std::sqrt(std::max(0.0, 1.0 - p / a));
            const double rp = a * (1.0 - e);
            if (rp > 0.0) v = std::max(speed, length(h) / rp);
        } else {
            v = std::max(v, speed);
        }
    }
    return v * 1.02 + 0.05 + kSiteSpeed;
}

// One satellite over the window.
class Follow {
  public:
    Follow(const Satellite &s, const FieldQuery &q, const WindowFrames &frames)
        : s_(s), q_(q), frames_(frames), v_(speed_bound(s, frames.instant(0.0))) {}

    struct Sample {
        bool ok;
        double sep, range;
        Vec3 v;  // celestial, km
    };

    Sample at(double t) const {
        const SkyInstant i = frames_.instant(t);
        const SkyFrame f = frames_.frame(t);
        Vec3 from{}, v{};
        if (q_.site) from = site_in_teme(f, *q_.site);
        State teme;
        const int st = sky_vector(s_, i, f, q_.site ? &from : nullptr, false, v, &teme);
        if (st != kSgp4Ok && st != kSgp4Decayed) return {false, 0, 0, v};
        // The model's own speed raises the bound too (elements whose model runs far from an
        // orbit's motion, as it does before it fails).
        v_ = std::max(v_, 1.05 * length(teme.v) + 0.05 + kSiteSpeed);
        const double r = length(v);
        return {true, angle_between(v, q_.centre), r, v};
    }

    // Seconds the satellite needs at least to turn by angle seen from the site.
    double reach(double range, double angle) const {
        const double sine = angle >= kHalfPi ? 0.999 : std::sin(angle);
        return range * sine / v_;
    }

    // Whether the satellite moved no faster than the bound between two samples dt apart; if
    // it did (elements far from any orbit's, whose model moves faster than the orbit from
    // which the bound was taken), the bound is raised and the step is to be taken again.
    bool within_bound(const Sample &a, const Sample &b, double dt) const {
        if (!a.ok || !b.ok || dt <= 0.0) return true;
        const Vec3 d = {b.v[0] - a.v[0], b.v[1] - a.v[1], b.v[2] - a.v[2]};
        const double seen = length(d) / dt;
        if (seen <= v_) return true;
        if (seen > kMostSpeed) broken_ = true;
        v_ = 1.25 * seen;
        return false;
    }

    // The instant in [a, b] where inside(t) turns (inside(a) != inside(b)), to the tolerance.
    double edge(double a, double b, bool inside_at_a) const {
        while (b - a > q_.tolerance_s) {
            const double m = 0.5 * (a + b);
            const Sample s = at(m);
            const bool in = s.ok && s.sep <= q_.radius;
            if (in == inside_at_a) a = m;
            else b = m;
        }
        return 0.5 * (a + b);
    }

    void run(std::size_t index, std::vector<Crossing> &out) const {
        const double span = q_.span_s;
        double t = 0.0;
        Sample s = at(t);
        if (!s.ok) return;
        bool inside = s.sep <= q_.radius;
        Crossing c;
        c.satellite = index;
        if (inside) {
            c.entry_s = 0.0;
            c.entry_at_start = true;
        }
        while (t < span) {
            if (inside) {
                const double next = std::min(span, t + std::max(reach(s.range, kNearStep), q_.tolerance_s));
                const Sample n = at(next);
                if (!within_bound(s, n, next - t)) {
                    if (broken_) break;
                    continue;
                }
                if (!n.ok || n.sep > q_.radius) {
                    c.exit_s = edge(t, next, true);
                    finish(c, out);
                    inside = false;
                    if (!n.ok) return;
                }
                t = next;
                s = n;
                continue;
            }
            const double gap = s.sep - q_.radius;
            const double safe = reach(s.range, gap);
            const double near = std::max(reach(s.range, kNearStep), q_.tolerance_s);
            if (safe >= near) {
                const double next = std::min(span, t + safe);
                const Sample n = at(next);
                if (!n.ok) return;
                if (!within_bound(s, n, next - t)) {
                    if (broken_) break;
                    continue;
                }
                if (n.sep <= q_.radius) {  // touched at the step's very end
                    c = Crossing{};
                    c.satellite = index;
                    c.entry_s = edge(t, next, false);
                    inside = true;
                }
                t = next;
                s = n;
                continue;
            }
            // Within reach: the least separation over the step (golden section), or the first
            // point inside met on the way.
            double a = t, b = std::min(span, t + near);
            const Sample end = at(b);
            if (!end.ok) return;
            if (!within_bound(s, end, b - t)) {
                if (broken_) break;
                continue;
            }
            double found = -1.0;
            if (end.sep <= q_.radius) {
                found = b;
            } else {
                constexpr double kG = 0.6180339887498949;
                double x1 = b - kG * (b - a), x2 = a + kG * (b - a);
                Sample s1 = at(x1), s2 = at(x2);
                while (b - a > q_.tolerance_s) {
                    if (s1.ok && s1.sep <= q_.radius) { found = x1; break; }
                    if (s2.ok && s2.sep <= q_.radius) { found = x2; break; }
                    if (!s1.ok || !s2.ok) break;
                    if (s1.sep < s2.sep) {
                        b = x2;
                        x2 = x1;
                        s2 = s1;
                        x1 = b - kG * (b - a);
                        s1 = at(x1);
                    } else {
                        a = x1;
                        x1 = x2;
                        s1 = s2;
                        x2 = a + kG * (b - a);
                        s2 = at(x2);
                    }
                }
            }
            if (found >= 0.0) {
                c = Crossing{};
                c.satellite = index;
                c.entry_s = edge(t, found, false);
                inside = true;
                t = found;
                s = at(found);
                continue;
            }
            t = std::min(span, t + near);
            s = end;
        }
        if (inside) {
            c.exit_s = broken_ ? t : span;
            c.exit_at_end = !broken_;
            finish(c, out);
        }
    }

  private:
    void finish(Crossing &c, std::vector<Crossing> &out) const {
        // The track's instants: every step from the entry on, or 32 points evenly, and the exit.
        const double length_s = c.exit_s - c.entry_s;
        std::vector<double> times;
        if (q_.track_step_s > 0.0) {
            const double n = std::min(std::ceil(length_s / q_.track_step_s), 100000.0);
            for (double k = 0; k < n; ++k) {
                const double t = c.entry_s + k * q_.track_step_s;
                if (t >= c.exit_s - 0.5 * q_.tolerance_s) break;  // the exit itself follows
                times.push_back(t);
            }
        } else {
            for (int k = 0; k < 31; ++k) times.push_back(c.entry_s + length_s * k / 31.0);
        }
        if (times.empty() || times.back() < c.exit_s) times.push_back(c.exit_s);
        c.closest_degrees = 180.0;
        for (const double t : times) {
            const Sample s = at(t);
            if (!s.ok) break;
            const RaDec p = ra_dec(s.v);
            c.track.push_back({t, p.ra_hours, p.dec_degrees, s.sep * kRad2Deg});
            c.closest_degrees = std::min(c.closest_degrees, s.sep * kRad2Deg);
        }
        out.push_back(std::move(c));
        c = Crossing{};
    }

    const Satellite &s_;
    const FieldQuery &q_;
    const WindowFrames &frames_;
    mutable double v_;  // raised whenever a step shows the satellite faster
    mutable bool broken_ = false;  // the model moved it faster than kMostSpeed
};

} // namespace

WindowFrames::WindowFrames(const telva_context &ctx, const FieldQuery &q) : q_(q) {
    const std::size_t n = static_cast<std::size_t>(std::ceil(q.span_s / step_s_)) + 1;
    nodes_.reserve(std::max<std::size_t>(n, 2));
    for (std::size_t k = 0; k < std::max<std::size_t>(n, 2); ++k)
        nodes_.push_back(sky_frame(ctx, instant(static_cast<double>(k) * step_s_)));
}

SkyInstant WindowFrames::instant(double t) const {
    SkyInstant i;
    i.utc_high = i.ut1_high = i.tt_high = q_.t0_high;
    i.utc_low = q_.t0_low + t / 86400.0;
    i.ut1_low = q_.t0_low + (t + q_.ut1_minus_utc) / 86400.0;
    i.tt_low = q_.t0_low + (t + q_.tt_minus_utc) / 86400.0;
    i.xp = q_.xp;
    i.yp = q_.yp;
    return i;
}

SkyFrame WindowFrames::frame(double t) const {
    const double x = std::clamp(t / step_s_, 0.0, static_cast<double>(nodes_.size() - 1));
    const std::size_t k = std::min(static_cast<std::size_t>(x), nodes_.size() - 2);
    const double w = x - static_cast<double>(k);
    const SkyFrame &a = nodes_[k], &b = nodes_[k + 1];
    SkyFrame f;
    const SkyInstant i = instant(t);
    f.gmst = sidereal_hours(i.ut1_high, i.ut1_low, 0.0) * 15.0 * kDeg2Rad;
    f.teme_to_date = a.teme_to_date + w * (b.teme_to_date - a.teme_to_date);
    for (int e = 0; e < 9; ++e)
        f.from_celestial[e] = a.from_celestial[e] + w * (b.from_celestial[e] - a.from_celestial[e]);
    f.xp = a.xp;
    f.yp = a.yp;
    return f;
}

std::vector<Crossing> satellites_in_field(const telva_context &ctx, const std::vector<const Satellite *> &satellites,
                                          const FieldQuery &q, int threads) {
    const WindowFrames frames(ctx, q);
    const std::size_t n = satellites.size();
    std::vector<std::vector<Crossing>> found(n);
    if (n == 0) return {};
    constexpr std::size_t kPerChunk = 64;
    const std::size_t chunks = (n + kPerChunk - 1) / kPerChunk;
    // Some 30 samples a satellite far from the field, 2 us each.
    const double work_ns = static_cast<double>(n) * 60000.0;
    batch::WorkerShare share(threads, chunks, work_ns);
    std::atomic<std::size_t> next{0};
    auto work = [&](int) {
        for (;;) {
            const std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
            if (c >= chunks) return;
            const std::size_t end = std::min(n, (c + 1) * kPerChunk);
            for (std::size_t i = c * kPerChunk; i < end; ++i) Follow(*satellites[i], q, frames).run(i, found[i]);
        }
    };
    batch::run_workers(share.count(), work);
    std::vector<Crossing> out;
    for (auto &f : found)
        for (auto &c : f) out.push_back(std::move(c));
    return out;
}

} // namespace telva::satellite
