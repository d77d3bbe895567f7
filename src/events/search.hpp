// The search for events in a smooth function of time: where it crosses a level and where it
// peaks, found from samples a step apart and refined to a tolerance.  The events of a kind
// (a satellite's rising and setting, its entering the Earth's shadow) are functions handed
// to it; it knows nothing of what they measure.
//
// The step must be short beside the function's features: a crossing pair or a peak closer
// together than about a step can be missed.  Callers choose it from the motion they search
// (a tenth of the shortest event they must find).
#pragma once

#include <cmath>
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

} // namespace telva::events
