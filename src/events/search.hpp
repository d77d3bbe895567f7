// The search for events in a smooth function of time: where it crosses a level and where it
// peaks, found from samples a step apart and refined to a tolerance.  The events of a kind
// (a satellite's rising and setting, its entering the Earth's shadow) are functions handed
// to it; it knows nothing of what they measure.
//
// The step must be short beside the function's features: a crossing pair or a peak closer
// together than about a step can be missed.  Callers choose it from the motion they search
// (a tenth of the shortest event they must find).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace telva::events {

struct Crossing {
    double t;
    bool rising;  // the function goes from below the level to above it
};

struct Peak {
    double t;
    double value;
};

// The root of f - level in [a, b], where the signs of fa - level and fb - level differ,
// to within tol (the Illinois form of regula falsi: superlinear, never leaving the bracket).
template <typename F>
double refine_crossing(F &&f, double level, double a, double fa, double b, double fb, double tol) {
    double ga = fa - level, gb = fb - level;
    int side = 0;
    for (int k = 0; k < 200 && std::fabs(b - a) > tol; ++k) {
        double t = (a * gb - b * ga) / (gb - ga);
        if (!(t > a && t < b)) t = 0.5 * (a + b);
        const double g = f(t) - level;
        if ((g > 0) == (gb > 0)) {
            b = t;
            gb = g;
            if (side == -1) ga *= 0.5;
            side = -1;
        } else {
            a = t;
            ga = g;
            if (side == 1) gb *= 0.5;
            side = 1;
        }
        if (g == 0.0) return t;
    }
    return 0.5 * (a + b);
}

// The root of g in [a, b], where the signs of ga and gb differ, to within tol: regula falsi
// (Illinois) that stops as soon as a step lands within tol of the root by the bracket's
// slope (one step, on a function nearly straight across the bracket), or the bracket is
// narrower than tol.
template <typename G>
double refine_root(G &&g, double a, double ga, double b, double gb, double tol) {
    int side = 0;
    for (int k = 0; k < 200 && std::fabs(b - a) > tol; ++k) {
        const double slope = (gb - ga) / (b - a);
        double t = b - gb / slope;
        if (!(t > a && t < b)) t = 0.5 * (a + b);
        const double gt = g(t);
        if (gt == 0.0 || std::fabs(gt / slope) <= 0.5 * tol) return t;
        if ((gt > 0) == (gb > 0)) {
            b = t;
            gb = gt;
            if (side == -1) ga *= 0.5;
            side = -1;
        } else {
            a = t;
            ga = gt;
            if (side == 1) gb *= 0.5;
            side = 1;
        }
    }
    return 0.5 * (a + b);
}

// The maximum of f inside [a, c] given f(b) >= f(a), f(c) for a < b < c, to within tol
// (golden-section search).
template <typename F>
Peak refine_peak(F &&f, double a, double b, double c, double fb, double tol) {
    constexpr double r = 0.3819660112501051;  // 2 - golden ratio
    double x = b, fx = fb;
    while (c - a > tol) {
        const bool right = (c - x) > (x - a);
        const double u = right ? x + r * (c - x) : x - r * (x - a);
        const double fu = f(u);
        if (fu >= fx) {
            if (right) a = x; else c = x;
            x = u;
            fx = fu;
        } else {
            if (right) c = u; else a = u;
        }
    }
    return {x, fx};
}

// Every crossing of level and every peak of f in [t0, t1], in time order, sampled at step:
// the crossings bracketed between samples, the peaks at samples higher than both
// neighbours (and at the ends where f still rises into them).  A peak's refinement that
// finds it above the level with both neighbouring samples below it yields the crossing pair
// too, so a grazing event shorter than the step is not lost.
template <typename F>
void search(F &&f, double t0, double t1, double step, double level, double tol,
            std::vector<Crossing> &crossings, std::vector<Peak> &peaks) {
    crossings.clear();
    peaks.clear();
    if (!(t1 > t0) || !(step > 0)) return;
    const long n = static_cast<long>(std::ceil((t1 - t0) / step));
    std::vector<double> ts(static_cast<size_t>(n) + 1), fs(ts.size());
    for (long k = 0; k <= n; ++k) {
        ts[k] = k == n ? t1 : t0 + static_cast<double>(k) * step;
        fs[k] = f(ts[k]);
    }
    for (long k = 0; k < n; ++k) {
        const bool below0 = fs[k] < level, below1 = fs[k + 1] < level;
        if (below0 != below1) {
            crossings.push_back({refine_crossing(f, level, ts[k], fs[k], ts[k + 1], fs[k + 1], tol), below0});
        }
        if (k > 0 && fs[k] >= fs[k - 1] && fs[k] > fs[k + 1]) {
            const Peak p = refine_peak(f, ts[k - 1], ts[k], ts[k + 1], fs[k], tol);
            peaks.push_back(p);
            // Both neighbours below the level and the samples' own crossings absent: the
            // function rose above the level and fell back between them.
            if (p.value >= level && fs[k - 1] < level && fs[k] < level && fs[k + 1] < level) {
                crossings.push_back({refine_crossing(f, level, ts[k - 1], fs[k - 1], p.t, p.value, tol), true});
                crossings.push_back({refine_crossing(f, level, p.t, p.value, ts[k + 1], fs[k + 1], tol), false});
            }
        }
    }
    // Peaks at the ends of the interval, where the function rises into them.
    if (n >= 1 && fs[0] > fs[1]) peaks.insert(peaks.begin(), Peak{ts[0], fs[0]});
    if (n >= 1 && fs[n] > fs[n - 1]) peaks.push_back(Peak{ts[n], fs[n]});
    // In time order.
    for (size_t i = 1; i < crossings.size(); ++i)
        for (size_t j = i; j > 0 && crossings[j].t < crossings[j - 1].t; --j) std::swap(crossings[j], crossings[j - 1]);
}

// A smooth model of a function of time from exact values at nodes: the cubic through the
// four nearest nodes (the first or last four at the ends).  Angles are made continuous
// before (unwrap_degrees), so that the model follows an angle through its turns.
class NodeModel {
public:
    NodeModel() = default;
    NodeModel(std::vector<double> ts, std::vector<double> values) : ts_(std::move(ts)), vs_(std::move(values)) {}
    std::size_t size() const { return ts_.size(); }
    double node_time(std::size_t k) const { return ts_[k]; }
    double node_value(std::size_t k) const { return vs_[k]; }

    double operator()(double t) const {
        const std::size_t n = ts_.size();
        if (n < 4) {  // two or three nodes: the straight line through the nearest two
            std::size_t k = n > 2 && t > ts_[1] ? 1 : 0;
            return vs_[k] + (vs_[k + 1] - vs_[k]) * (t - ts_[k]) / (ts_[k + 1] - ts_[k]);
        }
        std::size_t k = static_cast<std::size_t>(std::upper_bound(ts_.begin(), ts_.end(), t) - ts_.begin());
        k = std::clamp<std::size_t>(k, 2, n - 2) - 2;
        double v = 0.0;
        for (std::size_t i = 0; i < 4; ++i) {
            double l = 1.0;
            for (std::size_t j = 0; j < 4; ++j)
                if (j != i) l *= (t - ts_[k + j]) / (ts_[k + i] - ts_[k + j]);
            v += l * (vs_[k + i] - vs_[k]);
        }
        return vs_[k] + v;
    }

private:
    std::vector<double> ts_, vs_;
};

// Angles (degrees) made continuous: each differs from the one before by less than 180.
inline void unwrap_degrees(std::vector<double> &a) {
    for (std::size_t i = 1; i < a.size(); ++i) {
        double d = std::fmod(a[i] - a[i - 1], 360.0);
        if (d > 180.0) d -= 360.0;
        if (d <= -180.0) d += 360.0;
        a[i] = a[i - 1] + d;
    }
}

// f - level for an angle, in (-180, 180].
inline double angle_offset(double f, double level) {
    double d = std::fmod(f - level, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d <= -180.0) d += 360.0;
    return d;
}

// A crossing of one of several levels.
struct LevelCrossing {
    double t;
    std::size_t level;  // index into the levels
    bool rising;
};

// Every crossing of the levels by an angle f (degrees) in [t0, t1], in time order, found on
// a smooth model and refined on f.  The model is the NodeModel of f's values at nodes
// node_step apart (and at t1), unwrapped; it is scanned at a quarter of node_step for each
// level's crossings (of the level and of every turn of it), each root found on the model and
// then bracketed on f about it (a bracket from guess_halfwidth, widened eightfold until f
// changes side) and refined on f to tol (refine_root).  f must turn by less than 180
// degrees between nodes, and the step must be short beside the shortest interval between two
// crossings of one level (half of it keeps every crossing apart on the model); where f does
// not confirm a crossing of the model, it is dropped.  The exact values that bracket a root are
// kept, so every f(t) the search takes lies in [t0, t1].
//
// The form with a model function m takes the nodes' values from m instead of f: a cheaper
// function near f (within a small part of guess_halfwidth of f's crossings).  Each root is
// refined on m first, then bracketed on f about that from an eighth of guess_halfwidth
// (widened as above) and refined on f: the result is f's root to tol, as without m.
template <typename F, typename M>
std::vector<LevelCrossing> angle_crossings(F &&f, M &&m, double t0, double t1, double node_step,
                                           const std::vector<double> &levels, double guess_halfwidth,
                                           double tol, bool two_stage = true) {
    std::vector<LevelCrossing> out;
    if (!(t1 > t0) || !(node_step > 0)) return out;
    std::vector<double> ts, vs;
    const long n = static_cast<long>(std::ceil((t1 - t0) / node_step));
    ts.reserve(static_cast<std::size_t>(n) + 1);
    for (long k = 0; k <= n; ++k) ts.push_back(k == n ? t1 : t0 + static_cast<double>(k) * node_step);
    vs.reserve(ts.size());
    for (double t : ts) vs.push_back(m(t));
    unwrap_degrees(vs);
    const NodeModel model(ts, vs);
    constexpr int kScan = 4;
    for (std::size_t li = 0; li < levels.size(); ++li) {
        const double level = levels[li];
        double u = t0, mu = model(u);
        for (std::size_t k = 0; k + 1 < ts.size(); ++k) {
            for (int j = 1; j <= kScan; ++j) {
                const double v = j == kScan ? ts[k + 1] : ts[k] + (ts[k + 1] - ts[k]) * j / kScan;
                const double mv = j == kScan ? vs[k + 1] : model(v);
                // The turns of the level between the two model values.
                const double lo = std::min(mu, mv), hi = std::max(mu, mv);
                for (double target = level + 360.0 * std::ceil((lo - level) / 360.0); target <= hi; target += 360.0) {
                    if (!((mu < target) != (mv < target))) continue;
                    const bool rising = mu < target;
                    double r = refine_crossing(model, target, u, mu, v, mv, 0.01 * tol);
                    const auto g = [&](double t) { return angle_offset(f(t), level); };
                    // A bracket about the model's root on h (f, or m first), refined on it.
                    const auto root = [&](auto &&h, double width, double precision, double &at) {
                        double a = 0, b = 0, ga = 0, gb = 0;
                        for (double w = width; w < 2.0 * node_step; w *= 8.0) {
                            a = std::max(t0, r - w);
                            b = std::min(t1, r + w);
                            ga = h(a);
                            gb = h(b);
                            if ((ga < 0) == rising && (gb >= 0) == rising && std::fabs(ga - gb) < 180.0) {
                                at = refine_root(h, a, ga, b, gb, precision);
                                return true;
                            }
                            if (a == t0 && b == t1) break;
                        }
                        return false;
                    };
                    // With a model function, its own root first (it lies within a small part
                    // of guess_halfwidth of f's): f's bracket then starts at an eighth of it,
                    // across which f is straight enough that one step of the refinement lands
                    // within tol.
                    double width = guess_halfwidth;
                    if (two_stage) {
                        const auto gm = [&](double t) { return angle_offset(m(t), level); };
                        // To a sixty-fourth of the bracket that follows (a few of m's steps).
                        if (root(gm, guess_halfwidth, std::max(tol, guess_halfwidth / 512.0), r))
                            width = guess_halfwidth / 8.0;
                    }
                    double at = 0.0;
                    if (root(g, width, tol, at)) out.push_back({at, li, rising});
                }
                u = v;
                mu = mv;
            }
        }
    }
    std::sort(out.begin(), out.end(), [](const LevelCrossing &x, const LevelCrossing &y) { return x.t < y.t; });
    return out;
}

template <typename F>
std::vector<LevelCrossing> angle_crossings(F &&f, double t0, double t1, double node_step,
                                           const std::vector<double> &levels, double guess_halfwidth,
                                           double tol) {
    return angle_crossings(f, f, t0, t1, node_step, levels, guess_halfwidth, tol, false);
}

// Every maximum of f inside [t0, t1], in time order, found on a smooth model and refined on
// f: the NodeModel of f's values at nodes node_step apart (and at t1), scanned at a quarter
// of node_step for samples above both neighbours (or above the one neighbour of an end), each
// maximum of the model found on it
// (refine_peak), then bracketed on f about it (f at the model's peak at least f at both ends
// of a bracket from guess_halfwidth, widened fourfold) and refined on f to tol (refine_peak).
// The step must be short beside the interval between two maxima (a minimum lies between:
// half of it keeps them apart on the model).  A maximum of the model whose bracket would
// reach outside [t0, t1], or that sits at an end, is looked for on f from that end (f stepped
// from it while it rises, the steps growing fourfold up to two samples in): f may rise into
// a maximum closer to the end than the model can tell; where f falls from the end there is
// none.  One that f does not confirm is dropped.  For minima hand it -f.
// The form with a model function m takes the nodes' values from m, as angle_crossings's.
template <typename F, typename M>
std::vector<Peak> model_peaks(F &&f, M &&m, double t0, double t1, double node_step, double guess_halfwidth,
                              double tol) {
    std::vector<Peak> out;
    if (!(t1 > t0) || !(node_step > 0)) return out;
    std::vector<double> ts, vs;
    const long n = static_cast<long>(std::ceil((t1 - t0) / node_step));
    for (long k = 0; k <= n; ++k) ts.push_back(k == n ? t1 : t0 + static_cast<double>(k) * node_step);
    for (double t : ts) vs.push_back(m(t));
    const NodeModel model(ts, vs);
    constexpr int kScan = 4;
    std::vector<double> st, sv;
    for (std::size_t k = 0; k + 1 < ts.size(); ++k)
        for (int j = 0; j < kScan; ++j) {
            const double t = j == 0 ? ts[k] : ts[k] + (ts[k + 1] - ts[k]) * j / kScan;
            st.push_back(t);
            sv.push_back(j == 0 ? vs[k] : model(t));
        }
    st.push_back(t1);
    sv.push_back(vs.back());
    // Where the model's maximum lies close to an end (its bracket would reach outside) or at
    // the end itself, f may still rise into a maximum close to it (closer than the model can
    // tell): f stepped from the end, each step four times the last, while it rises, up to the
    // second sample from it; the last three steps then bracket its maximum.
    const auto from_end = [&](bool first) {
        const double end = first ? t0 : t1, dir = first ? 1.0 : -1.0;
        const double reach = first ? st[std::min<std::size_t>(2, st.size() - 1)] : st[st.size() >= 3 ? st.size() - 3 : 0];
        double x0 = end, x1 = end + dir * guess_halfwidth, f1 = f(x1);
        if (!(f1 > f(end))) return;
        for (double w = 4.0 * guess_halfwidth; dir * (end + dir * w - reach) <= 0.0; w *= 4.0) {
            const double x2 = end + dir * w, f2 = f(x2);
            if (f2 < f1) {
                out.push_back(first ? refine_peak(f, x0, x1, x2, f1, tol) : refine_peak(f, x2, x1, x0, f1, tol));
                return;
            }
            x0 = x1;
            x1 = x2;
            f1 = f2;
        }
    };
    // The first and last samples too: a maximum between an end and the sample next to it,
    // where the model falls from the end, is found on the model between them.
    for (std::size_t k = 0; k < st.size(); ++k) {
        const bool first = k == 0, last = k + 1 == st.size();
        if (first && last) break;
        if (!((first || sv[k] >= sv[k - 1]) && (last || sv[k] > sv[k + 1]))) continue;
        const double lo = first ? st[k] : st[k - 1], hi = last ? st[k] : st[k + 1];
        const Peak guess = refine_peak(model, lo, st[k], hi, sv[k], 0.01 * tol);
        if ((first && guess.t - lo <= tol) || (last && hi - guess.t <= tol)) {
            from_end(first);
            continue;
        }
        const double fr = f(guess.t);
        for (double w = guess_halfwidth; w < 2.0 * node_step; w *= 4.0) {
            const double a = guess.t - w, b = guess.t + w;
            if (a < t0 || b > t1) {
                from_end(a < t0);
                break;
            }
            if (fr >= f(a) && fr >= f(b)) {
                out.push_back(refine_peak(f, a, guess.t, b, fr, tol));
                break;
            }
        }
    }
    // A maximum near an end found both ways is kept once.
    std::sort(out.begin(), out.end(), [](const Peak &x, const Peak &y) { return x.t < y.t; });
    out.erase(std::unique(out.begin(), out.end(),
                          [&](const Peak &x, const Peak &y) { return y.t - x.t < 2.0 * guess_halfwidth; }),
              out.end());
    return out;
}

template <typename F>
std::vector<Peak> model_peaks(F &&f, double t0, double t1, double node_step, double guess_halfwidth, double tol) {
    return model_peaks(f, f, t0, t1, node_step, guess_halfwidth, tol);
}

} // namespace telva::events
