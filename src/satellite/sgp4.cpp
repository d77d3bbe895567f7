// SGP4/SDP4 after Hoots and Roehrich, Spacetrack Report #3 (1980), with the revisions of
// Vallado, Crawford, Hujsak and Kelso, AIAA 2006-6753 (2006).  The names of the variables are
// those of the report, so that the code can be read beside it; the order of the operations
// follows the report's, since the verification set is matched to the last printed digit.
// One departure: the sines and cosines of the later Kepler steps, of the argument of latitude
// and of the inclination are those of the angles before their small changes, turned by the
// sum formulas (the states move by some 1e-13 of their size, within the verification set's
// 2e-7 as before).
#include "satellite/sgp4.hpp"

#include <cmath>

namespace telva::satellite {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kX2o3 = 2.0 / 3.0;
// Replaces 1 + cos i as a divisor once that sum is no larger than this in size, near an
// inclination of 180 degrees.
constexpr double kTemp4 = 1.5e-12;

// Below this the sine and cosine of an angle's change come from their Taylor series: the
// first terms left out are under 2e-21 of the values.
constexpr double kSmallAngle = 0.0625;

// The sine and cosine of a + h from those of a (s, c) for |h| <= kSmallAngle, by the sum
// formulas with Taylor series for h: a few products in place of a reduction and two
// polynomials.
inline void turned_by(double h, double &s, double &c) {
    // Both series are nested in h squared. The divisors 6, 20, 42, 72 are 2x3, 4x5, 6x7, 8x9, so
    // the sine runs to the h^9 term; 2, 12, 30, 56, 90 carry the cosine to h^10.
    const double h2 = h * h;
    const double sh =
        h * (1.0 - h2 * (1.0 / 6.0) * (1.0 - h2 * (1.0 / 20.0) * (1.0 - h2 * (1.0 / 42.0) * (1.0 - h2 * (1.0 / 72.0)))));
    const double ch =
        1.0 - h2 * 0.5 *
                  (1.0 - h2 * (1.0 / 12.0) *
                             (1.0 - h2 * (1.0 / 30.0) * (1.0 - h2 * (1.0 / 56.0) * (1.0 - h2 * (1.0 / 90.0)))));
    // The old sine is kept because the cosine's formula needs it after s has been overwritten.
    const double s0 = s;
    s = s0 * ch + c * sh;
    c = c * ch - s0 * sh;
}

// The same for the angle x = a + h: from x itself where h is not small.
inline void turned(double x, double h, double &s, double &c) {
    // On entry s and c must belong to x - h, not to x. A NaN in h fails this test and goes to the
    // library calls.
    if (std::fabs(h) <= kSmallAngle) {
        turned_by(h, s, c);
    } else {
        s = std::sin(x);
        c = std::cos(x);
    }
}

// fmod(x, 2 pi), the same bits, without the library's bit-by-bit division.  fmod is exact
// (its value |x| - n 2 pi, n the integer part of |x| / 2 pi, is a double, with the sign of
// x): below 2 pi it is x itself; from 2 pi to 4 pi it is |x| - 2 pi, exact by Sterbenz's
// lemma; beyond, a fused multiply-add gives |x| - n 2 pi with its one rounding, so exactly,
// once n is right (the quotient's rounding may put it one off, which the remainder's range
// shows).  The mean longitude, some hundred radians a day, takes the last way.
inline double mod_two_pi(double x) {
    const double a = std::fabs(x);
    if (a < kTwoPi) return x;
    if (a < 2.0 * kTwoPi) return std::copysign(a - kTwoPi, x);
    if (!(a < 0x1p40)) return std::fmod(x, kTwoPi);  // and NaN, infinities
    // For 700 the quotient is 111.4, so n is 111 and the remainder 700 - 697.434 = 2.566.
    double n = std::trunc(a / kTwoPi);
    double r = std::fma(-n, kTwoPi, a);
    if (r < 0.0) {
        n -= 1.0;
        r = std::fma(-n, kTwoPi, a);
    } else if (r >= kTwoPi) {
        n += 1.0;
        r = std::fma(-n, kTwoPi, a);
    }
    // The sign of x is kept, so -7 gives about -0.717; callers that need an angle from 0 to 2 pi
    // must add the turn themselves.
    return std::copysign(r, x);
}

struct GravityConstants {
    // mu is in km^3/s^2 and radius in km. xke is the square root of mu in Earth radii and minutes,
    // the units in which the model computes until the state is scaled at the end.
    double mu, radius, xke, j2, j3, j4;
};

GravityConstants constants(Gravity g) {
    GravityConstants c{};
    switch (g) {
    case Gravity::wgs72old:
        c.mu = 398600.79964;
        c.radius = 6378.135;
        c.xke = 0.0743669161;
        c.j2 = 0.001082616;
        c.j3 = -0.00000253881;
        c.j4 = -0.00000165597;
        break;
    case Gravity::wgs72:
        c.mu = 398600.8;
        c.radius = 6378.135;
        // The root is about 806.8 s, and 60 over it gives 0.07437 per minute. The older set above
        // carries its own rounded literal instead, so the two must not be merged.
        c.xke = 60.0 / std::sqrt(c.radius * c.radius * c.radius / c.mu);
        c.j2 = 0.001082616;
        c.j3 = -0.00000253881;
        c.j4 = -0.00000165597;
        break;
    case Gravity::wgs84:
        c.mu = 398600.5;
        c.radius = 6378.137;
        c.xke = 60.0 / std::sqrt(c.radius * c.radius * c.radius / c.mu);
        c.j2 = 0.00108262998905;
        c.j3 = -0.00000253215306;
        c.j4 = -0.00000161098761;
        break;
    }
    return c;
}

// The lunar and solar terms shared by the set-up of the periodic and the secular parts
// (the report's dscom).
struct Dscom {
    // One set of fields serves two bodies: ss1 to ss7 and sz1 to sz33 keep the Sun's terms, while
    // s1 to s7 and z1 to z33 end up holding the Moon's, which are computed last.
    double snodm, cnodm, sinim, cosim, sinomm, cosomm, day, e3, ee2, em, emsq, gam;
    double peo, pgho, pho, pinco, plo, rtemsq, se2, se3, sgh2, sgh3, sgh4, sh2, sh3, si2, si3;
    double sl2, sl3, sl4, s1, s2, s3, s4, s5, s6, s7, ss1, ss2, ss3, ss4, ss5, ss6, ss7;
    double sz1, sz2, sz3, sz11, sz12, sz13, sz21, sz22, sz23, sz31, sz32, sz33;
    double xgh2, xgh3, xgh4, xh2, xh3, xi2, xi3, xl2, xl3, xl4, nm;
    double z1, z2, z3, z11, z12, z13, z21, z22, z23, z31, z32, z33, zmol, zmos;
};

// Called once from initialise for deep-space orbits. epoch is in days from JD 2433281.5, tc in
// minutes after it, the angles in radians and np in radians per minute.
Dscom dscom(double epoch, double ep, double argpp, double tc, double inclp, double nodep,
            double np) {
    constexpr double zes = 0.01675, zel = 0.05490, c1ss = 2.9864797e-6, c1l = 4.7968065e-7;
    constexpr double zsinis = 0.39785416, zcosis = 0.91744867, zcosgs = 0.1945905;
    constexpr double zsings = -0.98088458;
    Dscom d{};
    d.nm = np;
    d.em = ep;
    d.snodm = std::sin(nodep);
    d.cnodm = std::cos(nodep);
    d.sinomm = std::sin(argpp);
    d.cosomm = std::cos(argpp);
    d.sinim = std::sin(inclp);
    d.cosim = std::cos(inclp);
    d.emsq = d.em * d.em;
    const double betasq = 1.0 - d.emsq;
    d.rtemsq = std::sqrt(betasq);

    // These epoch offsets leave as zeros and initialise copies them, so deep_space_periodic
    // subtracts nothing from its later values.
    d.peo = d.pinco = d.plo = d.pgho = d.pho = 0.0;
    // Days from JD 2415020.0, the origin of the lunar and solar expressions below: 2433281.5 -
    // 18261.5 = 2415020.0.
    d.day = epoch + 18261.5 + tc / 1440.0;
    // The node of the Moon's orbit on the ecliptic, moving backwards by one turn in 6798 days, or
    // 18.6 years.
    const double xnodce = std::fmod(4.5236020 - 9.2422029e-4 * d.day, kTwoPi);
    const double stem = std::sin(xnodce);
    const double ctem = std::cos(xnodce);
    // The cosine of the lunar orbit's inclination to the equator stays between 0.878 and 0.949,
    // about 28.6 to 18.3 degrees, so the divisions by zsinil below cannot meet zero.
    const double zcosil = 0.91375164 - 0.03568096 * ctem;
    const double zsinil = std::sqrt(1.0 - zcosil * zcosil);
    const double zsinhl = 0.089683511 * stem / zsinil;
    const double zcoshl = std::sqrt(1.0 - zsinhl * zsinhl);
    d.gam = 5.8351514 + 0.0019443680 * d.day;
    double zx = 0.39785416 * stem / zsinil;
    const double zy = zcoshl * ctem + 0.91744867 * zsinhl * stem;
    // zx is reused: first a sine-like component, then the angle from atan2 in its proper quadrant,
    // then the Moon's perigee argument measured from the equator. The lines must stay in this
    // order.
    zx = std::atan2(zx, zy);
    zx = d.gam + zx - xnodce;
    const double zcosgl = std::cos(zx);
    const double zsingl = std::sin(zx);

    // The Sun's terms first, then the Moon's.
    double zcosg = zcosgs, zsing = zsings, zcosi = zcosis, zsini = zsinis;
    // The Sun's path has its node at the origin of right ascension, so the satellite's own node
    // serves as the difference of nodes in the first turn.
    double zcosh = d.cnodm, zsinh = d.snodm, cc = c1ss;
    const double xnoi = 1.0 / d.nm;
    // The first turn works out the Sun's terms and saves them, then loads the Moon's orientation
    // and strength; the second overwrites the s and z fields with the Moon's terms and leaves them
    // there.
    for (int lsflg = 1; lsflg <= 2; ++lsflg) {
        const double a1 = zcosg * zcosh + zsing * zcosi * zsinh;
        const double a3 = -zsing * zcosh + zcosg * zcosi * zsinh;
        const double a7 = -zcosg * zsinh + zsing * zcosi * zcosh;
        const double a8 = zsing * zsini;
        const double a9 = zsing * zsinh + zcosg * zcosi * zcosh;
        const double a10 = zcosg * zsini;
        const double a2 = d.cosim * a7 + d.sinim * a8;
        const double a4 = d.cosim * a9 + d.sinim * a10;
        const double a5 = -d.sinim * a7 + d.cosim * a8;
        const double a6 = -d.sinim * a9 + d.cosim * a10;

        const double x1 = a1 * d.cosomm + a2 * d.sinomm;
        const double x2 = a3 * d.cosomm + a4 * d.sinomm;
        const double x3 = -a1 * d.sinomm + a2 * d.cosomm;
        const double x4 = -a3 * d.sinomm + a4 * d.cosomm;
        const double x5 = a5 * d.sinomm;
        const double x6 = a6 * d.sinomm;
        const double x7 = a5 * d.cosomm;
        const double x8 = a6 * d.cosomm;

        d.z31 = 12.0 * x1 * x1 - 3.0 * x3 * x3;
        d.z32 = 24.0 * x1 * x2 - 6.0 * x3 * x4;
        d.z33 = 12.0 * x2 * x2 - 3.0 * x4 * x4;
        d.z1 = 3.0 * (a1 * a1 + a2 * a2) + d.z31 * d.emsq;
        d.z2 = 6.0 * (a1 * a3 + a2 * a4) + d.z32 * d.emsq;
        d.z3 = 3.0 * (a3 * a3 + a4 * a4) + d.z33 * d.emsq;
        d.z11 = -6.0 * a1 * a5 + d.emsq * (-24.0 * x1 * x7 - 6.0 * x3 * x5);
        d.z12 = -6.0 * (a1 * a6 + a3 * a5) +
                d.emsq * (-24.0 * (x2 * x7 + x1 * x8) - 6.0 * (x3 * x6 + x4 * x5));
        d.z13 = -6.0 * a3 * a6 + d.emsq * (-24.0 * x2 * x8 - 6.0 * x4 * x6);
        d.z21 = 6.0 * a2 * a5 + d.emsq * (24.0 * x1 * x5 - 6.0 * x3 * x7);
        d.z22 = 6.0 * (a4 * a5 + a2 * a6) +
                d.emsq * (24.0 * (x2 * x5 + x1 * x6) - 6.0 * (x4 * x7 + x3 * x8));
        d.z23 = 6.0 * a4 * a6 + d.emsq * (24.0 * x2 * x6 - 6.0 * x4 * x8);
        // z1 to z3 are finished from their own first values, so these lines must follow the sums
        // above and run once in each turn.
        d.z1 = d.z1 + d.z1 + betasq * d.z31;
        d.z2 = d.z2 + d.z2 + betasq * d.z32;
        d.z3 = d.z3 + d.z3 + betasq * d.z33;
        d.s3 = cc * xnoi;
        d.s2 = -0.5 * d.s3 / d.rtemsq;
        d.s4 = d.s3 * d.rtemsq;
        d.s1 = -15.0 * d.em * d.s4;
        d.s5 = x1 * x3 + x2 * x4;
        d.s6 = x2 * x3 + x1 * x4;
        d.s7 = x2 * x4 - x1 * x3;

        // The Sun's terms must be saved before the next turn writes over them.
        if (lsflg == 1) {
            d.ss1 = d.s1;
            d.ss2 = d.s2;
            d.ss3 = d.s3;
            d.ss4 = d.s4;
            d.ss5 = d.s5;
            d.ss6 = d.s6;
            d.ss7 = d.s7;
            d.sz1 = d.z1;
            d.sz2 = d.z2;
            d.sz3 = d.z3;
            d.sz11 = d.z11;
            d.sz12 = d.z12;
            d.sz13 = d.z13;
            d.sz21 = d.z21;
            d.sz22 = d.z22;
            d.sz23 = d.z23;
            d.sz31 = d.z31;
            d.sz32 = d.z32;
            d.sz33 = d.z33;
            zcosg = zcosgl;
            zsing = zsingl;
            zcosi = zcosil;
            zsini = zsinil;
            // Cosine and sine of the satellite's node less the Moon's node on the equator, by the
            // difference formulas.
            zcosh = zcoshl * d.cnodm + zsinhl * d.snodm;
            zsinh = d.snodm * zcoshl - d.cnodm * zsinhl;
            cc = c1l;
        }
    }

    // Mean anomalies of the Moon and the Sun at the epoch. Their daily rates match the per-minute
    // rates in deep_space_periodic: (0.22997150 - 0.0019443680) / 1440 = 1.58352e-4 for the Moon,
    // and 0.017201977 / 1440 = 1.1946e-5 for the Sun.
    d.zmol = std::fmod(4.7199672 + 0.22997150 * d.day - d.gam, kTwoPi);
    d.zmos = std::fmod(6.2565837 + 0.017201977 * d.day, kTwoPi);

    // Coefficients of the Sun's periodic terms, built from the saved ss and sz values; those with
    // zes carry the eccentricity of the Sun's apparent orbit. The block after it does the same for
    // the Moon from s, z and zel.
    d.se2 = 2.0 * d.ss1 * d.ss6;
    d.se3 = 2.0 * d.ss1 * d.ss7;
    d.si2 = 2.0 * d.ss2 * d.sz12;
    d.si3 = 2.0 * d.ss2 * (d.sz13 - d.sz11);
    d.sl2 = -2.0 * d.ss3 * d.sz2;
    d.sl3 = -2.0 * d.ss3 * (d.sz3 - d.sz1);
    d.sl4 = -2.0 * d.ss3 * (-21.0 - 9.0 * d.emsq) * zes;
    d.sgh2 = 2.0 * d.ss4 * d.sz32;
    d.sgh3 = 2.0 * d.ss4 * (d.sz33 - d.sz31);
    d.sgh4 = -18.0 * d.ss4 * zes;
    d.sh2 = -2.0 * d.ss2 * d.sz22;
    d.sh3 = -2.0 * d.ss2 * (d.sz23 - d.sz21);

    d.ee2 = 2.0 * d.s1 * d.s6;
    d.e3 = 2.0 * d.s1 * d.s7;
    d.xi2 = 2.0 * d.s2 * d.z12;
    d.xi3 = 2.0 * d.s2 * (d.z13 - d.z11);
    d.xl2 = -2.0 * d.s3 * d.z2;
    d.xl3 = -2.0 * d.s3 * (d.z3 - d.z1);
    d.xl4 = -2.0 * d.s3 * (-21.0 - 9.0 * d.emsq) * zel;
    d.xgh2 = 2.0 * d.s4 * d.z32;
    d.xgh3 = 2.0 * d.s4 * (d.z33 - d.z31);
    d.xgh4 = -18.0 * d.s4 * zel;
    d.xh2 = -2.0 * d.s2 * d.z22;
    d.xh3 = -2.0 * d.s2 * (d.z23 - d.z21);
    return d;
}

// The sidereal time at the epoch (radians) in the form the model was fitted with: the IAU
// 1982 expression evaluated on one Julian date.  Part of the model's definition; places on
// the sky use the library's own sidereal time.
double gstime(double jdut1) {
    const double tut1 = (jdut1 - 2451545.0) / 36525.0;
    double temp = -6.2e-6 * tut1 * tut1 * tut1 + 0.093104 * tut1 * tut1 +
                  (876600.0 * 3600 + 8640184.812866) * tut1 + 67310.54841;  // seconds
    // 240 seconds of time make one degree: at JD 2451545.0 the sum is 67310.548 s, which is 280.46
    // degrees.
    temp = std::fmod(temp * (kPi / 180.0) / 240.0, kTwoPi);
    // fmod keeps the sign of its argument, so dates before 2000 can come out negative and are
    // brought into 0 to 2 pi.
    if (temp < 0.0) temp += kTwoPi;
    return temp;
}

} // namespace

// The lunar and solar periodic terms (the report's dpper); with init, only the values at the
// epoch, which are subtracted from every later value.
void Sgp4::deep_space_periodic(double t, bool init, double &ep, double &inclp, double &nodep,
                               double &argpp, double &mp) const {
    constexpr double zns = 1.19459e-5, zes = 0.01675, znl = 1.5835218e-4, zel = 0.05490;

    // t is in minutes from the epoch; zns and znl are the mean motions of the Sun and the Moon in
    // radians per minute.
    double zm = init ? zmos_ : zmos_ + zns * t;
    // The true anomaly to first order in the eccentricity: the mean anomaly plus 2 e sin M.
    double zf = zm + 2.0 * zes * std::sin(zm);
    double sinzf = std::sin(zf);
    // f2 equals -cos(2 zf) / 4 and f3 equals -sin(2 zf) / 4, so these terms repeat twice in each
    // revolution of the disturbing body.
    double f2 = 0.5 * sinzf * sinzf - 0.25;
    double f3 = -0.5 * sinzf * std::cos(zf);
    const double ses = se2_ * f2 + se3_ * f3;
    const double sis = si2_ * f2 + si3_ * f3;
    const double sls = sl2_ * f2 + sl3_ * f3 + sl4_ * sinzf;
    const double sghs = sgh2_ * f2 + sgh3_ * f3 + sgh4_ * sinzf;
    const double shs = sh2_ * f2 + sh3_ * f3;

    // zm, zf, sinzf, f2 and f3 are reused for the Moon, so the Sun's sums above must be complete
    // by now.
    zm = init ? zmol_ : zmol_ + znl * t;
    zf = zm + 2.0 * zel * std::sin(zm);
    sinzf = std::sin(zf);
    f2 = 0.5 * sinzf * sinzf - 0.25;
    f3 = -0.5 * sinzf * std::cos(zf);
    const double sel = ee2_ * f2 + e3_ * f3;
    const double sil = xi2_ * f2 + xi3_ * f3;
    const double sll = xl2_ * f2 + xl3_ * f3 + xl4_ * sinzf;
    const double sghl = xgh2_ * f2 + xgh3_ * f3 + xgh4_ * sinzf;
    const double shll = xh2_ * f2 + xh3_ * f3;

    double pe = ses + sel;
    double pinc = sis + sil;
    double pl = sls + sll;
    double pgh = sghs + sghl;
    double ph = shs + shll;
    // With init the method leaves here and the caller's elements stay as they were.
    if (init) return;

    pe = pe - peo_;
    pinc = pinc - pinco_;
    pl = pl - plo_;
    pgh = pgh - pgho_;
    ph = ph - pho_;
    // The inclination is changed before its sine and cosine are taken, so both forms below work
    // with the perturbed value.
    inclp = inclp + pinc;
    ep = ep + pe;
    const double sinip = std::sin(inclp);
    const double cosip = std::cos(inclp);

    // Above 0.2 rad the node and perigee take the terms directly; below, Lyddane's form,
    // which stays finite at zero inclination.  The perturbed inclination decides.
    if (inclp >= 0.2) {
        // At the 0.2 rad limit the sine is 0.199, and the division enlarges ph about five times.
        // The next line needs ph already divided.
        ph = ph / sinip;
        pgh = pgh - cosip * ph;
        argpp = argpp + pgh;
        nodep = nodep + ph;
        mp = mp + pl;
    } else {
        const double sinop = std::sin(nodep);
        const double cosop = std::cos(nodep);
        // The node is carried as sin i sin(node) and sin i cos(node), which have no division and
        // remain defined when the inclination is zero.
        double alfdp = sinip * sinop;
        double betdp = sinip * cosop;
        const double dalf = ph * cosop + pinc * cosip * sinop;
        const double dbet = -ph * sinop + pinc * cosip * cosop;
        alfdp = alfdp + dalf;
        betdp = betdp + dbet;
        nodep = std::fmod(nodep, kTwoPi);
        // The node is multiplied by cos i in the sum below, so adding a whole turn changes the
        // result; that is why the two modes can differ here and each must keep its own range.
        if (nodep < 0.0 && mode_ == OpsMode::afspc) nodep = nodep + kTwoPi;
        double xls = mp + argpp + cosip * nodep;
        const double dls = pl + pgh - pinc * nodep * sinip;
        xls = xls + dls;
        // The earlier node is kept because atan2 may return the new one a turn away from it.
        const double xnoh = nodep;
        nodep = std::atan2(alfdp, betdp);
        if (nodep < 0.0 && mode_ == OpsMode::afspc) nodep = nodep + kTwoPi;
        // Keeps the node continuous: with 6.2 before and 0.05 from atan2 the gap is 6.15, more
        // than pi, so the new node becomes 6.333.
        if (std::fabs(xnoh - nodep) > kPi) {
            if (nodep < xnoh)
                nodep = nodep + kTwoPi;
            else
                nodep = nodep - kTwoPi;
        }
        mp = mp + pl;
        // The perigee takes what is left of the perturbed sum xls once the new anomaly and node
        // are removed, so it has to be computed last.
        argpp = xls - mp - cosip * nodep;
    }
}

// The secular lunar and solar terms and, for resonant orbits, the integration of the mean
// motion and longitude from the epoch in half-day steps (the report's dspace).
void Sgp4::deep_space_secular(double t, double &em, double &argpm, double &inclm, double &mm,
                              double &nodem, double &nm, Resonance *resume) const {
    constexpr double fasx2 = 0.13130908, fasx4 = 2.8843198, fasx6 = 0.37448087;
    constexpr double g22 = 5.7686396, g32 = 0.95240898, g44 = 1.8014998, g52 = 1.0508330;
    constexpr double g54 = 4.4108898, rptim = 4.37526908801129966e-3;
    // step2 is half the square of the step, 720 x 720 / 2, and therefore serves both directions of
    // time.
    constexpr double stepp = 720.0, stepn = -720.0, step2 = 259200.0;

    // The Earth's rotation angle at t, from its value at the epoch; rptim is the sidereal rate in
    // radians per minute, 1.00274 turns a day.
    const double theta = std::fmod(gsto_ + t * rptim, kTwoPi);
    em = em + dedt_ * t;
    inclm = inclm + didt_ * t;
    argpm = argpm + domdt_ * t;
    nodem = nodem + dnodt_ * t;
    mm = mm + dmdt_ * t;
    // Without a resonance the linear rates are all there is, and nm keeps the value the caller put
    // in it.
    if (irez_ == 0) return;

    // From the epoch, or from a step on the way to t (the steps the loop would take first):
    // a pure function of t either way.
    double atime = 0.0;
    double xni = no_unkozai_;
    double xli = xlamo_;
    const double delt = t > 0.0 ? stepp : stepn;
    // A kept step is used only on the same side of the epoch as t and not beyond it: one at 2880
    // min serves t = 3000 but not t = 2000, which starts again from the epoch. The caller must
    // pair a Resonance with one satellite, since nothing here identifies its owner.
    if (resume && resume->kept &&
        (t > 0.0 ? resume->atime > 0.0 && resume->atime <= t : resume->atime < 0.0 && resume->atime >= t)) {
        atime = resume->atime;
        xni = resume->xni;
        xli = resume->xli;
    }
    double ft = 0.0, xndt = 0.0, xldot = 0.0, xnddt = 0.0;
    for (;;) {
        if (irez_ != 2) {
            // xndt is the rate of the mean motion, xldot that of the resonant longitude, and xnddt
            // the rate of xndt.
            xndt = del1_ * std::sin(xli - fasx2) + del2_ * std::sin(2.0 * (xli - fasx4)) +
                   del3_ * std::sin(3.0 * (xli - fasx6));
            xldot = xni + xfact_;
            xnddt = del1_ * std::cos(xli - fasx2) + 2.0 * del2_ * std::cos(2.0 * (xli - fasx4)) +
                    3.0 * del3_ * std::cos(3.0 * (xli - fasx6));
            // Chain rule: the sum above is the derivative with respect to the longitude, and xldot
            // turns it into one with respect to time.
            xnddt = xnddt * xldot;
        } else {
            // The perigee in the 12-hour terms moves with the integration time atime, not with the
            // final t, so that each step depends only on its own start.
            const double xomi = argpo_ + argpdot_ * atime;
            const double x2omi = xomi + xomi;
            const double x2li = xli + xli;
            xndt = d2201_ * std::sin(x2omi + xli - g22) + d2211_ * std::sin(xli - g22) +
                   d3210_ * std::sin(xomi + xli - g32) + d3222_ * std::sin(-xomi + xli - g32) +
                   d4410_ * std::sin(x2omi + x2li - g44) + d4422_ * std::sin(x2li - g44) +
                   d5220_ * std::sin(xomi + xli - g52) + d5232_ * std::sin(-xomi + xli - g52) +
                   d5421_ * std::sin(xomi + x2li - g54) + d5433_ * std::sin(-xomi + x2li - g54);
            xldot = xni + xfact_;
            // Terms whose angle holds twice the longitude take the factor 2 from differentiation,
            // hence the separate group.
            xnddt = d2201_ * std::cos(x2omi + xli - g22) + d2211_ * std::cos(xli - g22) +
                    d3210_ * std::cos(xomi + xli - g32) + d3222_ * std::cos(-xomi + xli - g32) +
                    d5220_ * std::cos(xomi + xli - g52) + d5232_ * std::cos(-xomi + xli - g52) +
                    2.0 * (d4410_ * std::cos(x2omi + x2li - g44) + d4422_ * std::cos(x2li - g44) +
                           d5421_ * std::cos(xomi + x2li - g54) +
                           d5433_ * std::cos(-xomi + x2li - g54));
            xnddt = xnddt * xldot;
        }
        // The derivatives are evaluated before this test because the remainder needs them too. For
        // t = 2000 the loop steps to 720 and 1440 and leaves ft = 560; for t = -1000 it stops at
        // -720 with ft = -280.
        if (std::fabs(t - atime) < stepp) {
            ft = t - atime;
            break;
        }
        xli = xli + xldot * delt + xndt * step2;
        xni = xni + xndt * delt + xnddt * step2;
        atime = atime + delt;
    }
    // The last whole step is stored, not the state at t, so a resumed run passes through the same
    // steps as one from the epoch. If no step was taken atime is 0, which the test above rejects
    // next time.
    if (resume) *resume = Resonance{atime, xli, xni, true};
    // A second-order Taylor step over the remaining part of a step, for the mean motion and then
    // for the longitude.
    nm = xni + xndt * ft + xnddt * ft * ft * 0.5;
    const double xl = xli + xldot * ft + xndt * ft * ft * 0.5;
    // Undoes the definition of the resonant longitude set in initialise: mean anomaly + 2 node - 2
    // theta for the 12-hour case, mean anomaly + node + perigee - theta for the 24-hour one. nodem
    // and argpm must already hold their secular changes.
    if (irez_ != 1)
        mm = xl - 2.0 * nodem + 2.0 * theta;
    else
        mm = xl - nodem - argpm + theta;
    const double dndt = nm - no_unkozai_;
    nm = no_unkozai_ + dndt;
}

// Starts from a fresh object, so nothing of an earlier element set survives, then turns the
// elements into coefficients that propagate only reads. Angles are in radians, the mean motion in
// radians per minute, and the status returned is that of a trial at the epoch.
int Sgp4::initialise(const MeanElements &el, Gravity gravity, OpsMode mode) {
    *this = Sgp4{};
    const GravityConstants g = constants(gravity);
    radius_ = g.radius;
    xke_ = g.xke;
    vkmpersec_ = radius_ * xke_ / 60.0;  // km/s per Earth radius per minute
    j2_ = g.j2;
    j4_ = g.j4;
    j3oj2_ = g.j3 / g.j2;
    mu_ = g.mu;
    mode_ = mode;

    bstar_ = el.bstar;
    ecco_ = el.ecco;
    argpo_ = el.argpo;
    inclo_ = el.inclo;
    sinio_ = std::sin(inclo_);
    cosio_ = std::cos(inclo_);
    mo_ = el.mo;
    nodeo_ = el.nodeo;
    const double epoch = el.epoch_1949;

    // The drag model's reference height of 78 km, as a distance from the Earth's centre in Earth
    // radii; qzms2t is the fourth power of the layer from there to 120 km.
    const double ss = 78.0 / radius_ + 1.0;
    const double qzms2ttemp = (120.0 - 78.0) / radius_;
    const double qzms2t = qzms2ttemp * qzms2ttemp * qzms2ttemp * qzms2ttemp;

    // initl: the un-Kozai'd mean motion, the semi-major axis and the sidereal time at epoch.
    const double eccsq = ecco_ * ecco_;
    const double omeosq = 1.0 - eccsq;
    const double rteosq = std::sqrt(omeosq);
    const double cosio = std::cos(inclo_);
    const double cosio2 = cosio * cosio;
    // Kepler's third law in Earth radii: 15.5 revolutions a day are 0.06763 radians per minute,
    // which gives 1.065. The correction del is found from this first axis and again from the
    // improved one before the mean motion is corrected.
    const double ak = std::pow(xke_ / el.no_kozai, kX2o3);
    const double d1 = 0.75 * j2_ * (3.0 * cosio2 - 1.0) / (rteosq * omeosq);
    double del = d1 / (ak * ak);
    const double adel = ak * (1.0 - del * del - del * (1.0 / 3.0 + 134.0 * del * del / 81.0));
    del = d1 / (adel * adel);
    no_unkozai_ = el.no_kozai / (1.0 + del);
    const double ao = std::pow(xke_ / no_unkozai_, kX2o3);
    ao_ = ao;
    const double sinio = std::sin(inclo_);
    const double po = ao * omeosq;
    const double con42 = 1.0 - 5.0 * cosio2;
    // This works out to 3 cos^2 i - 1, the form in which propagate recomputes it for deep-space
    // orbits; it is left as a chain of subtractions to keep the rounding.
    con41_ = -con42 - cosio2 - cosio2;
    const double posq = po * po;
    const double rp = ao * (1.0 - ecco_);
    if (mode_ == OpsMode::afspc) {
        const double ts70 = epoch - 7305.0;
        // The small addition counts an epoch that rounding left just short of midnight as
        // belonging to the next day.
        const double ds70 = std::floor(ts70 + 1.0e-8);
        const double tfrac = ts70 - ds70;
        constexpr double c1 = 1.72027916940703639e-2, thgr70 = 1.7321343856509374;
        constexpr double fk5r = 5.07551419432269442e-15;
        // Whole days add only c1, since their full turns drop out, while a fraction of a day has
        // to carry the turn itself as well.
        const double c1p2p = c1 + kTwoPi;
        gsto_ = std::fmod(thgr70 + c1 * ds70 + c1p2p * tfrac + ts70 * ts70 * fk5r, kTwoPi);
        if (gsto_ < 0.0) gsto_ += kTwoPi;
    } else {
        gsto_ = gstime(epoch + 2433281.5);
    }

    if (omeosq >= 0.0 || no_unkozai_ >= 0.0) {
        // A perigee below 220 km selects the short drag model: the higher powers of time are
        // neither prepared here nor used in propagate.
        isimp_ = rp < (220.0 / radius_ + 1.0);
        double sfour = ss;
        double qzms24 = qzms2t;
        const double perige = (rp - 1.0) * radius_;
        // The atmosphere's reference height for perigees below 156 km.
        if (perige < 156.0) {
            // The height follows the perigee down: 120 km gives 42, and anything below 98 km gives
            // 20. At the limits the pieces meet, 156 - 78 = 78 and 98 - 78 = 20.
            sfour = perige - 78.0;
            if (perige < 98.0) sfour = 20.0;
            const double qzms24temp = (120.0 - sfour) / radius_;
            qzms24 = qzms24temp * qzms24temp * qzms24temp * qzms24temp;
            sfour = sfour / radius_ + 1.0;
        }
        const double pinvsq = 1.0 / posq;
        const double tsi = 1.0 / (ao - sfour);
        eta_ = ao * ecco_ * tsi;
        const double etasq = eta_ * eta_;
        const double eeta = ecco_ * eta_;
        // The absolute value keeps the power 3.5 below real if eta_ exceeds 1.
        const double psisq = std::fabs(1.0 - etasq);
        const double coef = qzms24 * std::pow(tsi, 4.0);
        const double coef1 = coef / std::pow(psisq, 3.5);
        const double cc2 = coef1 * no_unkozai_ *
                           (ao * (1.0 + 1.5 * etasq + eeta * (4.0 + etasq)) +
                            0.375 * j2_ * tsi / psisq * con41_ * (8.0 + 3.0 * etasq * (8.0 + etasq)));
        cc1_ = bstar_ * cc2;
        double cc3 = 0.0;
        // cc3 divides by the eccentricity, so for nearly circular orbits it stays at 0; xmcof_
        // below is guarded by the same limit.
        if (ecco_ > 1.0e-4) cc3 = -2.0 * coef * tsi * j3oj2_ * no_unkozai_ * sinio / ecco_;
        x1mth2_ = 1.0 - cosio2;
        // cc4_ and cc5_ drive the change of eccentricity under drag: propagate multiplies both by
        // bstar_, the first with time and the second with the change of sin M since the epoch.
        cc4_ = 2.0 * no_unkozai_ * coef1 * ao * omeosq *
               (eta_ * (2.0 + 0.5 * etasq) + ecco_ * (0.5 + 2.0 * etasq) -
                j2_ * tsi / (ao * psisq) *
                    (-3.0 * con41_ * (1.0 - 2.0 * eeta + etasq * (1.5 - 0.5 * eeta)) +
                     0.75 * x1mth2_ * (2.0 * etasq - eeta * (1.0 + etasq)) * std::cos(2.0 * argpo_)));
        cc5_ = 2.0 * coef1 * ao * omeosq * (1.0 + 2.75 * (etasq + eeta) + eeta * etasq);
        const double cosio4 = cosio2 * cosio2;
        const double temp1 = 1.5 * j2_ * pinvsq * no_unkozai_;
        const double temp2 = 0.5 * temp1 * j2_ * pinvsq;
        const double temp3 = -0.46875 * j4_ * pinvsq * pinvsq * no_unkozai_;
        // Secular rates of the mean anomaly, perigee and node in radians per minute: temp1 brings
        // the first power of J2, temp2 its square and temp3 J4.
        mdot_ = no_unkozai_ + 0.5 * temp1 * rteosq * con41_ +
                0.0625 * temp2 * rteosq * (13.0 - 78.0 * cosio2 + 137.0 * cosio4);
        argpdot_ = -0.5 * temp1 * con42 + 0.0625 * temp2 * (7.0 - 114.0 * cosio2 + 395.0 * cosio4) +
                   temp3 * (3.0 - 36.0 * cosio2 + 49.0 * cosio4);
        const double xhdot1 = -temp1 * cosio;
        nodedot_ = xhdot1 + (0.5 * temp2 * (4.0 - 19.0 * cosio2) + 2.0 * temp3 * (3.0 - 7.0 * cosio2)) *
                                cosio;
        const double xpidot = argpdot_ + nodedot_;
        omgcof_ = bstar_ * cc3 * std::cos(argpo_);
        xmcof_ = 0.0;
        if (ecco_ > 1.0e-4) xmcof_ = -kX2o3 * coef * bstar_ / eeta;
        // The node's drag term grows with the square of time, because the node's rate itself
        // changes as the orbit shrinks.
        nodecf_ = 3.5 * omeosq * xhdot1 * cc1_;
        t2cof_ = 1.5 * cc1_;
        // Division by 1 + cos i kept finite at 180 degrees.
        if (std::fabs(cosio + 1.0) > 1.5e-12)
            xlcof_ = -0.25 * j3oj2_ * sinio * (3.0 + 5.0 * cosio) / (1.0 + cosio);
        else
            xlcof_ = -0.25 * j3oj2_ * sinio * (3.0 + 5.0 * cosio) / kTemp4;
        aycof_ = -0.5 * j3oj2_ * sinio;
        const double delmotemp = 1.0 + eta_ * std::cos(mo_);
        // delmo_ and sinmao_ hold the epoch's values of two drag terms; propagate subtracts them
        // so that the corrections vanish at t = 0.
        delmo_ = delmotemp * delmotemp * delmotemp;
        sinmao_ = std::sin(mo_);
        x7thm1_ = 7.0 * cosio2 - 1.0;

        // Deep space: periods of 225 minutes and more.
        if (2.0 * kPi / no_unkozai_ >= 225.0) {
            // 225 minutes is 6.4 revolutions a day. From here on the lunar and solar terms apply
            // and propagate takes its inclination from the perturbed elements, not from the stored
            // sine and cosine.
            method_deep_ = true;
            // Set whatever the perigee, so deep-space orbits skip the higher drag terms at the end
            // of this method and in propagate.
            isimp_ = true;
            const double tc = 0.0;
            const Dscom d = dscom(epoch, ecco_, argpo_, tc, inclo_, nodeo_, no_unkozai_);
            // Only what deep_space_periodic needs is stored; the rest of d is used up in the rates
            // and resonance terms below.
            e3_ = d.e3;
            ee2_ = d.ee2;
            peo_ = d.peo;
            pgho_ = d.pgho;
            pho_ = d.pho;
            pinco_ = d.pinco;
            plo_ = d.plo;
            se2_ = d.se2;
            se3_ = d.se3;
            sgh2_ = d.sgh2;
            sgh3_ = d.sgh3;
            sgh4_ = d.sgh4;
            sh2_ = d.sh2;
            sh3_ = d.sh3;
            si2_ = d.si2;
            si3_ = d.si3;
            sl2_ = d.sl2;
            sl3_ = d.sl3;
            sl4_ = d.sl4;
            xgh2_ = d.xgh2;
            xgh3_ = d.xgh3;
            xgh4_ = d.xgh4;
            xh2_ = d.xh2;
            xh3_ = d.xh3;
            xi2_ = d.xi2;
            xi3_ = d.xi3;
            xl2_ = d.xl2;
            xl3_ = d.xl3;
            xl4_ = d.xl4;
            zmol_ = d.zmol;
            zmos_ = d.zmos;

            // dsinit: the secular rates and the resonance terms.
            constexpr double q22 = 1.7891679e-6, q31 = 2.1460748e-6, q33 = 2.2123015e-7;
            constexpr double root22 = 1.7891679e-6, root44 = 7.3636953e-9, root54 = 2.1765803e-9;
            constexpr double rptim = 4.37526908801129966e-3, root32 = 3.7393792e-7;
            constexpr double root52 = 1.1428639e-7, znl = 1.5835218e-4, zns = 1.19459e-5;
            const double cosim = d.cosim, sinim = d.sinim, inclm = inclo_;
            double em = d.em, emsq = d.emsq;
            const double nm = d.nm;

            irez_ = 0;
            // Mean motions between these limits are periods from 1200 to 1800 minutes, around one
            // day.
            if (nm < 0.0052359877 && nm > 0.0034906585) irez_ = 1;
            // Periods from about 680 to 761 minutes, and only with an eccentricity of at least
            // 0.5. The two ranges do not overlap, so this line cannot undo the one above.
            if (nm >= 8.26e-3 && nm <= 9.24e-3 && em >= 0.5) irez_ = 2;

            const double ses = d.ss1 * zns * d.ss5;
            const double sis = d.ss2 * zns * (d.sz11 + d.sz13);
            const double sls = -zns * d.ss3 * (d.sz1 + d.sz3 - 14.0 - 6.0 * emsq);
            const double sghs = d.ss4 * zns * (d.sz31 + d.sz33 - 6.0);
            double shs = -zns * d.ss2 * (d.sz21 + d.sz23);
            // Within 3 degrees of the equatorial plane the node terms are dropped, since the
            // division by sin i that follows would blow them up. The Moon's share is treated alike
            // below.
            if (inclm < 5.2359877e-2 || inclm > kPi - 5.2359877e-2) shs = 0.0;
            if (sinim != 0.0) shs = shs / sinim;
            // shs has been divided by sin i by now, which is what the perigee's share of the node
            // motion needs.
            const double sgs = sghs - cosim * shs;

            dedt_ = ses + d.s1 * znl * d.s5;
            didt_ = sis + d.s2 * znl * (d.z11 + d.z13);
            dmdt_ = sls - znl * d.s3 * (d.z1 + d.z3 - 14.0 - 6.0 * emsq);
            const double sghl = d.s4 * znl * (d.z31 + d.z33 - 6.0);
            double shll = -znl * d.s2 * (d.z21 + d.z23);
            if (inclm < 5.2359877e-2 || inclm > kPi - 5.2359877e-2) shll = 0.0;
            domdt_ = sgs + sghl;
            dnodt_ = shs;
            // Guards the division at an inclination of exactly zero; the perigee and node rates
            // then keep only what was set above.
            if (sinim != 0.0) {
                domdt_ = domdt_ - cosim / sinim * shll;
                dnodt_ = dnodt_ + shll / sinim;
            }

            const double theta = std::fmod(gsto_ + tc * rptim, kTwoPi);
            if (irez_ != 0) {
                // The reciprocal of the semi-major axis in Earth radii, so that higher powers
                // shrink for larger orbits.
                const double aonv = std::pow(nm / xke_, kX2o3);
                if (irez_ == 2) {
                    // The 12-hour resonance of eccentric orbits (Molniya).
                    const double cosisq = cosim * cosim;
                    const double emo = em;
                    em = ecco_;
                    const double emsqo = emsq;
                    emsq = eccsq;
                    const double eoc = em * emsq;
                    const double g201 = -0.306 - (em - 0.64) * 0.440;
                    double g211, g310, g322, g410, g422, g520, g533, g521, g532;
                    // The g terms are polynomial fits in the eccentricity, valid piecewise. The
                    // limits differ between groups, 0.65 here, 0.7 further down and 0.715 for
                    // g520, and 0.65 itself belongs to the first branch.
                    if (em <= 0.65) {
                        g211 = 3.616 - 13.2470 * em + 16.2900 * emsq;
                        g310 = -19.302 + 117.3900 * em - 228.4190 * emsq + 156.5910 * eoc;
                        g322 = -18.9068 + 109.7927 * em - 214.6334 * emsq + 146.5816 * eoc;
                        g410 = -41.122 + 242.6940 * em - 471.0940 * emsq + 313.9530 * eoc;
                        g422 = -146.407 + 841.8800 * em - 1629.014 * emsq + 1083.4350 * eoc;
                        g520 = -532.114 + 3017.977 * em - 5740.032 * emsq + 3708.2760 * eoc;
                    } else {
                        g211 = -72.099 + 331.819 * em - 508.738 * emsq + 266.724 * eoc;
                        g310 = -346.844 + 1582.851 * em - 2415.925 * emsq + 1246.113 * eoc;
                        g322 = -342.585 + 1554.908 * em - 2366.899 * emsq + 1215.972 * eoc;
                        g410 = -1052.797 + 4758.686 * em - 7193.992 * emsq + 3651.957 * eoc;
                        g422 = -3581.690 + 16178.110 * em - 24462.770 * emsq + 12422.520 * eoc;
                        if (em > 0.715)
                            g520 = -5149.66 + 29936.92 * em - 54087.36 * emsq + 31324.56 * eoc;
                        else
                            g520 = 1464.74 - 4664.75 * em + 3763.64 * emsq;
                    }
                    if (em < 0.7) {
                        g533 = -919.22770 + 4988.6100 * em - 9064.7700 * emsq + 5542.21 * eoc;
                        g521 = -822.71072 + 4568.6173 * em - 8491.4146 * emsq + 5337.524 * eoc;
                        g532 = -853.66600 + 4690.2500 * em - 8624.7700 * emsq + 5341.4 * eoc;
                    } else {
                        g533 = -37995.780 + 161616.52 * em - 229838.20 * emsq + 109377.94 * eoc;
                        g521 = -51752.104 + 218913.95 * em - 309468.16 * emsq + 146349.42 * eoc;
                        g532 = -40023.880 + 170470.89 * em - 242699.48 * emsq + 115605.82 * eoc;
                    }
                    const double sini2 = sinim * sinim;
                    // The f terms depend on the inclination alone; each d coefficient below is a
                    // product of one f, one g, a strength and a power of 1/a.
                    const double f220 = 0.75 * (1.0 + 2.0 * cosim + cosisq);
                    const double f221 = 1.5 * sini2;
                    const double f321 = 1.875 * sinim * (1.0 - 2.0 * cosim - 3.0 * cosisq);
                    const double f322 = -1.875 * sinim * (1.0 + 2.0 * cosim - 3.0 * cosisq);
                    const double f441 = 35.0 * sini2 * f220;
                    const double f442 = 39.3750 * sini2 * sini2;
                    const double f522 = 9.84375 * sinim *
                                        (sini2 * (1.0 - 2.0 * cosim - 5.0 * cosisq) +
                                         0.33333333 * (-2.0 + 4.0 * cosim + 6.0 * cosisq));
                    const double f523 = sinim * (4.92187512 * sini2 * (-2.0 - 4.0 * cosim + 10.0 * cosisq) +
                                                 6.56250012 * (1.0 + 2.0 * cosim - 3.0 * cosisq));
                    const double f542 = 29.53125 * sinim *
                                        (2.0 - 8.0 * cosim + cosisq * (-12.0 + 8.0 * cosim + 10.0 * cosisq));
                    const double f543 = 29.53125 * sinim *
                                        (-2.0 - 8.0 * cosim + cosisq * (12.0 + 8.0 * cosim - 10.0 * cosisq));
                    const double xno2 = nm * nm;
                    const double ainv2 = aonv * aonv;
                    // temp1 gathers one more factor 1/a before each higher group, starting from
                    // its square, so the groups cannot be reordered.
                    double temp1 = 3.0 * xno2 * ainv2;
                    double temp = temp1 * root22;
                    d2201_ = temp * f220 * g201;
                    d2211_ = temp * f221 * g211;
                    temp1 = temp1 * aonv;
                    temp = temp1 * root32;
                    d3210_ = temp * f321 * g310;
                    d3222_ = temp * f322 * g322;
                    temp1 = temp1 * aonv;
                    temp = 2.0 * temp1 * root44;
                    d4410_ = temp * f441 * g410;
                    d4422_ = temp * f442 * g422;
                    temp1 = temp1 * aonv;
                    temp = temp1 * root52;
                    d5220_ = temp * f522 * g520;
                    d5232_ = temp * f523 * g532;
                    temp = 2.0 * temp1 * root54;
                    d5421_ = temp * f542 * g521;
                    d5433_ = temp * f543 * g533;
                    xlamo_ = std::fmod(mo_ + nodeo_ + nodeo_ - theta - theta, kTwoPi);
                    // The resonant longitude's rate with the mean motion taken out, because
                    // deep_space_secular adds the current mean motion xni back at each step.
                    xfact_ = mdot_ + dmdt_ + 2.0 * (nodedot_ + dnodt_ - rptim) - no_unkozai_;
                    em = emo;
                    emsq = emsqo;
                }
                if (irez_ == 1) {
                    // The 24-hour resonance (geosynchronous orbits).
                    const double g200 = 1.0 + emsq * (-2.5 + 0.8125 * emsq);
                    const double g310 = 1.0 + 2.0 * emsq;
                    const double g300 = 1.0 + emsq * (-6.0 + 6.60937 * emsq);
                    const double f220 = 0.75 * (1.0 + cosim) * (1.0 + cosim);
                    const double f311 = 0.9375 * sinim * sinim * (1.0 + 3.0 * cosim) - 0.75 * (1.0 + cosim);
                    double f330 = 1.0 + cosim;
                    f330 = 1.875 * f330 * f330 * f330;
                    // del1_ first holds the factor common to all three terms, so del2_ and del3_
                    // must be formed before del1_ receives its own value.
                    del1_ = 3.0 * nm * nm * aonv * aonv;
                    del2_ = 2.0 * del1_ * f220 * g200 * q22;
                    del3_ = 3.0 * del1_ * f330 * g300 * q33 * aonv;
                    del1_ = del1_ * f311 * g310 * q31 * aonv;
                    xlamo_ = std::fmod(mo_ + nodeo_ + argpo_ - theta, kTwoPi);
                    // The same construction for the 24-hour longitude: xpidot joins the perigee's
                    // and the node's rates, and one turn of the Earth is taken off instead of two.
                    xfact_ = mdot_ + xpidot - rptim + dmdt_ + domdt_ + dnodt_ - no_unkozai_;
                }
            }
        }

        if (!isimp_) {
            const double cc1sq = cc1_ * cc1_;
            // Coefficients for the second to fifth powers of time in the drag series, each built
            // from the ones before. d2_, d3_ and d4_ act on the semi-major axis, t3cof_ to t5cof_
            // on the mean longitude.
            d2_ = 4.0 * ao * tsi * cc1sq;
            const double temp = d2_ * tsi * cc1_ / 3.0;
            d3_ = (17.0 * ao + sfour) * temp;
            d4_ = 0.5 * temp * ao * tsi * (221.0 * ao + 31.0 * sfour) * cc1_;
            t3cof_ = d2_ + 2.0 * cc1sq;
            t4cof_ = 0.25 * (3.0 * d3_ + cc1_ * (12.0 * d2_ + 10.0 * cc1sq));
            t5cof_ = 0.2 * (3.0 * d4_ + 12.0 * cc1_ * d3_ + 6.0 * d2_ * d2_ +
                            15.0 * cc1sq * (2.0 * d2_ + cc1sq));
        }
    }

    // A trial at the epoch reports elements that the model cannot use at once; its state is thrown
    // away.
    State at_epoch;
    return propagate(0.0, at_epoch);
}

// Takes t in minutes from the epoch, negative before it, and changes nothing in the object, only
// out and resume. On an error status out is left unwritten, except that kSgp4Decayed comes with a
// full state.
int Sgp4::propagate(double t, State &out, Resonance *resume) const {
    const double vkmpersec = vkmpersec_;

    // Secular gravity and drag.
    const double xmdf = mo_ + mdot_ * t;
    const double argpdf = argpo_ + argpdot_ * t;
    const double nodedf = nodeo_ + nodedot_ * t;
    double argpm = argpdf;
    double mm = xmdf;
    const double t2 = t * t;
    double nodem = nodedf + nodecf_ * t2;
    // Drag acts through three quantities: tempa scales the semi-major axis as its square, tempe is
    // taken from the eccentricity and templ advances the mean longitude.
    double tempa = 1.0 - cc1_ * t;
    double tempe = bstar_ * cc4_ * t;
    double templ = t2cof_ * t2;

    if (!isimp_) {
        const double delomg = omgcof_ * t;
        const double delmtemp = 1.0 + eta_ * std::cos(xmdf);
        const double delm = xmcof_ * (delmtemp * delmtemp * delmtemp - delmo_);
        const double temp = delomg + delm;
        // The same amount goes onto the anomaly and off the perigee, so their sum is unchanged.
        // The sine below needs the corrected mm.
        mm = xmdf + temp;
        argpm = argpdf - temp;
        const double t3 = t2 * t;
        const double t4 = t3 * t;
        tempa = tempa - d2_ * t2 - d3_ * t3 - d4_ * t4;
        tempe = tempe + bstar_ * cc5_ * (std::sin(mm) - sinmao_);
        templ = templ + t3cof_ * t3 + t4 * (t4cof_ + t * t5cof_);
    }

    double nm = no_unkozai_;
    double em = ecco_;
    double inclm = inclo_;
    // Must precede the checks, since it can replace nm and change em, and before the periodic
    // terms, which build on the secular elements.
    if (method_deep_) deep_space_secular(t, em, argpm, inclm, mm, nodem, nm, resume);

    // Each check is written so that a NaN (elements far out of their range) fails it too.
    if (!(nm > 0.0)) return kSgp4MeanMotion;
    // Near the Earth the mean motion is the epoch's, and so is (xke / n)^(2/3).
    const double am = (method_deep_ ? std::pow(xke_ / nm, kX2o3) : ao_) * tempa * tempa;
    // The mean motion is recomputed from the axis after drag; (xke / n)^(2/3) turned round gives n
    // = xke / a^1.5.
    nm = xke_ / (am * std::sqrt(am));
    em = em - tempe;
    // A slightly negative eccentricity, down to -0.001, is accepted as the effect of drag on a
    // nearly circular orbit and raised to 1e-6 by the next line.
    if (!(em < 1.0 && em >= -0.001)) return kSgp4MeanEccentricity;
    if (em < 1.0e-6) em = 1.0e-6;
    mm = mm + no_unkozai_ * templ;
    // The sum is formed before the angles are reduced, and the mean anomaly is then recovered from
    // it, so all four stay consistent to whole turns.
    double xlm = mm + argpm + nodem;
    nodem = mod_two_pi(nodem);
    argpm = mod_two_pi(argpm);
    xlm = mod_two_pi(xlm);
    mm = mod_two_pi(xlm - argpm - nodem);

    // Lunar and solar periodics.
    // Near the Earth the inclination is the epoch's: its sine and cosine are kept.
    const double sinim = method_deep_ ? std::sin(inclm) : sinio_;
    const double cosim = method_deep_ ? std::cos(inclm) : cosio_;
    double ep = em;
    double xincp = inclm;
    double argpp = argpm;
    double nodep = nodem;
    double mp = mm;
    double sinip = sinim;
    double cosip = cosim;
    double aycof = aycof_, xlcof = xlcof_;
    if (method_deep_) {
        deep_space_periodic(t, false, ep, xincp, nodep, argpp, mp);
        // A negative inclination describes the same plane with the opposite node: -0.01 becomes
        // 0.01, with the node turned by pi and the perigee turned back by pi.
        if (xincp < 0.0) {
            xincp = -xincp;
            nodep = nodep + kPi;
            argpp = argpp - kPi;
        }
        if (!(ep >= 0.0 && ep <= 1.0)) return kSgp4PerturbedEccentricity;
        sinip = std::sin(xincp);
        cosip = std::cos(xincp);
        // The two long-period coefficients depend on the inclination, which the lunar and solar
        // terms have just changed, so the values stored at set-up no longer fit.
        aycof = -0.5 * j3oj2_ * sinip;
        if (std::fabs(cosip + 1.0) > 1.5e-12)
            xlcof = -0.25 * j3oj2_ * sinip * (3.0 + 5.0 * cosip) / (1.0 + cosip);
        else
            xlcof = -0.25 * j3oj2_ * sinip * (3.0 + 5.0 * cosip) / kTemp4;
    }

    // Long-period periodics.
    const double axnl = ep * std::cos(argpp);
    // The eccentricity is carried as e cos(perigee) and e sin(perigee), which stay well defined
    // for a circular orbit; the odd zonal term J3 enters through aycof and xlcof.
    double temp = 1.0 / (am * (1.0 - ep * ep));
    const double aynl = ep * std::sin(argpp) + temp * aycof;
    const double xl = mp + argpp + nodep + temp * xlcof * axnl;

    // Kepler's equation in the Lyddane variables, Newton's steps bounded to 0.95.
    const double u = mod_two_pi(xl - nodep);
    // The unknown is the eccentric anomaly plus the argument of perigee, and u, the same sum with
    // the mean anomaly, is its first guess.
    double eo1 = u;
    // Only makes the loop start; the first turn replaces it before it is used.
    double tem5 = 9999.9;
    // After the first step the sine and cosine are carried by the step (turned).
    double sineo1 = std::sin(eo1), coseo1 = std::cos(eo1);
    for (int ktr = 1; std::fabs(tem5) >= 1.0e-12 && ktr <= 10; ++ktr) {
        // tem5 must still be the step actually applied to eo1, after bounding, as it is the angle
        // by which the sine and cosine are turned.
        if (ktr > 1) turned(eo1, tem5, sineo1, coseo1);
        tem5 = 1.0 - coseo1 * axnl - sineo1 * aynl;
        // The residual of Kepler's equation over its derivative. Bounding the step stops a small
        // derivative at high eccentricity from throwing the solution far away.
        tem5 = (u - aynl * coseo1 + axnl * sineo1 - eo1) / tem5;
        if (std::fabs(tem5) >= 0.95) tem5 = tem5 > 0.0 ? 0.95 : -0.95;
        eo1 = eo1 + tem5;
    }

    // Short-period periodics.
    const double ecose = axnl * coseo1 + aynl * sineo1;
    // sineo1 and coseo1 belong to the angle before the last step, which after convergence is
    // shorter than 1e-12.
    const double esine = axnl * sineo1 - aynl * coseo1;
    const double el2 = axnl * axnl + aynl * aynl;
    const double pl = am * (1.0 - el2);
    // A semi-latus rectum below zero means a combined eccentricity above 1; leaving here also
    // keeps the square roots below real.
    if (!(pl >= 0.0)) return kSgp4SemiLatusRectum;
    const double rl = am * (1.0 - ecose);
    const double rdotl = std::sqrt(am) * esine / rl;
    const double rvdotl = std::sqrt(pl) / rl;
    const double betal = std::sqrt(1.0 - el2);
    temp = esine / (1.0 + betal);
    // Sine and cosine of the argument of latitude, obtained from the eccentric anomaly without
    // computing the true anomaly as an angle.
    const double sinu = am / rl * (sineo1 - aynl - axnl * temp);
    const double cosu = am / rl * (coseo1 - axnl + aynl * temp);
    const double sin2u = (cosu + cosu) * sinu;
    const double cos2u = 1.0 - 2.0 * sinu * sinu;
    temp = 1.0 / pl;
    const double temp1 = 0.5 * j2_ * temp;
    const double temp2 = temp1 * temp;

    // Near the Earth the inclination factors are the epoch's; deep-space orbits need them from the
    // perturbed inclination of this instant.
    double con41 = con41_, x1mth2 = x1mth2_, x7thm1 = x7thm1_;
    if (method_deep_) {
        const double cosisq = cosip * cosip;
        con41 = 3.0 * cosisq - 1.0;
        x1mth2 = 1.0 - cosisq;
        x7thm1 = 7.0 * cosisq - 1.0;
    }
    // The radius in Earth radii with its short-period J2 terms; the same terms correct latitude
    // argument, node, inclination and the two velocity components.
    const double mrt = rl * (1.0 - 1.5 * temp2 * betal * con41) + 0.5 * temp1 * x1mth2 * cos2u;
    const double dsu = -0.25 * temp2 * x7thm1 * sin2u;
    const double xnode = nodep + 1.5 * temp2 * cosip * sin2u;
    const double dinc = 1.5 * temp2 * cosip * sinip * cos2u;
    const double mvt = rdotl - nm * temp1 * x1mth2 * sin2u / xke_;
    const double rvdot = rvdotl + nm * temp1 * (x1mth2 * cos2u + 1.5 * con41) / xke_;

    // Orientation vectors, then position and velocity.
    // The argument of latitude and the inclination as their short-period corrections turn
    // those of the long-period elements: (sinu, cosu) is a unit vector to the rounding,
    // scaled to one here.
    const double norm = 1.0 / std::sqrt(sinu * sinu + cosu * cosu);
    double sinsu = sinu * norm, cossu = cosu * norm;
    if (std::fabs(dsu) <= kSmallAngle) {
        turned_by(dsu, sinsu, cossu);
    } else {
        // Only for corrections above 0.0625 rad, beyond the range of the series, is the angle
        // itself formed.
        const double su = std::atan2(sinu, cosu) + dsu;
        sinsu = std::sin(su);
        cossu = std::cos(su);
    }
    const double snod = std::sin(xnode);
    const double cnod = std::cos(xnode);
    double sini = sinip, cosi = cosip;
    // sini and cosi enter as those of the uncorrected inclination, and the first argument is the
    // corrected one, as turned requires.
    turned(xincp + dinc, dinc, sini, cosi);
    const double xmx = -snod * cosi;
    const double xmy = cnod * cosi;
    // u is the unit vector towards the satellite and v the one at right angles to it in the
    // orbital plane, in the direction of motion.
    const double ux = xmx * sinsu + cnod * cossu;
    const double uy = xmy * sinsu + snod * cossu;
    const double uz = sini * sinsu;
    const double vx = xmx * cossu - cnod * sinsu;
    const double vy = xmy * cossu - snod * sinsu;
    const double vz = sini * cossu;

    // Scaled here from Earth radii to km and from Earth radii per minute to km/s.
    out.r = {mrt * ux * radius_, mrt * uy * radius_, mrt * uz * radius_};
    out.v = {(mvt * ux + rvdot * vx) * vkmpersec, (mvt * uy + rvdot * vy) * vkmpersec,
             (mvt * uz + rvdot * vz) * vkmpersec};
    // Decay is judged last, by a radius below one Earth radius, so the caller still receives the
    // state.
    return mrt < 1.0 ? kSgp4Decayed : kSgp4Ok;
}

} // namespace telva::satellite
