// Two-body motion by universal variables (Stumpff functions, Laguerre-Conway iteration), and
// the conversions between perihelion-form elements and states.
#include "minor/kepler.hpp"

#include <cmath>

#include "common/constants.hpp"
#include "common/vec.hpp"

namespace telva::minor {
namespace {

constexpr double kDeg = kPi / 180.0;

Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
bool finite(const Vec3 &a) { return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]); }

// Stumpff functions c2(z) = (1 - cos sqrt z) / z and c3(z) = (sqrt z - sin sqrt z) / sqrt z^3,
// continued to z <= 0; series near 0, where the closed forms cancel.
void stumpff(double z, double &c2, double &c3) {
    if (std::fabs(z) < 0.1) {
        // c2 = sum (-z)^k / (2k+2)!, c3 = sum (-z)^k / (2k+3)!; 12 terms reach 1e-30 here.
        double t2 = 0.5, t3 = 1.0 / 6.0;
        c2 = 0.0;
        c3 = 0.0;
        for (int k = 0; k < 12; ++k) {
            c2 += t2;
            c3 += t3;
            t2 *= -z / ((2.0 * k + 3.0) * (2.0 * k + 4.0));
            t3 *= -z / ((2.0 * k + 4.0) * (2.0 * k + 5.0));
        }
    } else if (z > 0.0) {
        const double s = std::sqrt(z);
        c2 = (1.0 - std::cos(s)) / z;
        c3 = (s - std::sin(s)) / (z * s);
    } else {
        const double s = std::sqrt(-z);
        c2 = (std::cosh(s) - 1.0) / -z;
        c3 = (std::sinh(s) - s) / (-z * s);
    }
}

}  // namespace

Vec3 ecliptic_to_equatorial(const Vec3 &v) {
    const double ce = std::cos(kObliquityJ2000), se = std::sin(kObliquityJ2000);
    return {v[0], ce * v[1] - se * v[2], se * v[1] + ce * v[2]};
}

Vec3 equatorial_to_ecliptic(const Vec3 &v) {
    const double ce = std::cos(kObliquityJ2000), se = std::sin(kObliquityJ2000);
    return {v[0], ce * v[1] + se * v[2], -se * v[1] + ce * v[2]};
}

bool kepler_propagate(const State &s, double dt, double mu, State &out) {
    if (!finite(s.r) || !finite(s.v) || !std::isfinite(dt) || !(mu > 0.0)) return false;
    const double r0 = length(s.r);
    if (!(r0 > 0.0)) return false;
    if (dt == 0.0) {
        out = s;
        return true;
    }
    const double smu = std::sqrt(mu);
    const double v2 = dot(s.v, s.v);
    const double alpha = 2.0 / r0 - v2 / mu;  // 1/a: > 0 ellipse, 0 parabola, < 0 hyperbola
    const double sigma0 = dot(s.r, s.v) / smu;

    // Whole revolutions of an ellipse change nothing: keep at most half a period either way.
    double t = dt;
    if (alpha > 0.0) {
        const double period = 2.0 * kPi / (smu * alpha * std::sqrt(alpha));
        if (std::fabs(t) > 0.5 * period) t = std::remainder(t, period);
    }

    // The universal anomaly chi solves F(chi) = 0; F' is the radius, always positive.
    double chi;
    if (alpha > 0.0) {
        chi = smu * t * alpha;
    } else {
        chi = smu * t / r0;
        if (alpha < -1e-12) {
            const double a = 1.0 / alpha;
            const double sg = t > 0.0 ? 1.0 : -1.0;
            const double arg = (-2.0 * mu * alpha * t) /
                               (dot(s.r, s.v) + sg * std::sqrt(-mu * a) * (1.0 - r0 * alpha));
            if (arg > 0.0 && std::isfinite(arg)) chi = sg * std::sqrt(-a) * std::log(arg);
        }
    }
    const double one_minus = 1.0 - alpha * r0;
    double c2 = 0.5, c3 = 1.0 / 6.0, r = r0, z = 0.0;
    bool converged = false;
    double last_delta = INFINITY;
    for (int it = 0; it < 100; ++it) {
        z = alpha * chi * chi;
        stumpff(z, c2, c3);
        const double chi2 = chi * chi;
        const double f = sigma0 * chi2 * c2 + one_minus * chi2 * chi * c3 + r0 * chi - smu * t;
        const double fp = sigma0 * chi * (1.0 - z * c3) + one_minus * chi2 * c2 + r0;
        const double fpp = sigma0 * (1.0 - z * c2) + one_minus * chi * (1.0 - z * c3);
        r = fp;
        constexpr double n = 5.0;  // Laguerre-Conway: converges from any start on this F
        const double disc = std::sqrt(std::fabs((n - 1.0) * (n - 1.0) * fp * fp - n * (n - 1.0) * f * fpp));
        const double den = fp + (fp >= 0.0 ? disc : -disc);
        if (!(den != 0.0) || !std::isfinite(den)) return false;
        const double delta = n * f / den;
        chi -= delta;
        last_delta = std::fabs(delta);
        if (last_delta <= 1e-15 * std::fmax(1.0, std::fabs(chi))) {
            converged = true;
            break;
        }
    }
    // Long arcs of large orbits can stall a few units of roundoff short of the test above.
    if (!converged && last_delta <= 1e-12 * std::fmax(1.0, std::fabs(chi))) converged = true;
    if (!converged) return false;
    z = alpha * chi * chi;
    stumpff(z, c2, c3);
    const double chi2 = chi * chi;
    // The radius at chi (the same value as F', written in the position's terms).
    r = chi2 * c2 + sigma0 * chi * (1.0 - z * c3) + r0 * (1.0 - z * c2);
    if (!(r > 0.0)) return false;
    const double f = 1.0 - chi2 * c2 / r0;
    const double g = t - chi2 * chi * c3 / smu;
    const double fd = smu * chi * (z * c3 - 1.0) / (r * r0);
    const double gd = 1.0 - chi2 * c2 / r;
    for (int k = 0; k < 3; ++k) {
        out.r[k] = f * s.r[k] + g * s.v[k];
        out.v[k] = fd * s.r[k] + gd * s.v[k];
    }
    return finite(out.r) && finite(out.v);
}

bool elements_state_ecliptic(const telva_minor_elements &el, double tdb, double mu, State &out) {
    if (!(el.q > 0.0) || !(el.e >= 0.0) || !std::isfinite(el.q) || !std::isfinite(el.e) ||
        !std::isfinite(el.i) || !std::isfinite(el.node) || !std::isfinite(el.peri) ||
        !std::isfinite(el.tp) || !std::isfinite(tdb))
        return false;
    const double ci = std::cos(el.i * kDeg), si = std::sin(el.i * kDeg);
    const double cn = std::cos(el.node * kDeg), sn = std::sin(el.node * kDeg);
    const double cw = std::cos(el.peri * kDeg), sw = std::sin(el.peri * kDeg);
    // Unit vectors toward perihelion (P) and 90 degrees ahead in the orbit (Q).
    const Vec3 p{cn * cw - sn * sw * ci, sn * cw + cn * sw * ci, sw * si};
    const Vec3 q{-cn * sw - sn * cw * ci, -sn * sw + cn * cw * ci, cw * si};
    const double vq = std::sqrt(mu * (1.0 + el.e) / el.q);  // speed at perihelion
    State peri;
    for (int k = 0; k < 3; ++k) {
        peri.r[k] = el.q * p[k];
        peri.v[k] = vq * q[k];
    }
    return kepler_propagate(peri, tdb - el.tp, mu, out);
}

bool state_elements(const State &ecl, double epoch, double mu, telva_minor_elements &out) {
    const double r = length(ecl.r);
    const Vec3 h = cross(ecl.r, ecl.v);
    const double hn = length(h);
    if (!(r > 0.0) || !(hn > 1e-15 * r * length(ecl.v)) || !std::isfinite(hn)) return false;
    const double v2 = dot(ecl.v, ecl.v);
    const double rv = dot(ecl.r, ecl.v);
    Vec3 ev;
    for (int k = 0; k < 3; ++k) ev[k] = ((v2 - mu / r) * ecl.r[k] - rv * ecl.v[k]) / mu;
    const double e = length(ev);
    const Vec3 hu{h[0] / hn, h[1] / hn, h[2] / hn};
    const double inc = std::atan2(std::hypot(hu[0], hu[1]), hu[2]);
    const double nx = -h[1], ny = h[0];  // the node vector z x h
    const double node = std::hypot(nx, ny) > 1e-15 * hn ? std::atan2(ny, nx) : 0.0;
    const Vec3 nu{std::cos(node), std::sin(node), 0.0};
    Vec3 pu;
    if (e > 1e-13) {
        pu = {ev[0] / e, ev[1] / e, ev[2] / e};
    } else {
        pu = nu;  // a circle: perihelion put at the node
    }
    const Vec3 hn_cross = cross(hu, nu);
    const double peri = std::atan2(dot(pu, hn_cross), dot(pu, nu));
    const Vec3 qu = cross(hu, pu);
    const double nuang = std::atan2(dot(ecl.r, qu), dot(ecl.r, pu));  // true anomaly
    const double p = hn * hn / mu;
    const double q = p / (1.0 + e);
    double since;  // days since perihelion
    if (std::fabs(e - 1.0) < 1e-12) {
        const double d = std::tan(nuang / 2.0);
        since = std::sqrt(2.0 * q * q * q / mu) * (d + d * d * d / 3.0);
    } else if (e < 1.0) {
        const double a = q / (1.0 - e);
        const double ea = 2.0 * std::atan(std::sqrt((1.0 - e) / (1.0 + e)) * std::tan(nuang / 2.0));
        since = (ea - e * std::sin(ea)) / std::sqrt(mu / (a * a * a));
    } else {
        const double a = q / (e - 1.0);
        const double ha = 2.0 * std::atanh(std::sqrt((e - 1.0) / (e + 1.0)) * std::tan(nuang / 2.0));
        since = (e * std::sinh(ha) - ha) / std::sqrt(mu / (a * a * a));
    }
    out.epoch_tdb = epoch;
    out.q = q;
    out.e = e;
    out.i = inc / kDeg;
    out.node = std::fmod(node / kDeg + 360.0, 360.0);
    out.peri = std::fmod(peri / kDeg + 360.0, 360.0);
    out.tp = epoch - since;
    return std::isfinite(out.tp) && std::isfinite(q);
}

}  // namespace telva::minor
