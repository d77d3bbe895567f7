#include "civil/delta_t_model.hpp"

#include <algorithm>
#include <cmath>

#include "civil/delta_t_table.hpp"
#include "telva_civil.h"

namespace telva::civil {

namespace {

constexpr double kJ2000 = 2451545.0;
constexpr double kDaysPerYear = 365.2425;  // Gregorian year, days

// Horner evaluation of c[0] + c[1] t + c[2] t^2 + ...
template <std::size_t N>
double poly(const double (&c)[N], double t) {
    double s = 0.0;
    for (std::size_t i = N; i-- > 0;) s = s * t + c[i];
    return s;
}

// UT1 - UTC at the table's end continues linearly at the mean rate of the table's last
// three years; TT - UT1 beyond the leap-second table at the rate of its last twenty years.
constexpr int kTrendMonths = 36;
constexpr int kLongTrendMonths = 240;
constexpr double kMaxUt1Utc = 0.9;  // seconds: IERS keeps |UT1 - UTC| below this

double table_mjd_to_jd(double mjd) { return mjd + kMjdZero; }

}  // namespace

double decimal_year(double jd) { return 2000.0 + (jd - kJ2000) / kDaysPerYear; }

double historical_delta_t(double y) {
    // Espenak and Meeus (2006), the polynomials from 500 BC to 1961 (t in years from the
    // epoch of each piece, u in centuries), and the long-term parabola outside them.
    if (y < -500.0 || y >= 2150.0) {
        const double u = (y - 1820.0) / 100.0;
        return -20.0 + 32.0 * u * u;
    }
    if (y < 500.0) {
        static constexpr double c[] = {10583.6, -1014.41, 33.78311, -5.952053, -0.1798452,
                                       0.022174192, 0.0090316521};
        return poly(c, y / 100.0);
    }
    if (y < 1600.0) {
        static constexpr double c[] = {1574.2, -556.01, 71.23472, 0.319781, -0.8503463,
                                       -0.005050998, 0.0083572073};
        return poly(c, (y - 1000.0) / 100.0);
    }
    if (y < 1700.0) {
        static constexpr double c[] = {120.0, -0.9808, -0.01532, 1.0 / 7129.0};
        return poly(c, y - 1600.0);
    }
    if (y < 1800.0) {
        static constexpr double c[] = {8.83, 0.1603, -0.0059285, 0.00013336, -1.0 / 1174000.0};
        return poly(c, y - 1700.0);
    }
    if (y < 1860.0) {
        static constexpr double c[] = {13.72, -0.332447, 0.0068612, 0.0041116, -0.00037436,
                                       0.0000121272, -0.0000001699, 0.000000000875};
        return poly(c, y - 1800.0);
    }
    if (y < 1900.0) {
        static constexpr double c[] = {7.62, 0.5737, -0.251754, 0.01680668, -0.0004473624,
                                       1.0 / 233174.0};
        return poly(c, y - 1860.0);
    }
    if (y < 1920.0) {
        static constexpr double c[] = {-2.79, 1.494119, -0.0598939, 0.0061966, -0.000197};
        return poly(c, y - 1900.0);
    }
    if (y < 1941.0) {
        static constexpr double c[] = {21.20, 0.84493, -0.076100, 0.0020936};
        return poly(c, y - 1920.0);
    }
    // 1941-1961, used up to the table's start in 1962.
    static constexpr double c[] = {29.07, 0.407, -1.0 / 233.0, 1.0 / 2547.0};
    return poly(c, y - 1950.0);
}

double historical_sigma(double y) {
    // Beside the polynomials' own errors, the spread between them and the later reanalysis of
    // Stephenson, Morrison and Hohenkerk (2016): up to 0.8 s after 1900, 4.7 s in the 1800s,
    // 16 s in the 1600s.
    if (y >= 1900.0) return 1.0;
    if (y >= 1800.0) return 5.0;
    const double u = (y - 1820.0) / 100.0;
    return 20.0 + 0.8 * u * u;
}

bool table_covers(double jd_utc) {
    return jd_utc >= table_mjd_to_jd(kDeltaTTableFirstMjd) &&
           jd_utc <= table_mjd_to_jd(kDeltaTTableLastMjd);
}

bool after_table(double jd_utc) { return jd_utc > table_mjd_to_jd(kDeltaTTableLastMjd); }

double table_delta_t(double jd_utc) {
    const double mjd = jd_utc - kMjdZero;
    const auto &tab = kDeltaTTable;
    // The row that begins the month of the date (months are 28 to 31 days long).
    const auto it = std::upper_bound(tab.begin(), tab.end(), mjd,
                                     [](double m, const DeltaTRow &r) { return m < r.mjd; });
    std::size_t i = it == tab.begin() ? 0 : static_cast<std::size_t>(it - tab.begin()) - 1;
    if (i + 1 >= tab.size()) return tab.back().delta_t;
    // Lagrange cubic through rows i-1 .. i+2 (held inside the table at its ends).
    const std::size_t first = std::min(std::max<std::size_t>(i, 1) - 1, tab.size() - 4);
    double sum = 0.0;
    for (std::size_t a = first; a < first + 4; ++a) {
        double w = 1.0;
        for (std::size_t b = first; b < first + 4; ++b) {
            if (b != a) w *= (mjd - tab[b].mjd) / (tab[a].mjd - tab[b].mjd);
        }
        sum += w * tab[a].delta_t;
    }
    return sum;
}

DeltaT model_delta_t(const LeapTable *t, double jd_utc) {
    if (table_covers(jd_utc)) return {table_delta_t(jd_utc), 0.01, TELVA_DT_TABLE};
    const double table_start = table_mjd_to_jd(kDeltaTTableFirstMjd);
    if (jd_utc < table_start || t == nullptr) {
        const double y = decimal_year(jd_utc);
        return {historical_delta_t(y), historical_sigma(y), TELVA_DT_HISTORICAL};
    }
    // After the table.  The trend of UT1 - UTC over its last three years, from TT - UT1 and
    // TT - UTC (so that a leap second in those years does not count as a change of rotation).
    const auto &tab = kDeltaTTable;
    const DeltaTRow &last = tab.back();
    const DeltaTRow &back3 = tab[tab.size() - 1 - kTrendMonths];
    const double last_jd = table_mjd_to_jd(last.mjd);
    const double rate = (last.delta_t - back3.delta_t) / (last.mjd - back3.mjd);  // s/day
    const auto ut1_utc_model = [&](double jd) {
        const double tt_utc = kTTminusTAI + tai_minus_utc_at(*t, jd);
        const double dt = last.delta_t + rate * (jd - last_jd);
        return std::clamp(tt_utc - dt, -kMaxUt1Utc, kMaxUt1Utc);
    };
    const auto sigma_after_table = [&](double jd) {
        return std::min(kMaxUt1Utc, 0.0005 * std::pow(jd - last_jd, 0.75));
    };
    if (jd_utc <= t->expires) {
        const double tt_utc = kTTminusTAI + tai_minus_utc_at(*t, jd_utc);
        return {tt_utc - ut1_utc_model(jd_utc), sigma_after_table(jd_utc), TELVA_DT_LEAP_TREND};
    }
    // Beyond the leap-second table: the value at its expiry (or at the table's end, for a
    // leap-second table that expired before it), continued at the long-term rate.
    const double base = std::max(t->expires, last_jd);
    const double at_base = kTTminusTAI + tai_minus_utc_at(*t, base) - ut1_utc_model(base);
    const DeltaTRow &back20 = tab[tab.size() - 1 - kLongTrendMonths];
    const double long_rate = (last.delta_t - back20.delta_t) / (last.mjd - back20.mjd);
    const double days = jd_utc - base;
    const double years = days / kDaysPerYear;
    return {at_base + long_rate * days, sigma_after_table(base) + 0.05 * std::pow(years, 1.5),
            TELVA_DT_PREDICTED};
}

}  // namespace telva::civil
