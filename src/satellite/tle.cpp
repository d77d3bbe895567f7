/*
 * Turns the two fixed-column lines of an element set into an ElementSet, and that into the radian
 * and minute units of the orbit model. Parsing slices columns by number, hands each slice to a
 * strict reader that refuses stray characters, and stops at the first failure with a status and,
 * for field and range errors, the field's name. Range checks come after the fields of both lines
 * have been read. Unit conversion is a separate step, so the parsed set keeps the numbers as
 * written. Nothing here holds state between calls.
 */
#include "satellite/tle.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "telva.h"

namespace telva::satellite {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Columns are numbered from 1, as the format's description numbers them.
std::string_view columns(std::string_view line, int first, int last) {
    // Both ends are inclusive: columns 3 to 7 become offset 2, length 5. A line that ends early
    // gives a shorter slice, and one that ends before the first column gives an empty one, where
    // substr could throw.
    const size_t from = static_cast<size_t>(first - 1);
    if (from >= line.size()) return {};
    return line.substr(from, static_cast<size_t>(last - first + 1));
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// A decimal number as the format writes it: optional sign, digits, optional point.  Blank
// reads as zero where `blank_ok`.
bool decimal(std::string_view text, double &out, bool blank_ok = false) {
    // The characters are checked before strtod sees them, because strtod alone would also take
    // forms such as 1e5, 0x10, inf or nan, and would stop quietly at trailing junk.
    const std::string_view s = trimmed(text);
    if (s.empty()) {
        out = 0.0;
        return blank_ok;
    }
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(s[i]))) {
            digits = true;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    // The copy supplies the terminating null that strtod needs and a string_view does not promise.
    out = std::strtod(std::string(s).c_str(), nullptr);
    return std::isfinite(out);
}

// Unsigned digits only: a sign, a point or an inner blank is refused, while blanks at the ends are
// dropped. There is no overflow check; the widest slice passed here has seven digits, which fits a
// 32-bit long.
bool integer(std::string_view text, long &out, bool blank_ok = false) {
    const std::string_view s = trimmed(text);
    if (s.empty()) {
        out = 0;
        return blank_ok;
    }
    long v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// The implied-point and exponent field ("-12345-6" is -0.12345e-6), eight columns.
bool exponent_field(std::string_view text, double &out) {
    std::string s(text);
    while (s.size() < 8) s.push_back(' ');
    const char sign = s[0];
    if (sign != ' ' && sign != '+' && sign != '-') return false;
    const std::string_view mantissa = trimmed(std::string_view(s).substr(1, 5));
    const char esign = s[6];
    const char edigit = s[7];
    // The value of m is not used: the call only proves that the mantissa is digits or blank.
    long m = 0;
    if (!integer(mantissa, m, true)) return false;
    if (esign != '+' && esign != '-' && esign != ' ' && esign != '0') return false;
    // A blank exponent digit is accepted only when the whole field is blank, which then reads as
    // zero.
    if (!std::isdigit(static_cast<unsigned char>(edigit)) && !(edigit == ' ' && trimmed(s).empty()))
        return false;
    const int e = edigit == ' ' ? 0 : edigit - '0';
    // The point is put before the text, not the parsed integer, so leading zeros count: " 00123-4"
    // gives 0.00123 and then 0.00123e-4.
    double v = std::strtod(("0." + std::string(mantissa.empty() ? "0" : mantissa)).c_str(), nullptr);
    v *= std::pow(10.0, esign == '-' ? -e : e);
    out = sign == '-' ? -v : v;
    return true;
}

// Digits add their value, a minus sign adds 1, and letters, blanks, points and plus signs add
// nothing. The sum stops at column 68 because column 69 holds the digit it is compared with.
int checksum(std::string_view line) {
    int sum = 0;
    for (size_t i = 0; i < 68 && i < line.size(); ++i) {
        const char c = line[i];
        if (c >= '0' && c <= '9') sum += c - '0';
        if (c == '-') sum += 1;
    }
    return sum % 10;
}

// Five columns of catalogue number: digits, or a letter (I and O are not used) standing for
// the ten-thousands from 10 to 33 (Alpha-5).
bool catalog_number(std::string_view text, long &out) {
    const std::string_view s = trimmed(text);
    if (s.empty()) return false;
    const char c = s[0];
    if (std::isalpha(static_cast<unsigned char>(c))) {
        const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (u == 'I' || u == 'O' || s.size() != 5) return false;
        // Each skipped letter closes a gap of one: H is 17, J is 19 less 1, or 18, P is 25 less 2,
        // or 23, and Z is 33. Z9999 therefore decodes to 339999.
        int value = 10 + (u - 'A');
        if (u > 'I') --value;
        if (u > 'O') --value;
        long rest = 0;
        const std::string_view digits = s.substr(1);  // four digits, no blank among them
        // The search for blanks is needed because integer trims its input and would otherwise read
        // "A 123" as a valid number.
        if (digits.find(' ') != std::string_view::npos || !integer(digits, rest)) return false;
        out = value * 10000L + rest;
        return true;
    }
    return integer(s, out);
}

// Records the failure for parse_tle. The later checks there use it as "return fail(...), status":
// the comma runs the call first, then returns the status it has just set.
bool fail(std::string *field, const char *name, int &status, int code) {
    if (field) *field = name;
    status = code;
    return false;
}

} // namespace

const char *tle_status_text(int status) {
    switch (status) {
    case kTleOk: return "no error";
    case kTleLineLength: return "a line is shorter than 69 columns";
    case kTleLineNumber: return "the lines do not begin with 1 and 2";
    case kTleChecksum: return "a line's checksum digit disagrees with its columns";
    case kTleField: return "a field is not a number of its form";
    case kTleCatalogNumbers: return "the two lines name different satellites";
    case kTleRange: return "a value lies outside its range";
    default: return "unknown status";
    }
}

// A name or designator as UTF-8: kept as it is when it is UTF-8 already, otherwise each byte
// read as Latin-1 (the older catalogue files' encoding), so that no byte is lost and what
// comes out is always UTF-8.
namespace {

bool is_utf8(std::string_view s) {
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const auto *end = p + s.size();
    while (p < end) {
        // The first byte fixes the sequence length. C0, C1 and F5 upward get length 0, since no
        // valid sequence starts with them, and so does a stray continuation byte.
        const int len = *p < 0x80 ? 1 : *p >= 0xC2 && *p <= 0xDF ? 2 : *p >= 0xE0 && *p <= 0xEF ? 3
                        : *p >= 0xF0 && *p <= 0xF4 ? 4 : 0;
        // The remaining length is tested before any continuation byte is read, so a sequence cut
        // off at the end of the text is refused without reading past it.
        if (len == 0 || end - p < len) return false;
        // The mask keeps the payload bits of the first byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        unsigned cp = len == 1 ? *p : *p & (0x3Fu >> (len - 1));
        for (int k = 1; k < len; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[k] & 0x3Fu);
        }
        const unsigned min = len == 2 ? 0x80 : len == 3 ? 0x800 : len == 4 ? 0x10000 : 0;
        // Refuses overlong forms (E0 80 80 would decode to 0, below 0x800), surrogates, and values
        // beyond the Unicode range.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += len;
    }
    return true;
}

} // namespace

std::string as_utf8(std::string_view s) {
    if (is_utf8(s)) return std::string(s);
    std::string out;
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out.push_back(c);
        } else {
            // A Latin-1 byte equals its code point, so two bytes are enough: E9 becomes C3 A9. One
            // invalid sequence sends the whole text down this path, including parts that were
            // valid UTF-8.
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

int parse_tle(std::string_view l1, std::string_view l2, bool check_sum, ElementSet &out,
              std::string *field) {
    while (!l1.empty() && (l1.back() == '\r' || l1.back() == '\n' || l1.back() == ' ')) l1.remove_suffix(1);
    while (!l2.empty() && (l2.back() == '\r' || l2.back() == '\n')) l2.remove_suffix(1);
    // Fields are gathered in a local set, so a refused pair of lines leaves the caller's out
    // untouched.
    ElementSet t;
    int status = kTleOk;
    // Column 69 holds only the checksum digit, so 68 columns are enough when it is not checked.
    if (l1.size() < 68 || l2.size() < 68) return kTleLineLength;
    if (l1[0] != '1' || l2[0] != '2') return kTleLineNumber;
    if (check_sum) {
        if (l1.size() < 69 || l2.size() < 69) return kTleLineLength;
        // A character other than a digit in column 69 gives a difference outside 0 to 9 and so
        // cannot match.
        if (l1[68] - '0' != checksum(l1) || l2[68] - '0' != checksum(l2)) return kTleChecksum;
    }
    long n1 = 0, n2 = 0;
    if (!catalog_number(columns(l1, 3, 7), n1) || !catalog_number(columns(l2, 3, 7), n2)) {
        fail(field, "catalog number", status, kTleField);
        return status;
    }
    // Decoded numbers are compared, not text, so "00005" and "    5" agree.
    if (n1 != n2) return kTleCatalogNumbers;
    t.catalog_number = n1;
    t.classification = l1.size() >= 8 ? l1[7] : 'U';
    t.designator = as_utf8(trimmed(columns(l1, 10, 17)));

    long yy = 0;
    if (!integer(columns(l1, 19, 20), yy) || !decimal(columns(l1, 21, 32), t.epoch_day)) {
        fail(field, "epoch", status, kTleField);
        return status;
    }
    t.epoch_year = static_cast<int>(yy < 57 ? 2000 + yy : 1900 + yy);
    const int days_in_year = (t.epoch_year % 4 == 0 && (t.epoch_year % 100 != 0 || t.epoch_year % 400 == 0)) ? 366 : 365;
    // Day 1.0 is the start of 1 January, so the last day of a 365-day year runs up to, but not
    // including, 366.0.
    if (t.epoch_day < 0.0 || t.epoch_day >= days_in_year + 1.0) {
        fail(field, "epoch", status, kTleRange);
        return status;
    }
    const double whole = std::floor(t.epoch_day);
    // Day 32.25 of 2024 gives 2460310.5 + 31 = 2460341.5 here and 0.25 as the fraction. Keeping
    // the two apart saves the digits that a day number in the millions would cost the fraction.
    t.epoch_jd = julian_date(static_cast<short>(t.epoch_year), 1, 1, 0.0) + (whole - 1.0);
    t.epoch_fraction = t.epoch_day - whole;

    if (!decimal(columns(l1, 34, 43), t.ndot)) return fail(field, "first derivative of the mean motion", status, kTleField), status;
    if (!exponent_field(columns(l1, 45, 52), t.nddot)) return fail(field, "second derivative of the mean motion", status, kTleField), status;
    if (!exponent_field(columns(l1, 54, 61), t.bstar)) return fail(field, "B*", status, kTleField), status;
    long elnum = 0;
    if (!integer(columns(l1, 65, 68), elnum, true)) return fail(field, "element set number", status, kTleField), status;
    t.element_number = static_cast<int>(elnum);

    if (!decimal(columns(l2, 9, 16), t.inclination)) return fail(field, "inclination", status, kTleField), status;
    if (!decimal(columns(l2, 18, 25), t.node)) return fail(field, "right ascension of the node", status, kTleField), status;
    long ecc = 0;
    const std::string_view ecc_text = trimmed(columns(l2, 27, 33));
    // Tests the digits only; the value is read from the text on the next line, where the implied
    // point keeps leading zeros: "0006703" is 0.0006703. The result is below 1 by construction, so
    // it has no range check further down.
    if (!integer(ecc_text, ecc)) return fail(field, "eccentricity", status, kTleField), status;
    t.eccentricity = std::strtod(("0." + std::string(columns(l2, 27, 33))).c_str(), nullptr);
    // Since the digit test ran on trimmed text, a blank at either end is caught here.
    for (char c : columns(l2, 27, 33))
        if (c == ' ') return fail(field, "eccentricity", status, kTleField), status;
    if (!decimal(columns(l2, 35, 42), t.argument_of_perigee)) return fail(field, "argument of perigee", status, kTleField), status;
    if (!decimal(columns(l2, 44, 51), t.mean_anomaly)) return fail(field, "mean anomaly", status, kTleField), status;
    if (!decimal(columns(l2, 53, 63), t.mean_motion)) return fail(field, "mean motion", status, kTleField), status;
    if (!integer(columns(l2, 64, 68), t.revolution, true)) return fail(field, "revolution number", status, kTleField), status;

    // Both ends are allowed for the angles, so 360 passes and is stored as 360, not reduced to 0.
    // A mean motion of zero is refused.
    if (t.inclination < 0.0 || t.inclination > 180.0) return fail(field, "inclination", status, kTleRange), status;
    if (t.node < 0.0 || t.node > 360.0) return fail(field, "right ascension of the node", status, kTleRange), status;
    if (t.argument_of_perigee < 0.0 || t.argument_of_perigee > 360.0) return fail(field, "argument of perigee", status, kTleRange), status;
    if (t.mean_anomaly < 0.0 || t.mean_anomaly > 360.0) return fail(field, "mean anomaly", status, kTleRange), status;
    if (!(t.mean_motion > 0.0)) return fail(field, "mean motion", status, kTleRange), status;
    // Replaces the whole set, including name, which is empty here; a title line's name has to be
    // stored after this call.
    out = std::move(t);
    return kTleOk;
}

MeanElements mean_elements(const ElementSet &t) {
    constexpr double deg2rad = kPi / 180.0;
    // About 229.18, so 15 revolutions per day become 0.06545 rad/min. Each further time derivative
    // needs one more division by 1440, the minutes in a day.
    constexpr double xpdotp = 1440.0 / (2.0 * kPi);  // rev/day per rad/min
    MeanElements el;
    // The model's epoch as the verification set was made with it: the whole Julian date
    // rounded to one double, then counted from 1949 December 31.  The rounding (at most 2e-10
    // day) moves only the lunar and solar arguments; times are counted from the exact epoch.
    el.epoch_1949 = (t.epoch_jd + t.epoch_fraction) - 2433281.5;
    el.bstar = t.bstar;
    el.no_kozai = t.mean_motion / xpdotp;
    el.ndot = t.ndot / (xpdotp * 1440.0);
    el.nddot = t.nddot / (xpdotp * 1440.0 * 1440.0);
    el.ecco = t.eccentricity;
    el.inclo = t.inclination * deg2rad;
    el.nodeo = t.node * deg2rad;
    el.argpo = t.argument_of_perigee * deg2rad;
    el.mo = t.mean_anomaly * deg2rad;
    return el;
}

} // namespace telva::satellite
