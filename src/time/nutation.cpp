// The 1980 IAU Theory of Nutation (106 terms) and the fundamental lunisolar arguments.
#include <array>
#include <cmath>

#include "common/constants.hpp"
#include "telva.h"
#include "time/nutation.hpp"
#include "time/nutation_tables.hpp"

namespace telva {
namespace {

namespace nt = nutation_tables;

// Evaluates the 1980 nutation series with only five sine and five cosine calls. The arguments at t
// are reduced to one turn, and a table-driven walk combines them by angle addition into 106 slots
// of sines and cosines. Weighted sums over those slots then give the two angles. The walk does no
// bounds checks at run time, so the compile-time checks below must follow the same steps as
// nutation_series.
constexpr int kSlots = 106;

// The construction walk must fill slots 10 to 105 exactly, reading only slots already built.
constexpr bool construction_fills_every_slot() {
    for (int i = 0; i < 10; ++i) {
        // Entries i and i + 1 of a pair build slot 5 + i / 2 and may read only lower slots:
        // entries 6 and 7 build slot 8 from slots 0 to 7.
        if (nt::kNav2[i] < 0 || nt::kNav2[i] >= 5 + i / 2) return false;
    }
    int next = 10;
    for (std::size_t k = 0; k + 2 < nt::kNav.size(); k += 3) {
        const int op = nt::kNav[k], i1 = nt::kNav[k + 1], i2 = nt::kNav[k + 2];
        if (op == 3) break;
        if (op < 0 || op > 2) continue;
        // Compared with next before it grows, so a triple cannot read a slot it is itself about to
        // write.
        if (i1 < 0 || i2 < 0 || i1 >= next || i2 >= next) return false;
        next += op == 2 ? 2 : 1;
        if (next > kSlots) return false;
    }
    // Stopping short would leave the last entries of c and s uninitialised for the term sums to
    // read.
    return next == kSlots;
}
static_assert(construction_fills_every_slot(), "nutation construction table out of step");

template <std::size_t N>
constexpr bool slots_in_range(const std::array<short, N> &slots) {
    for (short s : slots) {
        if (s < 0 || s >= kSlots) return false;
    }
    return true;
}
static_assert(slots_in_range(nt::kLlng) && slots_in_range(nt::kLlngx) &&
                  slots_in_range(nt::kLobl) && slots_in_range(nt::kLoblx),
              "nutation term table names a missing slot");

// Sum of coefficient * value[slot] in table order, starting at 0.
template <std::size_t N>
inline double sum_terms(const std::array<double, N> &coef, const std::array<short, N> &slot,
                        const double *value) {
    double sum = 0.0;
    // Floating-point addition depends on order, so rearranging a table can change the last bits of
    // the result.
    for (std::size_t k = 0; k < N; ++k) sum += coef[k] * value[slot[k]];
    return sum;
}

} // namespace

FundArgs fundamental_arguments(double t) {
    // Cubics in t, in radians, evaluated by Horner's rule. The navigation table picks arguments by
    // position, so their order matters.
    FundArgs a = {
        ((3.1028075591010306e-07 * t + 0.0001517951635553957) * t + 8328.691422883896) * t +
            2.3555483935439407,
        ((-2.7973749400020225e-06 - 5.817764173314431e-08 * t) * t + 628.3019560241842) * t +
            6.240035939326023,
        ((5.332950492204896e-08 * t - 6.427174970469119e-05) * t + 8433.466158318453) * t +
            1.6279019339719611,
        ((9.211459941081184e-08 * t - 3.340851076525812e-05) * t + 7771.377146170642) * t +
            5.198469513579922,
        ((3.878509448876288e-08 * t + 3.614285992671591e-05) * t - 33.75704593375351) * t +
            2.1824386243609943,
    };
    for (double &x : a) {
        // fmod keeps the sign of x: -1 stays -1 and becomes about 5.283 below. A NaN fails both
        // comparisons and passes through.
        x = std::fmod(x, kTwoPi);
        if (x < 0.0) {
            x += kTwoPi;
            // A remainder a hair below zero rounds up to a full turn; that is 0.
            if (x >= kTwoPi) x = 0.0;
        }
    }
    return a;
}

void nutation_series(double t, double &dpsi, double &deps) {
    const FundArgs a = fundamental_arguments(t);
    double c[kSlots], s[kSlots];

    // Slots 0-4: the only trigonometric evaluations.
    for (int i = 0; i < 5; ++i) {
        // The table holds the multiplier less one: a stored 1 gives twice the argument.
        const double angle = (nt::kNav1[2 * i + 1] + 1) * a[nt::kNav1[2 * i]];
        s[i] = std::sin(angle);
        c[i] = std::cos(angle);
    }
    // Slots 5-9: sums of two angles.
    for (int i = 0; i < 5; ++i) {
        const int i1 = nt::kNav2[2 * i], i2 = nt::kNav2[2 * i + 1];
        c[5 + i] = c[i1] * c[i2] - s[i1] * s[i2];
        s[5 + i] = s[i1] * c[i2] + s[i2] * c[i1];
    }
    // Slots 10-105: sums, differences, or both from the same four products.
    int next = 10;
    for (std::size_t k = 0; k + 2 < nt::kNav.size(); k += 3) {
        const int op = nt::kNav[k], i1 = nt::kNav[k + 1], i2 = nt::kNav[k + 2];
        if (op == 3) break;
        if (op < 0 || op > 2) continue;
        const double cc = c[i1] * c[i2];
        const double ss1 = s[i1] * s[i2];
        const double sc = s[i1] * c[i2];
        const double cs = c[i1] * s[i2];
        // Operation 1 stores the angle of i1 minus that of i2, so swapping the indices flips the
        // sine. Operation 0 stores the sum, and 2 stores the sum and then the difference.
        if (op == 1) {
            c[next] = cc + ss1;
            s[next] = sc - cs;
            ++next;
        } else {
            c[next] = cc - ss1;
            s[next] = sc + cs;
            ++next;
            if (op == 2) {
                c[next] = cc + ss1;
                s[next] = sc - cs;
                ++next;
            }
        }
    }

    // Smallest terms first (the tables are ordered by magnitude).
    const double lng = sum_terms(nt::kClng, nt::kLlng, s);
    const double lngx = sum_terms(nt::kClngx, nt::kLlngx, s);
    const double obl = sum_terms(nt::kCobl, nt::kLobl, c);
    const double oblx = sum_terms(nt::kCoblx, nt::kLoblx, c);

    // The coefficients are in units of 0.0001".
    dpsi = (lngx * t + lng) / 10000.0;
    deps = (oblx * t + obl) / 10000.0;
}

} // namespace telva

extern "C" {

// The caller provides room for five doubles.
TELVA_API void fund_args(double t, double *a) {
    const telva::FundArgs args = telva::fundamental_arguments(t);
    for (int i = 0; i < 5; ++i) a[i] = args[i];
}

TELVA_API short nutation_angles(double t, double *longnutation, double *obliqnutation) {
    telva::nutation_series(t, *longnutation, *obliqnutation);
    return 0;
}

} // extern "C"
