// The closed-form two-body solution the minor-body tests compare with: Kepler's equation
// solved by Newton's method in the eccentric (or hyperbolic) anomaly, written apart from the
// library's universal-variable propagator.
#pragma once

#include <array>
#include <cmath>

namespace minor_test {

using V3 = std::array<double, 3>;
constexpr double kPi = 3.14159265358979323846;
constexpr double kGm = 2.959122082855911e-04;       // AU^3/day^2, DE405's GMS
constexpr double kEps = 84381.448 / 206264.80624709636;  // obliquity of J2000.0, radians

struct Kepler {
    double q, e, i, node, peri, tp;  // AU, -, degrees, TDB JD
};

// Heliocentric ecliptic position and velocity at t.
inline void closed_form(const Kepler &k, double t, V3 &r, V3 &v) {
    const double d = kPi / 180.0;
    double x, y, vx, vy;
    if (k.e < 1.0) {
        const double a = k.q / (1.0 - k.e);
        const double n = std::sqrt(kGm / (a * a * a));
        double m = std::fmod(n * (t - k.tp), 2.0 * kPi);
        double ea = k.e < 0.8 ? m : (m < 0 ? -kPi : kPi) * 0.5 + m * 0.5;
        for (int it = 0; it < 100; ++it) {
            const double f = ea - k.e * std::sin(ea) - m;
            const double step = f / (1.0 - k.e * std::cos(ea));
            ea -= step;
            if (std::fabs(step) < 1e-16) break;
        }
        const double b = a * std::sqrt(1.0 - k.e * k.e);
        // x = a (cos E - e) written as the perihelion distance plus a small correction, so the
        // near-parabolic case keeps its digits near perihelion.
        const double sh = std::sin(0.5 * ea);
        x = k.q - a * 2.0 * sh * sh;
        y = b * std::sin(ea);
        const double edot = n / (1.0 - k.e * std::cos(ea));
        vx = -a * std::sin(ea) * edot;
        vy = b * std::cos(ea) * edot;
    } else {
        const double a = k.q / (k.e - 1.0);
        const double n = std::sqrt(kGm / (a * a * a));
        const double m = n * (t - k.tp);
        double h = std::asinh(m / k.e);
        for (int it = 0; it < 200; ++it) {
            const double f = k.e * std::sinh(h) - h - m;
            const double step = f / (k.e * std::cosh(h) - 1.0);
            h -= step;
            if (std::fabs(step) < 1e-16 * std::fmax(1.0, std::fabs(h))) break;
        }
        const double b = a * std::sqrt(k.e * k.e - 1.0);
        const double shh = std::sinh(0.5 * h);
        x = k.q - a * 2.0 * shh * shh;
        y = b * std::sinh(h);
        const double hdot = n / (k.e * std::cosh(h) - 1.0);
        vx = -a * std::sinh(h) * hdot;
        vy = b * std::cosh(h) * hdot;
    }
    // R3(-node) R1(-i) R3(-peri) applied to the perifocal vectors.
    auto rot = [&](double px, double py) {
        const double cw = std::cos(k.peri * d), sw = std::sin(k.peri * d);
        const double x1 = cw * px - sw * py, y1 = sw * px + cw * py;
        const double ci = std::cos(k.i * d), si = std::sin(k.i * d);
        const double y2 = ci * y1, z2 = si * y1;
        const double cn = std::cos(k.node * d), sn = std::sin(k.node * d);
        return V3{cn * x1 - sn * y2, sn * x1 + cn * y2, z2};
    };
    r = rot(x, y);
    v = rot(vx, vy);
}

inline V3 to_equator(const V3 &e) {
    return {e[0], std::cos(kEps) * e[1] - std::sin(kEps) * e[2],
            std::sin(kEps) * e[1] + std::cos(kEps) * e[2]};
}

inline double dist(const double *a, const V3 &b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace minor_test
