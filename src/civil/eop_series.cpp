#include "civil/eop_series.hpp"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace telva::civil {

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
        std::string line(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++line_no;
        std::size_t i = line.find_first_not_of(" \t\r");
        if (i == std::string::npos || line[i] < '0' || line[i] > '9') continue;  // header
        double v[7];
        const char *p = line.c_str();
        for (double &x : v) {
            char *end = nullptr;
            x = std::strtod(p, &end);
            if (end == p || !std::isfinite(x)) return fail("expected year, month, day, MJD, x, y, UT1-UTC");
            p = end;
        }
        const EopDay d{v[3], v[4], v[5], v[6]};
        if (d.mjd != std::floor(d.mjd)) return fail("the MJD is not a whole day");
        if (std::fabs(d.ut1_utc) > 1.0 || std::fabs(d.x) > 2.0 || std::fabs(d.y) > 2.0)
            return fail("a value is out of range (|UT1-UTC| <= 1 s, |x|, |y| <= 2\")");
        if (!s.days.empty() && d.mjd != s.days.back().mjd + 1.0)
            return fail("the dates do not follow each other by one day");
        s.days.push_back(d);
    }
    if (s.days.size() < 2) {
        line_no = 0;
        return fail("fewer than two days of data");
    }
    error.clear();
    return s;
}

std::optional<EopValues> eop_at(const EopSeries &s, const LeapTable &t, double jd_utc) {
    const double mjd = jd_utc - kMjdZero;
    const double first = s.days.front().mjd, last = s.days.back().mjd;
    if (!(mjd >= first && mjd <= last)) return std::nullopt;
    std::size_t i = static_cast<std::size_t>(mjd - first);
    if (i + 1 >= s.days.size()) i = s.days.size() - 2;
    const EopDay &a = s.days[i], &b = s.days[i + 1];
    const double f = mjd - a.mjd;
    const auto tai_utc = [&](double m) {
        const double jd = m + kMjdZero;
        return jd >= kFirstUtcJd ? tai_minus_utc_at(t, jd) : 0.0;
    };
    // UT1 - TAI is smooth across a leap second; UT1 - UTC jumps there.
    const double ua = a.ut1_utc - tai_utc(a.mjd), ub = b.ut1_utc - tai_utc(b.mjd);
    return EopValues{ua + f * (ub - ua) + tai_utc(mjd), a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
}

}  // namespace telva::civil
