// Earth orientation of the modern profile.  The formulas are those of the IERS Conventions
// (2010), chapter 5; the series come from modern/iau2006_tables.hpp.
#include "modern/earth_orientation.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <utility>
#include <cmath>
#include <vector>

#include "modern/iau2006_tables.hpp"

namespace telva::modern {
namespace {

namespace tab = telva::modern_tables;

constexpr double kJ2000 = 2451545.0;             // Julian date of J2000.0
constexpr double kDaysPerCentury = 36525.0;      // Julian century, days
constexpr double kDaysPerMillennium = 365250.0;  // Julian millennium, days
constexpr double kTwoPi = 6.283185307179586476925287;
constexpr double kAs2Rad = 4.848136811095359935899141e-6;  // radians per arcsecond
constexpr double kTurnAs = 1296000.0;                       // arcseconds in a full turn
constexpr double kU2Rad = kAs2Rad / 1e7;                    // radians per 0.1 microarcsecond
constexpr double kDeg2Rad = 1.745329251994329576923691e-2;  // radians per degree

double norm_angle(double a) {
    double w = std::fmod(a, kTwoPi);
    if (w < 0.0) w += kTwoPi;
    return w;
}

// The nutation series' arguments as unit complex numbers: exp(i k a_j) for each fundamental
// argument a_j and 0 <= k <= reach_j (the largest multiplier of a_j in the series).
struct Complex {
    double re, im;
};

inline Complex times(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

constexpr int kMostMultiple = 21;  // the largest multiplier of an argument in the series

struct Turns {
    Complex p[13][kMostMultiple + 1];
    Turns(const double *args, int count, const int *reach) {
        for (int j = 0; j < count; ++j) {
            p[j][0] = {1.0, 0.0};
            if (reach[j] == 0) continue;
            p[j][1] = {std::cos(args[j]), std::sin(args[j])};
            for (int k = 2; k <= reach[j]; ++k) p[j][k] = times(p[j][k - 1], p[j][1]);
        }
    }
};

// A term's argument as its nonzero multipliers: argument index and multiplier.
struct TermTurn {
    unsigned char count = 0;
    unsigned char arg[13];
    signed char n[13];
    Complex turn(const Turns &t) const {
        Complex z{1.0, 0.0};
        for (int i = 0; i < count; ++i) {
            const int m = n[i];
            const Complex w = t.p[arg[i]][m < 0 ? -m : m];
            z = times(z, m < 0 ? Complex{w.re, -w.im} : w);
        }
        return z;
    }
};

// A series' terms as products of two factors, each a product of the multiples of some of the
// arguments (the first cut arguments, then the others): the distinct factors of the series (40
// and 93 for the 678 lunisolar terms, 60 and 469 for the 687 planetary ones) are formed once a
// date, each term then one complex product.
struct Split {
    std::vector<TermTurn> head, tail;  // the distinct factors
    std::vector<std::pair<unsigned short, unsigned short>> term;  // each term's two factors
};

constexpr std::size_t kMostFactors = 512;

struct Powers {
    Split lunisolar, planetary;
    int lunisolar_reach[5] = {}, planetary_reach[13] = {};
};

template <std::size_t N, std::size_t Cut, typename Table>
void fill_split(const Table &table, Split &out, int *reach) {
    std::map<std::array<int, N>, unsigned short> heads, tails;
    const auto factor = [&](std::map<std::array<int, N>, unsigned short> &seen, std::vector<TermTurn> &list,
                            const std::array<int, N> &key, std::size_t from, std::size_t to) {
        const auto hit = seen.find(key);
        if (hit != seen.end()) return hit->second;
        TermTurn tt;
        for (std::size_t j = from; j < to; ++j) {
            if (key[j] == 0) continue;
            tt.arg[tt.count] = static_cast<unsigned char>(j);
            tt.n[tt.count] = static_cast<signed char>(key[j]);
            ++tt.count;
            reach[j] = std::max(reach[j], key[j] < 0 ? -key[j] : key[j]);
        }
        const auto index = static_cast<unsigned short>(list.size());
        list.push_back(tt);
        seen.emplace(key, index);
        return index;
    };
    for (const auto &row : table) {
        std::array<int, N> head{}, tail{};
        for (std::size_t j = 0; j < N; ++j) (j < Cut ? head : tail)[j] = row.n[j];
        const unsigned short h = factor(heads, out.head, head, 0, Cut);
        const unsigned short t = factor(tails, out.tail, tail, Cut, N);
        out.term.emplace_back(h, t);
    }
    if (out.head.size() > kMostFactors || out.tail.size() > kMostFactors) throw std::logic_error("nutation factors");
}

// Built once from the constant tables (a pure function of them).
const Powers &powers_table() {
    static const Powers table = [] {
        Powers p;
        fill_split<5, 2>(tab::kLunisolar, p.lunisolar, p.lunisolar_reach);
        fill_split<13, 4>(tab::kPlanetary, p.planetary, p.planetary_reach);
        return p;
    }();
    return table;
}

// The factors of a split series at one date.
struct Factors {
    Complex head[kMostFactors], tail[kMostFactors];
    Factors(const Split &s, const Turns &t) {
        for (std::size_t i = 0; i < s.head.size(); ++i) head[i] = s.head[i].turn(t);
        for (std::size_t i = 0; i < s.tail.size(); ++i) tail[i] = s.tail[i].turn(t);
    }
    Complex term(const Split &s, std::size_t i) const {
        const auto &k = s.term[i];
        return times(head[k.first], tail[k.second]);
    }
};

// Fundamental arguments of the IERS Conventions 2003 (5.43, 5.44), radians.
double fa_l(double t) {  // mean anomaly of the Moon
    return std::fmod(485868.249036 +
                         t * (1717915923.2178 + t * (31.8792 + t * (0.051635 + t * (-0.00024470)))),
                     kTurnAs) * kAs2Rad;
}
double fa_lp(double t) {  // mean anomaly of the Sun
    return std::fmod(1287104.793048 +
                         t * (129596581.0481 + t * (-0.5532 + t * (0.000136 + t * (-0.00001149)))),
                     kTurnAs) * kAs2Rad;
}
double fa_f(double t) {  // mean argument of latitude of the Moon, L - Omega
    return std::fmod(335779.526232 +
                         t * (1739527262.8478 + t * (-12.7512 + t * (-0.001037 + t * (0.00000417)))),
                     kTurnAs) * kAs2Rad;
}
double fa_d(double t) {  // mean elongation of the Moon from the Sun
    return std::fmod(1072260.703692 +
                         t * (1602961601.2090 + t * (-6.3706 + t * (0.006593 + t * (-0.00003169)))),
                     kTurnAs) * kAs2Rad;
}
double fa_om(double t) {  // mean longitude of the Moon's ascending node
    return std::fmod(450160.398036 +
                         t * (-6962890.5431 + t * (7.4722 + t * (0.007702 + t * (-0.00005939)))),
                     kTurnAs) * kAs2Rad;
}
double fa_me(double t) { return std::fmod(4.402608842 + 2608.7903141574 * t, kTwoPi); }
double fa_ve(double t) { return std::fmod(3.176146697 + 1021.3285546211 * t, kTwoPi); }
double fa_e(double t) { return std::fmod(1.753470314 + 628.3075849991 * t, kTwoPi); }
double fa_ma(double t) { return std::fmod(6.203480913 + 334.0612426700 * t, kTwoPi); }
double fa_ju(double t) { return std::fmod(0.599546497 + 52.9690962641 * t, kTwoPi); }
double fa_sa(double t) { return std::fmod(0.874016757 + 21.3299104960 * t, kTwoPi); }
double fa_ur(double t) { return std::fmod(5.481293872 + 7.4781598567 * t, kTwoPi); }
double fa_pa(double t) { return (0.024381750 + 0.00000538691 * t) * t; }  // general precession

Matrix3 identity() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

// The rotations act on the matrix from the left, as a change of axes: rx(phi, r) makes
// R1(phi) * r.
void rx(double phi, Matrix3 &r) {
    const double s = std::sin(phi), c = std::cos(phi);
    for (int j = 0; j < 3; ++j) {
        const double a1 = c * r[3 + j] + s * r[6 + j];
        const double a2 = -s * r[3 + j] + c * r[6 + j];
        r[3 + j] = a1;
        r[6 + j] = a2;
    }
}
void ry(double theta, Matrix3 &r) {
    const double s = std::sin(theta), c = std::cos(theta);
    for (int j = 0; j < 3; ++j) {
        const double a0 = c * r[j] - s * r[6 + j];
        const double a2 = s * r[j] + c * r[6 + j];
        r[j] = a0;
        r[6 + j] = a2;
    }
}
void rz(double psi, Matrix3 &r) {
    const double s = std::sin(psi), c = std::cos(psi);
    for (int j = 0; j < 3; ++j) {
        const double a0 = c * r[j] + s * r[3 + j];
        const double a1 = -s * r[j] + c * r[3 + j];
        r[j] = a0;
        r[3 + j] = a1;
    }
}

} // namespace

double centuries_since_j2000(double jd1, double jd2) {
    return ((jd1 - kJ2000) + jd2) / kDaysPerCentury;
}

Nutation nutation_iau2000a(double t) {
    // Lunisolar arguments: l and F and Omega of IERS 2003, l' and D as fitted by MHB2000.
    const double el = fa_l(t);
    const double elp = std::fmod(1287104.79305 +
                                     t * (129596581.0481 + t * (-0.5532 + t * (0.000136 + t * (-0.00001149)))),
                                 kTurnAs) * kAs2Rad;
    const double f = fa_f(t);
    const double d = std::fmod(1072260.70369 +
                                   t * (1602961601.2090 + t * (-6.3706 + t * (0.006593 + t * (-0.00003169)))),
                               kTurnAs) * kAs2Rad;
    const double om = fa_om(t);

    // Each term's argument is an integer combination of the fundamental arguments: its sine
    // and cosine are the product of the arguments' multiples as unit complex numbers
    // (powers of exp(i a) by repeated products), not a sine and a cosine of its own: 1365
    // sines and cosines and reductions become 18 and about one complex product a term (Split).  The
    // products differ from sin and cos of the summed argument by a few ulp (under 1e-14 of
    // each term, below 1e-18 rad in the sums).
    const Powers &pw = powers_table();
    const double ls[5] = {el, elp, f, d, om};
    const Turns lunisolar_turns(ls, 5, pw.lunisolar_reach);
    const Factors lunisolar(pw.lunisolar, lunisolar_turns);

    // Summed from the smallest terms (the end of the table) to the largest.
    double dp = 0.0, de = 0.0;
    for (std::size_t i = tab::kLunisolar.size(); i-- > 0;) {
        const auto &k = tab::kLunisolar[i];
        const Complex z = lunisolar.term(pw.lunisolar, i);
        const double sa = z.im, ca = z.re;
        dp += (k.sp + k.spt * t) * sa + k.cp * ca;
        de += (k.ce + k.cet * t) * ca + k.se * sa;
    }
    const double dpsils = dp * kU2Rad, depsls = de * kU2Rad;

    // Planetary arguments: the linear forms of MHB2000 for the Delaunay arguments and Neptune,
    // IERS 2003 for the others.
    const double al = std::fmod(2.35555598 + 8328.6914269554 * t, kTwoPi);
    const double af = std::fmod(1.627905234 + 8433.466158131 * t, kTwoPi);
    const double ad = std::fmod(5.198466741 + 7771.3771468121 * t, kTwoPi);
    const double aom = std::fmod(2.18243920 - 33.757045 * t, kTwoPi);
    const double apa = fa_pa(t);
    const double a[13] = {al,        af,        ad,        aom,       fa_me(t), fa_ve(t), fa_e(t),
                          fa_ma(t),  fa_ju(t),  fa_sa(t),  fa_ur(t),
                          std::fmod(5.321159000 + 3.8127774000 * t, kTwoPi), apa};
    const Turns planetary_turns(a, 13, pw.planetary_reach);
    const Factors planetary(pw.planetary, planetary_turns);
    dp = 0.0;
    de = 0.0;
    for (std::size_t i = tab::kPlanetary.size(); i-- > 0;) {
        const auto &k = tab::kPlanetary[i];
        const Complex z = planetary.term(pw.planetary, i);
        const double sa = z.im, ca = z.re;
        dp += k.sp * sa + k.cp * ca;
        de += k.se * sa + k.ce * ca;
    }
    return {dpsils + dp * kU2Rad, depsls + de * kU2Rad};
}

Nutation nutation_iau2006a(double t) {
    // The 2006 adjustments: the J2 rate and the obliquity of IAU 2006 (IERS Conventions 2010,
    // eq. 5.35 and after).
    const double fj2 = -2.7774e-6 * t;
    const Nutation n = nutation_iau2000a(t);
    return {n.dpsi + n.dpsi * (0.4697e-6 + fj2), n.deps + n.deps * fj2};
}

FwAngles precession_fw_iau2006(double t) {
    FwAngles a;
    a.gamb = (-0.052928 +
              (10.556378 + (0.4932044 + (-0.00031238 + (-0.000002788 + (0.0000000260) * t) * t) * t) * t) * t) *
             kAs2Rad;
    a.phib = (84381.412819 +
              (-46.811016 + (0.0511268 + (0.00053289 + (-0.000000440 + (-0.0000000176) * t) * t) * t) * t) * t) *
             kAs2Rad;
    a.psib = (-0.041775 +
              (5038.481484 + (1.5584175 + (-0.00018522 + (-0.000026452 + (-0.0000000148) * t) * t) * t) * t) * t) *
             kAs2Rad;
    a.epsa = mean_obliquity_iau2006(t);
    return a;
}

double mean_obliquity_iau2006(double t) {
    return (84381.406 +
            (-46.836769 + (-0.0001831 + (0.00200340 + (-0.000000576 + (-0.0000000434) * t) * t) * t) * t) * t) *
           kAs2Rad;
}

Matrix3 fw_matrix(double gam, double phi, double psi, double eps) {
    Matrix3 r = identity();
    rz(gam, r);
    rx(phi, r);
    rz(-psi, r);
    rx(-eps, r);
    return r;
}

Matrix3 npb_matrix(double t, const Nutation &nut) {
    const FwAngles a = precession_fw_iau2006(t);
    return fw_matrix(a.gamb, a.phib, a.psib + nut.dpsi, a.epsa + nut.deps);
}

Matrix3 bp_matrix(double t) {
    const FwAngles a = precession_fw_iau2006(t);
    return fw_matrix(a.gamb, a.phib, a.psib, a.epsa);
}

CipXY cip_xy(const Matrix3 &npb) { return {npb[6], npb[7]}; }

double cio_locator_s(double t, double x, double y) {
    const double fa[8] = {fa_l(t), fa_lp(t), fa_f(t), fa_d(t), fa_om(t), fa_ve(t), fa_e(t), fa_pa(t)};
    auto sum = [&](const auto &terms, double start) {
        double w = start;
        for (std::size_t i = terms.size(); i-- > 0;) {
            double a = 0.0;
            for (int j = 0; j < 8; ++j) a += terms[i].n[j] * fa[j];
            w += terms[i].s * std::sin(a) + terms[i].c * std::cos(a);
        }
        return w;
    };
    const auto &p = tab::kSPolynomial;
    const double w0 = sum(tab::kS0, p[0]);
    const double w1 = sum(tab::kS1, p[1]);
    const double w2 = sum(tab::kS2, p[2]);
    const double w3 = sum(tab::kS3, p[3]);
    const double w4 = sum(tab::kS4, p[4]);
    const double w5 = p[5];
    return (w0 + (w1 + (w2 + (w3 + (w4 + w5 * t) * t) * t) * t) * t) * kAs2Rad - x * y / 2.0;
}

double tio_locator_sp(double t) { return -47e-6 * t * kAs2Rad; }

double earth_rotation_angle(double ut1_1, double ut1_2) {
    // The fractions of a day are taken from each part so that the large whole-day count does
    // not cost precision: ERA = 2 pi (fraction of day + 0.7790572732640 + 0.00273781191135448 Du).
    double d1, d2;
    if (ut1_1 < ut1_2) {
        d1 = ut1_1;
        d2 = ut1_2;
    } else {
        d1 = ut1_2;
        d2 = ut1_1;
    }
    const double du = d1 + (d2 - kJ2000);
    const double f = std::fmod(d1, 1.0) + std::fmod(d2, 1.0);
    return norm_angle(kTwoPi * (f + 0.7790572732640 + 0.00273781191135448 * du));
}

double equation_of_origins(const Matrix3 &npb, double s) {
    // The CIO's place on the true equator, measured from the equinox (Wallace & Capitaine 2006).
    const double x = npb[6];
    const double ax = x / (1.0 + npb[8]);
    const double xs = 1.0 - ax * x;
    const double ys = -ax * npb[7];
    const double zs = -x;
    const double p = npb[0] * xs + npb[1] * ys + npb[2] * zs;
    const double q = npb[3] * xs + npb[4] * ys + npb[5] * zs;
    return (p != 0.0 || q != 0.0) ? s - std::atan2(q, p) : s;
}

double gst_iau2006a(double ut1_1, double ut1_2, double tt_1, double tt_2) {
    const EarthOrientation eo = earth_orientation(tt_1, tt_2);
    return norm_angle(earth_rotation_angle(ut1_1, ut1_2) - eo.eo);
}

EarthOrientation earth_orientation(double tt_1, double tt_2) {
    const double t = centuries_since_j2000(tt_1, tt_2);
    EarthOrientation e;
    e.nut = nutation_iau2006a(t);
    e.npb = npb_matrix(t, e.nut);
    e.xy = cip_xy(e.npb);
    e.s = cio_locator_s(t, e.xy.x, e.xy.y);
    e.c2i = celestial_to_intermediate(e.xy.x, e.xy.y, e.s);
    e.eo = equation_of_origins(e.npb, e.s);
    return e;
}

Matrix3 polar_motion_matrix(double xp, double yp, double sp) {
    Matrix3 r = identity();
    rz(sp, r);
    ry(-xp, r);
    rx(-yp, r);
    return r;
}

Matrix3 celestial_to_intermediate(double x, double y, double s) {
    const double r2 = x * x + y * y;
    const double e = (r2 > 0.0) ? std::atan2(y, x) : 0.0;
    const double d = std::atan(std::sqrt(r2 / (1.0 - r2)));
    Matrix3 r = identity();
    rz(e, r);
    ry(d, r);
    rz(-(e + s), r);
    return r;
}

Matrix3 multiply(const Matrix3 &a, const Matrix3 &b) {
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    return r;
}

Matrix3 celestial_to_terrestrial(const Matrix3 &c2i, double era, const Matrix3 &pom) {
    Matrix3 r = c2i;
    rz(era, r);
    return multiply(pom, r);
}

double tdb_minus_tt_full(double tdb_1, double tdb_2, double ut, double elong, double u, double v) {
    const double t = ((tdb_1 - kJ2000) + tdb_2) / kDaysPerMillennium;

    // Topocentric terms (Moyer 1981, Murray 1983): local solar time and the mean elements of
    // Simon et al. (1994), degrees with the rates per Julian millennium in arcseconds.
    const double tsol = std::fmod(ut, 1.0) * kTwoPi + elong;
    const double w = t / 3600.0;
    const double elsun = std::fmod(280.46645683 + 1296027711.03429 * w, 360.0) * kDeg2Rad;
    const double emsun = std::fmod(357.52910918 + 1295965810.481 * w, 360.0) * kDeg2Rad;
    const double d = std::fmod(297.85019547 + 16029616012.090 * w, 360.0) * kDeg2Rad;
    const double elj = std::fmod(34.35151874 + 109306899.89453 * w, 360.0) * kDeg2Rad;
    const double els = std::fmod(50.07744430 + 44046398.47038 * w, 360.0) * kDeg2Rad;
    const double wt = 0.00029e-10 * u * std::sin(tsol + elsun - els) +
                      0.00100e-10 * u * std::sin(tsol - 2.0 * emsun) +
                      0.00133e-10 * u * std::sin(tsol - d) +
                      0.00133e-10 * u * std::sin(tsol + elsun - elj) -
                      0.00229e-10 * u * std::sin(tsol + 2.0 * elsun + emsun) -
                      0.02200e-10 * v * std::cos(elsun + emsun) +
                      0.05312e-10 * u * std::sin(tsol - emsun) -
                      0.13677e-10 * u * std::sin(tsol + 2.0 * elsun) -
                      1.31840e-10 * v * std::cos(elsun) + 3.17679e-10 * u * std::sin(tsol);

    // The geocentric series, each group of a power of t summed from its smallest terms.
    double wg[5];
    std::size_t end = 0;
    for (int g = 0; g < 5; ++g) {
        const std::size_t begin = end;
        end += static_cast<std::size_t>(tab::kFbGroups[g]);
        double sum = 0.0;
        for (std::size_t j = end; j-- > begin;) sum += tab::kFb[j].a * std::sin(tab::kFb[j].f * t + tab::kFb[j].p);
        wg[g] = sum;
    }
    const double wf = t * (t * (t * (t * wg[4] + wg[3]) + wg[2]) + wg[1]) + wg[0];

    // Corrections of the series for the JPL planetary masses.
    const double wj = 0.00065e-6 * std::sin(6069.776754 * t + 4.021194) +
                      0.00033e-6 * std::sin(213.299095 * t + 5.543132) +
                      (-0.00196e-6 * std::sin(6208.294251 * t + 5.696701)) +
                      (-0.00173e-6 * std::sin(74.781599 * t + 2.435900)) + 0.03638e-6 * t * t;
    return wt + wf + wj;
}

} // namespace telva::modern
