#include "civil/leap_table.hpp"

#include "civil/sha1.hpp"

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace telva::civil {

namespace {

// TAI - UTC from 1961 to 1971: the offsets and rates published by the BIH (as the US Naval
// Observatory's tai-utc.dat lists them).
constexpr std::array<UtcSegment, 13> kEarlyUtc = {{
    {2437300.5, 1.4228180, 37300.0, 0.001296},   // 1961 Jan 1
    {2437512.5, 1.3728180, 37300.0, 0.001296},   // 1961 Aug 1
    {2437665.5, 1.8458580, 37665.0, 0.0011232},  // 1962 Jan 1
    {2438334.5, 1.9458580, 37665.0, 0.0011232},  // 1963 Nov 1
    {2438395.5, 3.2401300, 38761.0, 0.001296},   // 1964 Jan 1
    {2438486.5, 3.3401300, 38761.0, 0.001296},   // 1964 Apr 1
    {2438639.5, 3.4401300, 38761.0, 0.001296},   // 1964 Sep 1
    {2438761.5, 3.5401300, 38761.0, 0.001296},   // 1965 Jan 1
    {2438820.5, 3.6401300, 38761.0, 0.001296},   // 1965 Mar 1
    {2438942.5, 3.7401300, 38761.0, 0.001296},   // 1965 Jul 1
    {2439004.5, 3.8401300, 38761.0, 0.001296},   // 1965 Sep 1
    {2439126.5, 4.3131700, 39126.0, 0.002592},   // 1966 Jan 1
    {2439887.5, 4.2131700, 39126.0, 0.002592},   // 1968 Feb 1
}};

constexpr long long kFirstLeapNtp = 2272060800LL;  // 1972 January 1 in NTP seconds

double ntp_to_jd(long long ntp) { return kNtpEpochJd + static_cast<double>(ntp) / kSecondsPerDay; }

// Reads one integer from the front of s (after blanks); false when there is none.
bool take_integer(std::string_view &s, long long &value) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t j = i;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
    const std::size_t digits = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j == digits || j - digits > 15) return false;
    value = std::strtoll(std::string(s.substr(i, j - i)).c_str(), nullptr, 10);
    s.remove_prefix(j);
    return true;
}

bool only_blanks_or_comment(std::string_view s) {
    for (char c : s) {
        if (c == '#') return true;
        if (c != ' ' && c != '\t' && c != '\r') return false;
    }
    return true;
}

const UtcSegment &segment_at(const LeapTable &t, double jd_utc) {
    // Segments are few (about 40): a backward scan finds recent dates at once.
    for (std::size_t i = t.segments.size(); i-- > 1;) {
        if (jd_utc >= t.segments[i].start) return t.segments[i];
    }
    return t.segments.front();
}

double evaluate(const UtcSegment &s, double jd_utc) {
    return s.offset + (jd_utc - kMjdZero - s.base_mjd) * s.rate;
}

}  // namespace

std::optional<LeapTable> parse_leap_table(std::string_view text, const std::string &path,
                                          std::string &error) {
    LeapTable t;
    t.path = path;
    t.segments.assign(kEarlyUtc.begin(), kEarlyUtc.end());
    bool have_updated = false, have_expires = false;
    long long last_ntp = 0, last_offset = 0;
    int line_no = 0, hash_line = 0;
    // The "#h" line: the SHA-1 of the file's numbers (update time, expiry time, then each
    // entry's two numbers, as their digits with nothing between them).
    std::array<std::uint32_t, 5> hash{};
    std::string updated_digits, expires_digits, entry_digits;
    auto fail = [&](const std::string &why) {
        std::ostringstream m;
        m << "leap-second table " << path << ", line " << line_no << ": " << why;
        error = m.str();
        return std::nullopt;
    };
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++line_no;
        if (line.size() >= 2 && line[0] == '#' && (line[1] == '$' || line[1] == '@')) {
            const char kind = line[1];
            std::string_view rest = line.substr(2);
            long long v;
            if (!take_integer(rest, v) || !only_blanks_or_comment(rest) || v <= 0)
                return fail(std::string("\"#") + kind + "\" is not followed by an NTP time");
            if (kind == '$') t.updated = ntp_to_jd(v), have_updated = true, updated_digits = std::to_string(v);
            else t.expires = ntp_to_jd(v), have_expires = true, expires_digits = std::to_string(v);
            continue;
        }
        if (line.size() >= 2 && line[0] == '#' && line[1] == 'h') {
            std::string_view rest = line.substr(2);
            for (auto &word : hash) {
                while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
                std::size_t n = 0;
                while (n < rest.size() && n < 8 && std::isxdigit(static_cast<unsigned char>(rest[n]))) ++n;
                if (n == 0) return fail("\"#h\" is not followed by five hexadecimal words");
                word = static_cast<std::uint32_t>(std::strtoul(std::string(rest.substr(0, n)).c_str(), nullptr, 16));
                rest.remove_prefix(n);
            }
            if (!only_blanks_or_comment(rest)) return fail("\"#h\" is not followed by five hexadecimal words");
            hash_line = line_no;
            continue;
        }
        if (only_blanks_or_comment(line)) continue;
        long long ntp, offset;
        std::string_view rest = line;
        if (!take_integer(rest, ntp) || !take_integer(rest, offset) || !only_blanks_or_comment(rest))
            return fail("expected an NTP time and TAI - UTC in seconds");
        if (ntp % 86400 != 0) return fail("the time is not the start of a day");
        if (t.leaps == 0) {
            if (ntp != kFirstLeapNtp || offset != 10)
                return fail("the first entry must be 10 s from 1972 January 1 (2272060800)");
        } else {
            if (ntp <= last_ntp) return fail("the times do not increase");
            if (offset != last_offset + 1 && offset != last_offset - 1)
                return fail("TAI - UTC changes by other than one second");
        }
        last_ntp = ntp;
        last_offset = offset;
        entry_digits += std::to_string(ntp) + std::to_string(offset);
        ++t.leaps;
        t.segments.push_back({ntp_to_jd(ntp), static_cast<double>(offset), 0.0, 0.0});
    }
    line_no = 0;
    if (t.leaps == 0) return fail("no entries");
    if (!have_updated) return fail("no \"#$\" line (the update time)");
    if (!have_expires) return fail("no \"#@\" line (the expiry time)");
    // A file without the "#h" line is used unchecked; one with it must match.
    if (hash_line != 0 && sha1(updated_digits + expires_digits + entry_digits) != hash) {
        line_no = hash_line;
        return fail("the \"#h\" hash does not match the file's numbers (a damaged or edited copy)");
    }
    error.clear();
    return t;
}

double tai_minus_utc_at(const LeapTable &t, double jd_utc) {
    const double day_start = std::floor(jd_utc - 0.5) + 0.5;
    return evaluate(segment_at(t, day_start), jd_utc);
}

double day_step(const LeapTable &t, double day_start) {
    const double next = day_start + 1.0;
    return evaluate(segment_at(t, next), next) - evaluate(segment_at(t, day_start), next);
}

double utc_to_tai_jd(const LeapTable &t, double jd_utc) {
    const double day_start = std::floor(jd_utc - 0.5) + 0.5;
    const double f = jd_utc - day_start;
    // The fraction runs over 86400 + step seconds; the step is spread over the day so that
    // the last instant of the day meets the next day's offset.
    const double offset = evaluate(segment_at(t, day_start), jd_utc);
    return day_start + (f * kSecondsPerDay + offset + f * day_step(t, day_start)) / kSecondsPerDay;
}

TwoPartDate utc_to_tai_two_part(const LeapTable &t, double utc1, double utc2) {
    // The day is found from the sum; its fraction from the parts, so that what a single date
    // rounds away (up to 20 microseconds today) stays in the fraction.
    const double day_start = std::floor((utc1 + utc2) - 0.5) + 0.5;
    const double f = std::fabs(utc1) >= std::fabs(utc2) ? (utc1 - day_start) + utc2 : (utc2 - day_start) + utc1;
    const double offset = evaluate(segment_at(t, day_start), utc1 + utc2);
    return {day_start, (f * kSecondsPerDay + offset + f * day_step(t, day_start)) / kSecondsPerDay};
}

double tai_to_utc_jd(const LeapTable &t, double jd_tai) {
    double u = jd_tai - evaluate(segment_at(t, jd_tai), jd_tai) / kSecondsPerDay;
    // The map from UTC to TAI has a slope within 1.2e-5 of one: a few corrections converge.
    for (int i = 0; i < 8; ++i) {
        const double d = jd_tai - utc_to_tai_jd(t, u);
        u += d;
        if (std::fabs(d) < 1e-12) break;
    }
    return u;
}

}  // namespace telva::civil
