// telvac_now's visual magnitudes of the Sun, the Moon and the major planets, from the phase
// angle and the distances that the library's photometry gives (telva_minor_photometry_r: the
// one place of the body, light time included).  Part of telvac_now only: included once.
//
// Sources (published formulas, coded here):
//   Mercury, Venus   J. L. Hilton, "Improving the visual magnitudes of the planets in The
//                    Astronomical Almanac. I. Mercury and Venus", Astron. J. 129, 2902 (2005)
//   Mars to Pluto    the Astronomical Almanac's formulas (Explanatory Supplement to the
//                    Astronomical Almanac, P. K. Seidelmann ed., 1992, section 7.12, after
//                    D. L. Harris, 1961): V(1,0) + 5 log10(r delta) + a phase term; Saturn
//                    with its rings, -8.88 + 0.044 alpha - 2.60 sin|B| + 1.25 sin^2 B, B the
//                    Earth's saturnicentric latitude (the rings' opening).  The phase terms
//                    of Uranus (0.0028 alpha) and Pluto (0.041 alpha) move their magnitudes by
//                    less than 0.01 and 0.08 at the phase angles they reach (3 and 2 degrees)
//   the Moon         Allen's Astrophysical Quantities (4th ed., A. N. Cox ed., 2000), 12.5:
//                    V = -12.73 + 0.026 |alpha| + 4e-9 alpha^4 at the mean distance
//                    (384 400 km) and 1 AU from the Sun
//   the Sun          V = -26.74 at 1 AU (the same table of Allen's)
//   Saturn's pole    the IAU Working Group on Cartographic Coordinates and Rotational
//                    Elements, 2009 (B. A. Archinal et al., Celest. Mech. Dyn. Astr. 109, 101,
//                    2011): alpha0 = 40.589 - 0.036 T, delta0 = 83.537 - 0.004 T (J2000, T in
//                    Julian centuries of TDB from J2000.0)
#ifndef TELVAC_NOW_MAGNITUDE_HPP
#define TELVAC_NOW_MAGNITUDE_HPP

#include <cmath>

namespace telvac_now_magnitude {

constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr double kAUKm = 149597870.7;
constexpr double kMoonMeanKm = 384400.0;

// The sine of the Earth's saturnicentric latitude: the direction from the Earth to Saturn
// (astrometric, J2000: ra hours, dec degrees) against Saturn's north pole at tjd (TT).
inline double saturn_ring_opening_sine(double ra_hours, double dec_deg, double tjd) {
    const double t = (tjd - 2451545.0) / 36525.0;
    const double a0 = (40.589 - 0.036 * t) * kDeg, d0 = (83.537 - 0.004 * t) * kDeg;
    const double a = ra_hours * 15.0 * kDeg, d = dec_deg * kDeg;
    // Saturn to the Earth is minus the Earth to Saturn.
    return -(std::sin(d0) * std::sin(d) + std::cos(d0) * std::cos(d) * std::cos(a0 - a));
}

// The visual magnitude of a planet (number 1 Mercury .. 9 Pluto, not 3) at phase angle alpha
// (degrees), r from the Sun and delta from the Earth (AU); ring_sine for Saturn (above), else
// ignored.  NaN for another number.
inline double planet_magnitude(int number, double alpha, double r, double delta, double ring_sine = 0.0) {
    const double d = 5.0 * std::log10(r * delta);
    const double x = alpha / 100.0;
    switch (number) {
    case 1:
        return d - 0.60 + x * (4.98 + x * (-4.88 + x * 3.02));
    case 2:
        // Hilton's two branches: the second past phase angle 163.6 degrees.
        return alpha < 163.6 ? d - 4.47 + x * (1.03 + x * (0.57 + x * 0.13)) : d + 0.98 - 1.02 * x;
    case 4:
        return d - 1.52 + 0.016 * alpha;
    case 5:
        return d - 9.40 + 0.005 * alpha;
    case 6: {
        const double s = std::fabs(ring_sine);
        return d - 8.88 + 0.044 * alpha - 2.60 * s + 1.25 * s * s;
    }
    case 7:
        return d - 7.19 + 0.0028 * alpha;
    case 8:
        return d - 6.87;
    case 9:
        return d - 1.01 + 0.041 * alpha;
    default:
        return NAN;
    }
}

// The Moon's visual magnitude at phase angle alpha (degrees), r from the Sun and delta from
// the Earth (AU).
inline double moon_magnitude(double alpha, double r, double delta) {
    const double a = std::fabs(alpha);
    return -12.73 + 0.026 * a + 4e-9 * a * a * a * a + 5.0 * std::log10(r * delta * kAUKm / kMoonMeanKm);
}

inline double sun_magnitude(double delta) { return -26.74 + 5.0 * std::log10(delta); }

// The illuminated fraction of a disc at phase angle alpha (degrees).
inline double lit_fraction(double alpha) { return 0.5 * (1.0 + std::cos(alpha * kDeg)); }

}  // namespace telvac_now_magnitude

#endif
