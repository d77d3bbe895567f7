// The chain's transcendental functions as branch-free inline arithmetic: sin, cos, sincos and
// atan2 over the whole double domain, each within one ulp of the exact value, with the C
// library's special values (NaN, infinities, signed zeros, subnormals, atan2's quadrants).
//
// Every operation is an IEEE addition, product or quotient of doubles, every choice a select
// with both sides computed, and the one table read is indexed by the argument's exponent.  A
// loop over these functions under `#pragma omp simd` therefore runs several arguments to an
// instruction, and each lane gives the bits of the scalar call on any vector width, provided
// that the translation unit keeps every rounding:
//   - compile with -ffp-contract=off (a fused multiply-add would skip a rounding; the
//     exact-product steps below rely on each product being rounded on its own), and
//   - never with -ffast-math or -fassociative-math (the rounding tricks below are not
//     algebraic identities).
// GCC vectorises the loops only with -fno-trapping-math as well (otherwise it may not compute
// both sides of a select); that option changes no value.
//
// Methods (published; the code is written here):
//   - Reduction of sin/cos arguments: Cody and Waite, "Software Manual for the Elementary
//     Functions" (1980), with pi/2 split into 33-bit pieces so that n * piece is exact, for
//     |x| < 2^20; Payne and Hanek, "Radian reduction for trigonometric functions", SIGNUM
//     Newsletter 18 (1983), with the bits of 2/pi taken per exponent so that the products
//     that are multiples of 4 are never formed, above.
//   - Exact sums and products: Knuth's two-sum, Dekker's fast two-sum and Veltkamp's split
//     with Dekker's product, T. J. Dekker, "A floating-point technique for extending the
//     available precision", Numer. Math. 18 (1971).
//   - Polynomials: the minimax kernels of Sun Microsystems' freely distributable libm
//     (fdlibm 5.3, 1993) for sin and cos on [-pi/4, pi/4] and for atan on [-7/16, 7/16],
//     the cos kernel in the form with the rounding of 1 - x^2/2 carried (FreeBSD libm), and
//     fdlibm's reduction of atan by atan(t) = atan(c) + atan((t - c) / (1 + c t)).
#ifndef TELVA_NUMERIC_KERNEL_HPP
#define TELVA_NUMERIC_KERNEL_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

// Every function is forced inline: a call left in a loop would keep it from vectorising.
#define TELVA_NUMERIC_INLINE inline __attribute__((always_inline))

namespace telva::numeric {

namespace detail {

TELVA_NUMERIC_INLINE double from_bits(std::uint64_t u) {
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}
TELVA_NUMERIC_INLINE std::uint64_t to_bits(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}
TELVA_NUMERIC_INLINE double abs(double x) { return from_bits(to_bits(x) & 0x7fffffffffffffffULL); }
TELVA_NUMERIC_INLINE double copy_sign(double magnitude, double sign) {
    return from_bits((to_bits(magnitude) & 0x7fffffffffffffffULL) |
                     (to_bits(sign) & 0x8000000000000000ULL));
}
TELVA_NUMERIC_INLINE bool sign_bit(double x) { return (to_bits(x) >> 63) != 0; }
// Where mask is all ones a, where it is zero b: straight-line integer code, so that the
// compiler does not move the work of the unchosen side under a branch (which would keep a
// loop with a table read from vectorising).
TELVA_NUMERIC_INLINE double blend(std::uint64_t mask, double a, double b) {
    return from_bits((to_bits(a) & mask) | (to_bits(b) & ~mask));
}
// x with its sign flipped where sign has its sign bit set.
TELVA_NUMERIC_INLINE double flip_sign(double x, double sign) {
    return from_bits(to_bits(x) ^ (to_bits(sign) & 0x8000000000000000ULL));
}

// The nearest integer (ties to even) of |v| < 2^51: the sum rounds away the fraction.
TELVA_NUMERIC_INLINE double round_int(double v) {
    constexpr double kShift = 0x1.8p52;
    return (v + kShift) - kShift;
}

// s + e = a + b exactly (Knuth).
TELVA_NUMERIC_INLINE void two_sum(double a, double b, double &s, double &e) {
    s = a + b;
    const double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}
// s + e = a + b exactly, for |a| >= |b| or a = 0 (Dekker).
TELVA_NUMERIC_INLINE void fast_two_sum(double a, double b, double &s, double &e) {
    s = a + b;
    e = b - (s - a);
}
// p + e = a * b exactly, for products whose partial products neither overflow nor
// underflow (Veltkamp's split, Dekker's product).
TELVA_NUMERIC_INLINE void two_prod(double a, double b, double &p, double &e) {
    constexpr double kSplit = 134217729.0;  // 2^27 + 1
    p = a * b;
    const double ta = kSplit * a, tb = kSplit * b;
    const double ah = ta - (ta - a), bh = tb - (tb - b);
    const double al = a - ah, bl = b - bh;
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// pi/2 = kPio2_1 + kPio2_2 + kPio2_3 + kPio2_4 (33, 33, 33 and 53 bits; 152 bits in all).
constexpr double kPio2_1 = 0x1.921fb544p+0;
constexpr double kPio2_2 = 0x1.0b4611a6p-34;
constexpr double kPio2_3 = 0x1.3198a2ep-69;
constexpr double kPio2_4 = 0x1.b839a252049c1p-104;
// pi/2, pi and atan(1/2) as nearest double plus the nearest double of the remainder.
constexpr double kPio2Hi = 0x1.921fb54442d18p+0, kPio2Lo = 0x1.1a62633145c07p-54;
constexpr double kPiHi = 0x1.921fb54442d18p+1, kPiLo = 0x1.1a62633145c07p-53;
constexpr double kPio4Hi = 0x1.921fb54442d18p-1, kPio4Lo = 0x1.1a62633145c07p-55;
constexpr double kAtanHalfHi = 0x1.dac670561bb4fp-2, kAtanHalfLo = 0x1.a2b7f222f65e2p-56;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// The first 1216 bits of 2/pi, 32 to a word, most significant first.
constexpr std::uint32_t kTwoOverPiBits[38] = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041, 0xfe5163ab,
    0xdebbc561, 0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c, 0xfe1deb1c, 0xb129a73e,
    0xe88235f5, 0x2ebb4484, 0xe99c7026, 0xb45f7e41, 0x3991d639, 0x835339f4, 0x9c845f8b,
    0xbdf9283b, 0x1ff897ff, 0xde05980f, 0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7,
    0x4f463f66, 0x9e5fea2d, 0x7527bac7, 0xebe5f17b, 0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1,
    0x1f8d5d08, 0x56033046, 0xfc7b6bab};

// The large reduction's table.  For |x| in [2^e, 2^(e+1)), x = M 2^(e-52) with M an integer,
// and x (2/pi) = M A_e (mod 4) where A_e = 2^(e-52) (2/pi) mod 4, the bits of 2/pi that do
// not make a multiple of 4.  Row e - kLargeExponent holds A_e in eight pieces of 26 bits
// (piece j is C 2^(-24-26j) with the integer C < 2^26), so that each piece times a 27-bit
// half of M is exact.
constexpr int kLargeExponent = 20;
constexpr int kLargeRows = 1024;  // exponents 20 to 1023, then unused rows of zeros
constexpr int kPieces = 8;
struct LargeTable {
    double piece[kLargeRows * kPieces];
};
constexpr int two_over_pi_bit(int i) {  // bit of weight 2^-i, i >= 1
    return (i < 1 || i > 32 * 38)
               ? 0
               : static_cast<int>((kTwoOverPiBits[(i - 1) / 32] >> (31 - (i - 1) % 32)) & 1U);
}
constexpr LargeTable make_large_table() {
    LargeTable t{};
    double scale[kPieces] = {};
    double s = 1.0;
    for (int k = 0; k < 24; ++k) s *= 0.5;
    for (int j = 0; j < kPieces; ++j) {
        scale[j] = s;
        for (int k = 0; k < 26; ++k) s *= 0.5;
    }
    for (int row = 0; row < 1024 - kLargeExponent; ++row) {
        const int e = row + kLargeExponent;
        for (int j = 0; j < kPieces; ++j) {
            std::uint64_t c = 0;
            for (int i = e - 53 + 26 * j; i <= e - 28 + 26 * j; ++i)
                c = (c << 1) | static_cast<std::uint64_t>(two_over_pi_bit(i));
            t.piece[row * kPieces + j] = static_cast<double>(c) * scale[j];
        }
    }
    return t;
}
inline constexpr LargeTable kLargeTable = make_large_table();

// |x| < 2^20 (or anything, to be discarded by a select): x = n pi/2 + rh + rl.
TELVA_NUMERIC_INLINE void reduce_medium(double x, double &n, double &rh, double &rl) {
    n = round_int(x * kTwoOverPi);
    const double a1 = x - n * kPio2_1;
    double s, e, e2;
    two_sum(a1, -(n * kPio2_2), s, e);
    two_sum(s, -(n * kPio2_3), s, e2);
    e = (e + e2) - n * kPio2_4;
    fast_two_sum(s, e, rh, rl);
}

// ax = |x| >= 2^20, finite (or anything, to be discarded by a select):
// ax = n pi/2 + rh + rl with |rh + rl| <= pi/4.
TELVA_NUMERIC_INLINE void reduce_large(double ax, double &n, double &rh, double &rl) {
    // The row is the exponent's, wrapped into the table: arguments outside [2^20, max] (whose
    // results are discarded) read some row, so that neither the read nor the scale below
    // needs a select.
    const std::uint64_t biased = to_bits(ax) >> 52;  // e + 1023
    const std::uint64_t k = ((biased - (1023 + kLargeExponent)) & (kLargeRows - 1)) * kPieces;
    // M = x 2^(52-e), an integer in [2^52, 2^53).
    const double m = ax * from_bits((2098 - biased) << 52);
    const double mh = (m + 0x1.8p79) - 0x1.8p79;  // M rounded to a multiple of 2^27
    const double ml = m - mh;                     // |ml| <= 2^26
    const double *a = kLargeTable.piece;
    // mh a[k] (the row's first piece) is a multiple of 8 and never formed.  The terms fall by 2^26 per step; the
    // first four carry the integer part and are reduced exactly, the rest are summed.
    const double t1 = ml * a[k], t2 = mh * a[k + 1], t3 = ml * a[k + 1], t4 = mh * a[k + 2];
    const double t5 = ml * a[k + 2], t6 = mh * a[k + 3], t7 = ml * a[k + 3], t8 = mh * a[k + 4];
    const double t9 = ml * a[k + 4], t10 = mh * a[k + 5], t11 = ml * a[k + 5], t12 = mh * a[k + 6];
    const double t13 = ml * a[k + 6], t14 = mh * a[k + 7], t15 = ml * a[k + 7];
    const double n1 = round_int(t1), n2 = round_int(t2);
    double h = ((t1 - n1) + (t2 - n2)) + t3;  // exact: a multiple of 2^-50 below 5
    const double n3 = round_int(h);
    h -= n3;
    const double n4 = round_int(t4);
    h += t4 - n4;  // exact: a multiple of 2^-50 below 1
    const double n5 = round_int(h);
    h -= n5;
    double s, e, e1, e2, e3;
    two_sum(t6, t5, s, e);
    two_sum(s, t8, s, e1);
    two_sum(s, t7, s, e2);
    e = (e + e1 + e2) + ((((((t15 + t14) + t13) + t12) + t11) + t10) + t9);
    double f;
    two_sum(h, s, f, e3);
    e += e3;
    const double n6 = round_int(f);
    f -= n6;
    double fh, fl;
    two_sum(f, e, fh, fl);
    n = ((((n1 + n2) + n3) + n4) + n5) + n6;
    // (fh + fl) pi/2
    double p, pe;
    two_prod(fh, kPio2Hi, p, pe);
    const double lo = pe + (fh * kPio2Lo + fl * kPio2Hi);
    fast_two_sum(p, lo, rh, rl);
}

// sin and cos of rh + rl, |rh + rl| <= pi/4 (a little more is fine), |rl| <= ulp(rh)/2.
TELVA_NUMERIC_INLINE double sin_kernel(double x, double y) {
    constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                     S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                     S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
    const double z = x * x;
    const double v = z * x;
    const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}
TELVA_NUMERIC_INLINE double cos_kernel(double x, double y) {
    constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                     C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                     C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
    const double z = x * x;
    const double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    const double hz = 0.5 * z;
    const double w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + (z * r - x * y));
}

} // namespace detail

namespace detail {

// sin x and cos x from x = n pi/2 + rh + rl.
TELVA_NUMERIC_INLINE void sincos_reduced(double x, double n, double rh, double rl, double &s,
                                         double &c) {
    const double ax = abs(x);
    const double ks = sin_kernel(rh, rl);
    const double kc = cos_kernel(rh, rl);
    // n mod 4 as -2, -1, 0, 1 or 2 (|n| < 2^31).
    const double q = n - 4.0 * round_int(n * 0.25);
    const bool odd = q == 1.0 || q == -1.0;
    const double sv = odd ? kc : ks;
    const double cv = odd ? ks : kc;
    const bool sin_negative = q == -1.0 || q == 2.0 || q == -2.0;
    const bool cos_negative = q == 1.0 || q == 2.0 || q == -2.0;
    double sr = sin_negative ? -sv : sv;
    double cr = cos_negative ? -cv : cv;
    // Below 2^-27, sin x rounds to x and cos x to 1 (and the zeros keep their signs).
    const bool tiny = ax < 0x1p-27;
    sr = tiny ? x : sr;
    cr = tiny ? 1.0 : cr;
    // Infinities and NaN give NaN.
    const bool finite = ax <= 0x1.fffffffffffffp1023;
    s = finite ? sr : x - x;
    c = finite ? cr : x - x;
}

} // namespace detail

// sin x and cos x (radians), each within one ulp.
TELVA_NUMERIC_INLINE void sincos(double x, double &s, double &c) {
    using namespace detail;
    const double ax = abs(x);
    double n1, rh1, rl1, n2, rh2, rl2;
    reduce_medium(x, n1, rh1, rl1);
    reduce_large(ax, n2, rh2, rl2);
    // All ones from 2^20 (and for NaN, which gives NaN below in any case), else zero.
    const std::uint64_t large = (to_bits(ax - 0x1p20) >> 63) - 1;
    sincos_reduced(x, blend(large, flip_sign(n2, x), n1), blend(large, flip_sign(rh2, x), rh1),
                   blend(large, flip_sign(rl2, x), rl1), s, c);
}

// sincos for |x| < 2^20, infinities and NaN, with sincos's bits, at a third of its cost;
// larger arguments must go to sincos.
TELVA_NUMERIC_INLINE void sincos_moderate(double x, double &s, double &c) {
    using namespace detail;
    double n, rh, rl;
    reduce_medium(x, n, rh, rl);
    sincos_reduced(x, n, rh, rl, s, c);
}

// sincos of one argument outside a loop: sincos_moderate where it suffices (the same bits).
TELVA_NUMERIC_INLINE void sincos_one(double x, double &s, double &c) {
    if (detail::abs(x) < 0x1p20) {
        sincos_moderate(x, s, c);
    } else {
        sincos(x, s, c);
    }
}

// sincos of x[0 .. count-1]: the bits of sincos, without the large reduction when no
// argument needs it.
TELVA_NUMERIC_INLINE void sincos_block(const double *x, double *s, double *c, std::size_t count) {
    // The largest |x| (NaN drops out, and sincos_moderate gives it sincos's NaN).
    double largest = 0.0;
#pragma omp simd reduction(max : largest)
    for (std::size_t i = 0; i < count; ++i) {
        const double a = detail::abs(x[i]);
        largest = a > largest ? a : largest;
    }
    if (largest >= 0x1p20) {
#pragma omp simd
        for (std::size_t i = 0; i < count; ++i) sincos(x[i], s[i], c[i]);
    } else {
#pragma omp simd
        for (std::size_t i = 0; i < count; ++i) sincos_moderate(x[i], s[i], c[i]);
    }
}

TELVA_NUMERIC_INLINE double sin(double x) {
    double s, c;
    sincos(x, s, c);
    return s;
}

TELVA_NUMERIC_INLINE double cos(double x) {
    double s, c;
    sincos(x, s, c);
    return c;
}

// The angle of (x, y) in (-pi, pi] with the C library's quadrants and special values,
// within one ulp.
TELVA_NUMERIC_INLINE double atan2(double y, double x) {
    using namespace detail;
    constexpr double kMax = 0x1.fffffffffffffp1023;
    // Two infinities are taken as 1 and 1 (t = 1), a zero over anything but NaN as 0/1:
    // finite operands from here on.
    const bool both_inf = abs(x) > kMax && abs(y) > kMax;
    const double ax = both_inf ? 1.0 : abs(x), ay = both_inf ? 1.0 : abs(y);
    const bool swap = ay > ax;  // the angle from the y axis: atan(|x| / |y|)
    const double num = swap ? ax : ay;
    const double den = num == 0.0 ? 1.0 : (swap ? ay : ax);
    // t = num / den in [0, 1] as th + tl.
    const double th = num / den;
    // The remainder of the quotient, with both scaled by a power of 2 that brings den near
    // 1 so that the exact product has room.
    const double den_c = den > 0x1p1000 ? 0x1p1000 : den;  // 2^(1023-e) then stays normal
    const double scale =
        from_bits(0x7fe0000000000000ULL - (to_bits(den_c) & 0x7ff0000000000000ULL));
    const double ns = num * scale, ds = den * scale;
    double p, pe;
    two_prod(th, ds, p, pe);
    double tl = ((ns - p) - pe) / ds;
    tl = th >= 0x1p-800 ? tl : 0.0;  // below, tl is far under half an ulp of t
    // atan t = atan c + atan u, u = (t - c) / (1 + c t) = (a t - b) / (a + b t) as uh + ul.
    const bool mid = th >= 0.4375;
    const bool high = th >= 0.6875;
    const double a = (mid && !high) ? 2.0 : 1.0;
    const double b = mid ? 1.0 : 0.0;
    const double c_hi = high ? kPio4Hi : mid ? kAtanHalfHi : 0.0;
    const double c_lo = high ? kPio4Lo : mid ? kAtanHalfLo : 0.0;
    const double top = a * th - b;  // exact
    double dh, dl;
    two_sum(a, b * th, dh, dl);
    const double uh = top / dh;
    double q, qe;
    two_prod(uh, dh, q, qe);
    const double rem = (top - q) - qe;
    const double ul = ((rem - uh * dl) + ((a * a + b * b) / dh) * tl) / dh;
    constexpr double T0 = 3.33333333333329318027e-01, T1 = -1.99999999998764832476e-01,
                     T2 = 1.42857142725034663711e-01, T3 = -1.11111104054623557880e-01,
                     T4 = 9.09088713343650656196e-02, T5 = -7.69187620504482999495e-02,
                     T6 = 6.66107313738753120669e-02, T7 = -5.83357013379057348645e-02,
                     T8 = 4.97687799461593236017e-02, T9 = -3.65315727442169155270e-02,
                     T10 = 1.62858201153657823623e-02;
    const double z = uh * uh;
    const double w = z * z;
    const double s1 = z * (T0 + w * (T2 + w * (T4 + w * (T6 + w * (T8 + w * T10)))));
    const double s2 = w * (T1 + w * (T3 + w * (T5 + w * (T7 + w * T9))));
    double small = c_lo + ((ul - ul * z) - uh * (s1 + s2));
    double A, ae;
    two_sum(c_hi, uh, A, ae);
    small += ae;
    // The quadrant: O + g (A + small) with O in {0, pi/2, pi} and g = +-1, then y's sign.
    const std::uint64_t west = std::uint64_t{0} - (to_bits(x) >> 63);  // x's sign, -0 too
    const double o_hi = swap ? kPio2Hi : blend(west, kPiHi, 0.0);
    const double o_lo = swap ? kPio2Lo : blend(west, kPiLo, 0.0);
    const double g = swap ? blend(west, 1.0, -1.0) : blend(west, -1.0, 1.0);
    double B, be;
    two_sum(o_hi, g * A, B, be);
    const double angle = B + (be + (o_lo + g * small));
    const bool nan = !(x == x) || !(y == y);
    return nan ? x + y : copy_sign(angle, y);
}

} // namespace telva::numeric

#endif
