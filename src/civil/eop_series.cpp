/*
 * Turns the text of an Earth-orientation series into a run of consecutive days, then interpolates
 * between two of them. The parser splits the text into lines, reads seven numbers from each data
 * line and checks them against each other before storing the day. Its checks give the
 * interpolation what it relies on: at least two days, whole MJDs and steps of exactly one day, so
 * a day's index is its distance from the first.
 */
#include "civil/eop_series.hpp"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "common/c_number.hpp"

namespace telva::civil {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Takes the next field of p (after blanks) as a decimal number: an optional sign, digits
// with an optional point, an optional exponent.  Hexadecimal, "inf", "nan", thousands
// separators and non-ASCII digits are not numbers here.  integer asks for digits alone.
bool take_number(std::string_view &p, double &value, bool integer) {
    std::size_t i = 0;
    while (i < p.size() && (p[i] == ' ' || p[i] == '\t')) ++i;
    const std::size_t start = i;
    if (i < p.size() && (p[i] == '+' || p[i] == '-')) ++i;
    const std::size_t digits_from = i;
    while (i < p.size() && is_digit(p[i])) ++i;
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while a lone
    // "." or sign fails.
    std::size_t digits = i - digits_from;
    if (!integer && i < p.size() && p[i] == '.') {
        ++i;
        const std::size_t f = i;
        while (i < p.size() && is_digit(p[i])) ++i;
        digits += i - f;
    }
    if (digits == 0) return false;
    if (!integer && i < p.size() && (p[i] == 'e' || p[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < p.size() && (p[j] == '+' || p[j] == '-')) ++j;
        const std::size_t e = j;
        while (j < p.size() && is_digit(p[j])) ++j;
        // A bare "1e" refuses the whole field; it is not read as 1 with text left over.
        if (j == e) return false;
        i = j;
    }
    // The field ends at a blank or the end of the line.
    if (i < p.size() && p[i] != ' ' && p[i] != '\t' && p[i] != '\r') return false;
    // The view has no terminating null, so the field is copied before conversion.
    const std::string field(p.substr(start, i - start));
    char *end = nullptr;
    value = strtod_c(field.c_str(), &end);
    if (end != field.c_str() + field.size() || !std::isfinite(value)) return false;
    // p moves only on success; after a refusal it still begins at the field.
    p.remove_prefix(i);
    return true;
}

// The Gregorian date of an MJD (days from 1970 January 1, the proleptic calendar's civil
// date of a day count).
void date_of_mjd(long long mjd, long long &year, long long &month, long long &day) {
    // Counts days from 0000 March 1, so that a leap day falls at the end of its year. MJD 41317
    // gives z = 720198, era 4, doe 135810, yoe 371, doy 306 and mp 10, which is 1972 January 1.
    const long long z = mjd - 40587 + 719468;
    // Division truncates toward zero; the shift makes it round down for negative z.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::optional<EopSeries> parse_eop_c04(std::string_view text, const std::string &path,
                                       std::string &error) {
    EopSeries s;
    s.path = path;
    int line_no = 0;
    auto fail = [&](const std::string &why) {
        std::ostringstream m;
        m << "Earth-orientation series " << path << ", line " << line_no << ": " << why;
        error = m.str();
        return std::nullopt;
    };
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++line_no;
        const std::size_t i = line.find_first_not_of(" \t\r");
        if (i == std::string_view::npos || !is_digit(line[i])) continue;  // header
        double v[7];
        std::string_view p = line;
        for (int k = 0; k < 7; ++k) {
            if (!take_number(p, v[k], k < 3)) return fail("expected year, month, day, MJD, x, y, UT1-UTC");
        }
        const EopDay d{v[3], v[4], v[5], v[6]};
        if (d.mjd != std::floor(d.mjd)) return fail("the MJD is not a whole day");
        // Must precede the cast below, which is undefined for a value that long long cannot hold.
        if (std::fabs(d.mjd) > 1e7) return fail("the MJD is out of range");
        long long y, mo, da;
        date_of_mjd(static_cast<long long>(d.mjd), y, mo, da);
        if (v[0] != static_cast<double>(y) || v[1] != static_cast<double>(mo) || v[2] != static_cast<double>(da)) {
            std::ostringstream m;
            m << "the date does not match the MJD (MJD " << static_cast<long long>(d.mjd) << " is " << y << "-"
              << mo << "-" << da << ")";
            return fail(m.str());
        }
        if (std::fabs(d.ut1_utc) > 1.0 || std::fabs(d.x) > 2.0 || std::fabs(d.y) > 2.0)
            return fail("a value is out of range (|UT1-UTC| <= 1 s, |x|, |y| <= 2\")");
        if (!s.days.empty() && d.mjd != s.days.back().mjd + 1.0)
            return fail("the dates do not follow each other by one day");
        s.days.push_back(d);
    }
    if (s.days.size() < 2) {
        // fail reads line_no by reference; 0 marks a fault of the whole text.
        line_no = 0;
        return fail("fewer than two days of data");
    }
    error.clear();
    return s;
}

std::optional<EopValues> eop_at(const EopSeries &s, const LeapTable &t, double jd_utc) {
    const double mjd = jd_utc - kMjdZero;
    const double first = s.days.front().mjd, last = s.days.back().mjd;
    // Written as a negation so that a NaN date is refused too.
    if (!(mjd >= first && mjd <= last)) return std::nullopt;
    std::size_t i = static_cast<std::size_t>(mjd - first);
    // The last day has no successor, so it is reached from the day before with f = 1.
    if (i + 1 >= s.days.size()) i = s.days.size() - 2;
    const EopDay &a = s.days[i], &b = s.days[i + 1];
    const double f = mjd - a.mjd;
    const auto tai_utc = [&](double m) {
        const double jd = m + kMjdZero;
        return jd >= kFirstUtcJd ? tai_minus_utc_at(t, jd) : 0.0;
    };
    // UT1 - TAI is smooth across a leap second; UT1 - UTC jumps there.
    const double ua = a.ut1_utc - tai_utc(a.mjd), ub = b.ut1_utc - tai_utc(b.mjd);
    // With TAI - UTC going from 36 to 37 and UT1 - UTC from -0.4 to 0.6, ua and ub are both -36.4:
    // midday gives -0.4, not the 0.1 of a direct interpolation.
    return EopValues{ua + f * (ub - ua) + tai_utc(mjd), a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
}

}  // namespace telva::civil
