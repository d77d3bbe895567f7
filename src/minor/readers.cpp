// Element-file readers.  Only the text is looked at here; the orbits they describe are
// checked for sense (q > 0, e >= 0, angles finite) before an entry is kept.
#include "minor/readers.hpp"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "common/c_number.hpp"
#include "common/constants.hpp"
#include "common/data_dirs.hpp"
#include "common/files.hpp"
#include "common/lines.hpp"
#include "common/text.hpp"
#include "minor/kepler.hpp"

namespace telva::minor {
namespace {

using text::for_each_line;
using text::trim;

// Added to a modified Julian date to make a Julian date, as sbdb_row does for its two MJD columns:
// 60000 becomes 2460000.5.
constexpr double kMjdZero = 2400000.5;

// A whole field as a finite number; nothing else in it.
std::optional<double> number(std::string_view s) {
    // Trimming comes before the size test, so padded columns pass. The limit of 60 characters
    // leaves room in the 64-byte buffer for the terminator that strtod needs and a string_view
    // does not promise.
    s = trim(s);
    if (s.empty() || s.size() > 60) return std::nullopt;
    char buf[64];
    std::memcpy(buf, s.data(), s.size());
    buf[s.size()] = '\0';
    // strtod takes hex, inf and nan too: only decimal text here.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    // The character filter alone would let "1.2.3" or "1-2" through. strtod stops early on those,
    // so end falls short of the last character and the field is refused. Text such as 1e999
    // overflows to infinity and is refused by isfinite, so callers can rely on a finite value.
    char *end = nullptr;
    const double v = telva::strtod_c(buf, &end);
    if (end != buf + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Columns first..last (1-based, inclusive) of a line, or what of them it has.
std::string_view cols(std::string_view line, std::size_t first, std::size_t last) {
    // Columns count from 1, so first must be at least 1 or first - 1 would wrap. A line that ends
    // early gives a shorter field: columns 93 to 103 of a 100-character line are the 8 characters
    // 93 to 100. A line that ends before first gives an empty view, which number() turns into no
    // value.
    if (line.size() < first) return {};
    return line.substr(first - 1, std::min(last, line.size()) - first + 1);
}

// Digits are 0 to 9, capitals 10 to 35 and small letters 36 to 61. Anything else gives -1, which
// callers must refuse before using the value as a digit.
int base62(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 36;
    return -1;
}

// The result is a count of hundreds of years, so K gives 20 and the caller multiplies by 100. A
// digit or small letter gives -1; looks_mpcorb leans on this, through unpack_epoch, to tell orbit
// lines from header text.
int century(char c) {
    if (c >= 'A' && c <= 'L') return 10 + (c - 'A');  // A = 1000s ... I = 1800s, K = 2000s
    return -1;
}

// The Julian date of 0h of a calendar date (day 0: the last of the month before), years
// within -9999 to 9999 as the readers allow.
double julian_day0(int y, int m, int d) {
    // The casts to short lose nothing as long as callers keep the year within four digits, which
    // comet_line and unpack_epoch do before calling.
    return julian_date(static_cast<short>(y), static_cast<short>(m), static_cast<short>(d), 0.0);
}

void set_name(telva_minor_elements &el, std::string_view name) { copy_name(el.name, sizeof el.name, name); }

// NaN marks the photometric parameters as unknown, since 0 would be a legitimate magnitude. The
// other fields start at zero, so A1, A2 and A3 stay 0 unless a row gives them.
telva_minor_elements blank() {
    telva_minor_elements el{};
    el.H = el.G = el.M1 = el.K1 = NAN;
    return el;
}

// The checks every entry passes; an empty text when the orbit makes sense.
std::string check_orbit(const telva_minor_elements &el) {
    // The tests are written as negated comparisons because a comparison with NaN is false: !(e >=
    // 0) refuses NaN, where e < 0 would let it pass.
    if (!(el.e >= 0.0) || el.e > 1e4) return "eccentricity outside 0 to 10000";
    if (!(el.q > 0.0) || el.q > 1e6) return "perihelion distance not above 0 (or absurd)";
    if (!(el.i >= 0.0 && el.i <= 180.0)) return "inclination outside 0 to 180 degrees";
    if (!(std::fabs(el.node) <= 360.0) || !(std::fabs(el.peri) <= 360.0))
        return "node or argument of perihelion outside -360 to 360 degrees";
    // The epoch must lie within 2 million days (about 5,500 years) of J2000.0. The perihelion time
    // gets a far wider range of a billion days, because a slow orbit can have its perihelion very
    // far from its epoch.
    if (!(std::fabs(el.epoch_tdb - 2451545.0) < 2e6) || !(std::fabs(el.tp - 2451545.0) < 1e9))
        return "epoch or perihelion time out of range";
    return {};
}

// The one way an entry is kept, for every reader: the checks above, then the elements
// must give a finite state at their epoch (what telva_minor_from_elements asks), so a row
// that passes here makes a body.  Otherwise the line is reported with the reason.
void keep(const telva_minor_elements &el, long n, ReadResult &r) {
    // The propagation is tried only when the range checks have passed, so it never starts from a
    // NaN or a nonpositive q. The state is thrown away; only its success matters. An entry ends up
    // in exactly one of the two lists.
    std::string why = check_orbit(el);
    State s;
    if (why.empty() && !elements_state_ecliptic(el, el.epoch_tdb, kGmSun, s))
        why = "the elements give no finite state at the epoch (q, e or the dates out of scale)";
    if (!why.empty()) return r.bad.push_back({n, std::move(why)});
    r.elements.push_back(el);
}

// q and tp from a and M at the epoch.
bool from_a_and_m(double a, double e, double m_deg, double epoch, double &q, double &tp) {
    // The mean motion is sqrt(GM / a^3) radians a day, and tp lies M divided by it before the
    // epoch. With a = 1, e = 0.1 and M = 90 degrees, q is 0.9 and tp is about 91.3 days before the
    // epoch. M = 270 gives a perihelion 273.9 days earlier, not the coming one; on a closed orbit
    // both describe the same motion.
    if (!(a > 0.0) || !(e < 1.0)) return false;
    q = a * (1.0 - e);
    tp = epoch - (m_deg * kPi / 180.0) / std::sqrt(kGmSun / (a * a * a));
    // An enormous a makes a * a * a overflow, the mean motion zero and tp infinite or NaN, so q
    // and tp are usable only when this returns true.
    return std::isfinite(tp);
}

// ---- MPCORB ---------------------------------------------------------------------------

void mpcorb_line(std::string_view line, long n, ReadResult &r) {
    // Since bad returns void, "return bad(...)" both records the reason and leaves, and a refused
    // line yields one report: the first failure in the order of the tests below.
    auto bad = [&](const char *why) { r.bad.push_back({n, why}); };
    // Column 103 ends the semimajor axis, the last field an orbit cannot do without. The readable
    // name further right may be missing.
    if (line.size() < 103) return bad("line shorter than 103 columns");
    telva_minor_elements el = blank();
    std::string desig;
    long num = 0;
    // Trimming matters here: a numbered body has 5 characters in a 7-column field, and
    // unpack_designation tells the two forms apart by length.
    if (!unpack_designation(trim(cols(line, 1, 7)), desig, num)) return bad("bad packed designation (columns 1-7)");
    double epoch;
    if (!unpack_epoch(cols(line, 21, 25), epoch)) return bad("bad packed epoch (columns 21-25)");
    // The fields are parsed together and tested afterwards, so each message can name its own
    // columns.
    const auto m = number(cols(line, 27, 35)), w = number(cols(line, 38, 46)),
               node = number(cols(line, 49, 57)), inc = number(cols(line, 60, 68)),
               e = number(cols(line, 71, 79)), a = number(cols(line, 93, 103));
    if (!m) return bad("mean anomaly (columns 27-35) is not a number");
    if (!w) return bad("argument of perihelion (columns 38-46) is not a number");
    if (!node) return bad("node (columns 49-57) is not a number");
    if (!inc) return bad("inclination (columns 60-68) is not a number");
    if (!e) return bad("eccentricity (columns 71-79) is not a number");
    if (!a) return bad("semimajor axis (columns 93-103) is not a number");
    // from_a_and_m would refuse this too, but its failure is reported as a bad semimajor axis;
    // testing e first gives the right reason.
    if (!(*e < 1.0)) return bad("eccentricity not below 1 in a one-line orbit");
    if (!from_a_and_m(*a, *e, *m, epoch, el.q, el.tp)) return bad("semimajor axis not above 0");
    el.epoch_tdb = epoch;
    el.e = *e;
    el.i = *inc;
    el.node = *node;
    el.peri = *w;
    el.number = num;
    // H and G are optional. A blank or malformed field leaves the NaN set by blank() and does not
    // refuse the orbit.
    if (const auto h = number(cols(line, 9, 13))) el.H = *h;
    if (const auto g = number(cols(line, 15, 19))) el.G = *g;
    // The readable designation, "(1) Ceres" or "2010 AB1", from column 167 when present.
    std::string_view readable = trim(cols(line, 167, 194));
    // The number was already taken from the packed designation, so "(1) Ceres" is cut to "Ceres".
    // If nothing follows the parenthesis, readable becomes empty and the unpacked designation is
    // used below.
    if (!readable.empty() && readable.front() == '(') {
        const std::size_t close = readable.find(')');
        if (close != std::string_view::npos) readable = trim(readable.substr(close + 1));
    }
    set_name(el, readable.empty() ? std::string_view(desig) : readable);
    keep(el, n, r);
}

// ---- MPC comets ----------------------------------------------------------------------

void comet_line(std::string_view line, long n, ReadResult &r) {
    auto bad = [&](const char *why) { r.bad.push_back({n, why}); };
    // The length test also makes line[4] below a valid index. The designation starts at column
    // 103, so a line of exactly 102 characters gets past here but is refused later for having no
    // name.
    if (line.size() < 102) return bad("line shorter than 102 columns");
    const char type = line[4];
    if (!std::strchr("PCDXIA", type)) return bad("orbit type (column 5) not one of P C D X I A");
    const auto y = number(cols(line, 15, 18)), mo = number(cols(line, 20, 21)),
               d = number(cols(line, 23, 29)), q = number(cols(line, 31, 39)),
               e = number(cols(line, 42, 49)), w = number(cols(line, 52, 59)),
               node = number(cols(line, 62, 69)), inc = number(cols(line, 72, 79));
    // The presence tests come first so that no empty optional is dereferenced. The day may carry a
    // fraction, hence a limit below 32 and not at 31, and a day between 0 and 1 is accepted. The
    // year limit keeps the cast to short in julian_day0 within range.
    if (!y || !mo || !d || *mo < 1 || *mo > 12 || *d < 0 || *d >= 32 || *y != std::floor(*y) ||
        std::fabs(*y) > 9999)
        return bad("bad perihelion date (columns 15-29)");
    if (!q) return bad("perihelion distance (columns 31-39) is not a number");
    if (!e) return bad("eccentricity (columns 42-49) is not a number");
    if (!w || !node || !inc) return bad("an angle (columns 52-79) is not a number");
    telva_minor_elements el = blank();
    el.is_comet = 1;
    // julian_day0 takes whole days, so the month's day 0 is converted and the fractional day added
    // to it. For 2020 January 15.25, day 0 is 2458848.5 and tp becomes 2458863.75.
    el.tp = julian_day0(static_cast<int>(*y), static_cast<int>(*mo), 0) + *d;
    el.q = *q;
    el.e = *e;
    el.peri = *w;
    el.node = *node;
    el.i = *inc;
    // The perihelion time serves as the epoch unless columns 82 to 89 hold a date. A blank field
    // is accepted, but one that is partly filled or malformed refuses the line.
    el.epoch_tdb = el.tp;
    const std::string_view ep = trim(cols(line, 82, 89));
    if (!ep.empty()) {
        const auto ey = number(cols(line, 82, 85)), em = number(cols(line, 86, 87)),
                   ed = number(cols(line, 88, 89));
        if (!ey || !em || !ed || *ey != std::floor(*ey) || std::fabs(*ey) > 9999 || *em < 1 || *em > 12 ||
            *ed < 1 || *ed > 31)
            return bad("bad epoch (columns 82-89)");
        el.epoch_tdb = julian_day0(static_cast<int>(*ey), static_cast<int>(*em), static_cast<int>(*ed));
    }
    if (const auto h = number(cols(line, 92, 95))) el.M1 = *h;
    // The file gives the slope as a multiple of 2.5 log10(r), while K1 multiplies log10(r)
    // directly, so a slope of 4 becomes K1 = 10.
    if (const auto g = number(cols(line, 97, 100))) el.K1 = 2.5 * *g;
    std::string_view name = trim(cols(line, 103, 158));
    // Unlike an MPCORB line, this one has no packed designation to fall back on here, so a blank
    // name refuses the entry.
    if (name.empty()) return bad("no designation (columns 103-158)");
    set_name(el, name);
    keep(el, n, r);
}

// ---- SBDB rows, from JSON or CSV ---------------------------------------------------------

using Row = std::map<std::string, std::optional<std::string>>;

// A missing column, a null and text that is not a number all give no value. Callers that must tell
// these apart for their message ask present() as well.
std::optional<double> field(const Row &row, const char *name) {
    const auto it = row.find(name);
    if (it == row.end() || !it->second) return std::nullopt;
    return number(*it->second);
}
// True when the column holds text of some kind, number or not. A failed field() together with a
// true present() therefore means "not a number" and not "missing".
bool present(const Row &row, const char *name) {
    const auto it = row.find(name);
    return it != row.end() && it->second && !trim(*it->second).empty();
}

// "     1 Ceres (A801 AA)" -> 1, "Ceres"; "  (2010 AB1)" -> 0, "2010 AB1"; "  1P/Halley" as is.
void parse_full_name(std::string_view full, telva_minor_elements &el) {
    full = trim(full);
    // The loop stops once num reaches 100000000, so num stays below a billion and cannot overflow
    // a 32-bit long. A longer run of digits then fails the test for a space below and is treated
    // as part of the name.
    std::size_t i = 0;
    long num = 0;
    while (i < full.size() && full[i] >= '0' && full[i] <= '9' && num < 100000000) num = num * 10 + (full[i++] - '0');
    // The space after the digits is what makes them a number. In "1P/Halley" the digit is followed
    // by P, so number stays 0 and the whole text is kept as the name.
    if (i > 0 && i < full.size() && full[i] == ' ') {
        el.number = num;
        std::string_view rest = trim(full.substr(i));
        // A parenthesis after the name starts a second designation, which is dropped: "Ceres (A801
        // AA)" becomes "Ceres". In "12345 (2010 AB1)" the rest begins with the parenthesis, so
        // nothing is cut here and the next test strips the brackets to leave "2010 AB1".
        const std::size_t paren = rest.find(" (");
        if (paren != std::string_view::npos && paren > 0) rest = trim(rest.substr(0, paren));
        if (!rest.empty() && rest.front() == '(' && rest.back() == ')') rest = rest.substr(1, rest.size() - 2);
        set_name(el, rest);
        return;
    }
    // The size test keeps "()" as it is, since stripping it would leave an empty name.
    if (full.size() > 2 && full.front() == '(' && full.back() == ')') full = full.substr(1, full.size() - 2);
    set_name(el, full);
}

// The orbit-type letter stands just before the first slash, as in "1P/Halley" or "C/1995 O1". A
// slash in first place has no letter before it and does not count.
bool comet_name(std::string_view s) {
    s = trim(s);
    const std::size_t slash = s.find('/');
    if (slash == std::string_view::npos || slash == 0) return false;
    const char t = s[slash - 1];
    return std::strchr("PCDXIA", t) != nullptr;
}

void sbdb_row(const Row &row, long n, ReadResult &r) {
    // Takes a std::string, unlike the lambdas of the line formats, and moves it into the report.
    // Here too "return bad(...)" ends the row after one report.
    auto bad = [&](std::string why) { r.bad.push_back({n, std::move(why)}); };
    telva_minor_elements el = blank();
    std::string name;
    // The names are tried from the fullest to the barest, and a null or blank one is passed over.
    // An empty name after the loop thus means that none of the four columns had text.
    for (const char *k : {"full_name", "name", "pdes", "spkid"}) {
        const auto it = row.find(k);
        if (it != row.end() && it->second && !trim(*it->second).empty()) {
            name = std::string(*it->second);
            break;
        }
    }
    if (name.empty()) return bad("no name (full_name, name or pdes)");
    parse_full_name(name, el);
    double epoch;
    // A Julian date wins over the two MJD spellings. A column that is present but unreadable falls
    // through to the next, so a bad "epoch" is reported only when no MJD column can stand in for
    // it.
    if (const auto ep = field(row, "epoch")) {
        epoch = *ep;
    } else if (const auto mjd = field(row, "epoch_mjd")) {
        epoch = *mjd + kMjdZero;
    } else if (const auto mjd2 = field(row, "epoch.mjd")) {
        epoch = *mjd2 + kMjdZero;
    } else {
        return bad(present(row, "epoch") || present(row, "epoch_mjd") || present(row, "epoch.mjd")
                       ? "epoch is not a number" : "no epoch");
    }
    const auto e = field(row, "e"), inc = field(row, "i"), om = field(row, "om"), w = field(row, "w");
    if (!e) return bad(present(row, "e") ? "e is not a number" : "no e");
    if (!inc) return bad(present(row, "i") ? "i is not a number" : "no i");
    if (!om) return bad(present(row, "om") ? "om is not a number" : "no om");
    if (!w) return bad(present(row, "w") ? "w is not a number" : "no w");
    el.epoch_tdb = epoch;
    el.e = *e;
    el.i = *inc;
    el.node = *om;
    el.peri = *w;
    // q and tp are what the elements store, so they are taken directly when given; a and ma serve
    // as substitutes to derive them from.
    const auto q = field(row, "q"), a = field(row, "a"), tp = field(row, "tp"), ma = field(row, "ma");
    if (q) {
        el.q = *q;
    } else if (a) {
        // At e = 1 the product below would be 0 whatever a is, so q cannot be recovered. For a
        // hyperbola a is negative and so is 1 - e: a = -2 and e = 1.5 give q = 1. A sign of a that
        // does not suit e gives a negative q, which check_orbit refuses.
        if (*e == 1.0) return bad("a parabola cannot be given by a");
        el.q = *a * (1.0 - *e);
    } else {
        return bad("no q or a");
    }
    if (tp) {
        el.tp = *tp;
    } else if (ma) {
        // The semimajor axis is taken back from q, not from the "a" column, so this works for rows
        // that give only q: q = 0.9 and e = 0.1 give aa = 1. The division needs e below 1, and the
        // step from aa to tp is the one in from_a_and_m.
        if (!(*e < 1.0)) return bad("a mean anomaly needs e below 1 (give tp)");
        const double aa = el.q / (1.0 - *e);
        el.tp = epoch - (*ma * kPi / 180.0) / std::sqrt(kGmSun / (aa * aa * aa));
    } else {
        return bad("no tp or ma");
    }
    // Must come after parse_full_name, as it looks at the name stored in el. A row whose name has
    // no comet prefix still counts as a comet when it has M1 and no H.
    el.is_comet = comet_name(el.name) || (present(row, "M1") && !present(row, "H"));
    // These columns are optional: a value that cannot be read leaves the NaN, or the zero of A1 to
    // A3, from blank() and the row is still kept.
    if (const auto h = field(row, "H")) el.H = *h;
    if (const auto g = field(row, "G")) el.G = *g;
    if (const auto m1 = field(row, "M1")) el.M1 = *m1;
    if (const auto k1 = field(row, "K1")) el.K1 = *k1;
    if (const auto a1 = field(row, "A1")) el.A1 = *a1;
    if (const auto a2 = field(row, "A2")) el.A2 = *a2;
    if (const auto a3 = field(row, "A3")) el.A3 = *a3;
    keep(el, n, r);
}

// A JSON reader for what the query API writes: an object with "fields" (strings) and
// "data" (arrays of strings, numbers and nulls).  Anything else is skipped, to a depth of 64.
class Json {
public:
    // Holds a view and not a copy, so the text must outlive the reader.
    explicit Json(std::string_view t) : t_(t) {}

    // A recursive-descent pass in which each helper returns false at the first thing it cannot
    // accept and this method picks the message. "fields" and "data" may come in either order,
    // because rows are matched with their names only later, in read_elements. Reading ends at the
    // closing brace of the object. On failure, fields and rows may already be partly filled.
    bool document(std::vector<std::string> &fields, std::vector<std::vector<std::optional<std::string>>> &rows,
                  std::string &error) {
        ws();
        if (!eat('{')) return fail(error, "not a JSON object");
        ws();
        if (eat('}')) return true;
        for (;;) {
            ws();
            std::string key;
            if (!string(key)) return fail(error, "expected a key");
            ws();
            if (!eat(':')) return fail(error, "expected ':'");
            ws();
            if (key == "fields") {
                if (!string_array(fields)) return fail(error, "\"fields\" is not an array of strings");
            } else if (key == "data") {
                if (!data(rows)) return fail(error, "\"data\" is not an array of arrays of values");
            } else if (!skip(0)) {
                return fail(error, "malformed value");
            }
            ws();
            if (eat(',')) continue;
            if (eat('}')) return true;
            return fail(error, "expected ',' or '}'");
        }
    }

private:
    // Returns false so that a caller can set the message and leave in one statement.
    bool fail(std::string &error, const char *why) {
        error = why;
        return false;
    }
    void ws() { while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\n' || t_[p_] == '\r' || t_[p_] == '\t')) ++p_; }
    // Moves on only when the character matches, so a failed eat leaves the position for the next
    // alternative to be tried.
    bool eat(char c) {
        if (p_ < t_.size() && t_[p_] == c) { ++p_; return true; }
        return false;
    }
    // The text is appended to out, so callers pass an empty string. Running out of text before the
    // closing quote is a failure.
    bool string(std::string &out) {
        if (!eat('"')) return false;
        while (p_ < t_.size()) {
            const char c = t_[p_++];
            if (c == '"') return true;
            if (c == '\\') {
                if (p_ >= t_.size()) return false;
                const char e = t_[p_++];
                switch (e) {
                    case '"': case '\\': case '/': out.push_back(e); break;
                    // Control escapes become a space, so a name cannot carry a line break or tab
                    // into the output.
                    case 'b': case 'f': case 'n': case 'r': case 't': out.push_back(' '); break;
                    case 'u':
                        // The bounds test must come before the four digits are looked at. An
                        // escaped surrogate pair is two escapes, so it leaves two question marks.
                        if (p_ + 4 > t_.size()) return false;
                        for (int k = 0; k < 4; ++k)
                            if (!std::isxdigit(static_cast<unsigned char>(t_[p_ + k]))) return false;
                        p_ += 4;
                        out.push_back('?');  // names here are ASCII; others are not kept
                        break;
                    default: return false;
                }
            } else {
                // Raw control characters are not allowed in JSON strings. The cast is needed
                // because char may be signed, and UTF-8 bytes would then compare as negative and
                // be refused.
                if (static_cast<unsigned char>(c) < 0x20) return false;
                out.push_back(c);
            }
        }
        return false;
    }
    // A number, true, false or null as text (null: no value).
    bool scalar(std::optional<std::string> &out) {
        // A quoted value is taken as text whatever it holds; whether it is a number is decided
        // later by field().
        if (p_ < t_.size() && t_[p_] == '"') {
            std::string s;
            if (!string(s)) return false;
            out = std::move(s);
            return true;
        }
        // Gathers a run of characters that can occur in a number or in true, false and null, then
        // judges the token as a whole. Mixed runs such as "nul" or "1e" pass the scan but fail the
        // tests below.
        const std::size_t start = p_;
        while (p_ < t_.size() && std::strchr("+-.0123456789eEtruefalsn", t_[p_]) && t_[p_] != '\0') ++p_;
        const std::string_view tok = t_.substr(start, p_ - start);
        if (tok.empty()) return false;
        // An empty optional makes field() and present() treat the column as if the row did not
        // have it.
        if (tok == "null") { out.reset(); return true; }
        if (tok == "true" || tok == "false") { out = std::string(tok); return true; }
        // The number is parsed only to validate it. The row keeps its text, so JSON and CSV rows
        // reach sbdb_row in the same form.
        if (!number(tok)) return false;
        out = std::string(tok);
        return true;
    }
    // After a comma the loop demands another string, so a trailing comma as in ["a",] fails.
    bool string_array(std::vector<std::string> &out) {
        if (!eat('[')) return false;
        ws();
        if (eat(']')) return true;
        for (;;) {
            ws();
            std::string s;
            if (!string(s)) return false;
            out.push_back(std::move(s));
            ws();
            if (eat(',')) continue;
            return eat(']');
        }
    }
    bool data(std::vector<std::vector<std::optional<std::string>>> &rows) {
        if (!eat('[')) return false;
        ws();
        if (eat(']')) return true;
        for (;;) {
            ws();
            std::vector<std::optional<std::string>> row;
            if (!eat('[')) return false;
            ws();
            // An empty inner array is kept as a row without values. It still counts in the row
            // numbering, and read_elements reports it when the number of fields differs.
            if (!eat(']')) {
                for (;;) {
                    ws();
                    std::optional<std::string> v;
                    if (!scalar(v)) return false;
                    row.push_back(std::move(v));
                    ws();
                    if (eat(',')) continue;
                    if (eat(']')) break;
                    return false;
                }
            }
            rows.push_back(std::move(row));
            ws();
            if (eat(',')) continue;
            return eat(']');
        }
    }
    // Depth grows by one with each nested array or object, and the limit bounds the recursion, so
    // deeply nested input ends in an error and does not exhaust the stack.
    bool skip(int depth) {
        if (depth > 64) return false;
        ws();
        if (p_ >= t_.size()) return false;
        if (t_[p_] == '{' || t_[p_] == '[') {
            // The closing character is remembered before the opening one is passed, so one loop
            // serves objects and arrays; object merely adds the key and colon before each value.
            const char close = t_[p_] == '{' ? '}' : ']';
            const bool object = t_[p_] == '{';
            ++p_;
            ws();
            if (eat(close)) return true;
            for (;;) {
                ws();
                if (object) {
                    std::string k;
                    if (!string(k)) return false;
                    ws();
                    if (!eat(':')) return false;
                }
                if (!skip(depth + 1)) return false;
                ws();
                if (eat(',')) continue;
                return eat(close);
            }
        }
        // The value is parsed and dropped. A string, number, true, false or null ends the
        // recursion here.
        std::optional<std::string> v;
        return scalar(v);
    }

    std::string_view t_;
    // Position of the next unread character. It only moves forward, and reads of t_ are preceded
    // by a test against its size.
    std::size_t p_ = 0;
};

// One CSV record's fields (double-quoted fields with "" inside); false on an open quote.
bool csv_fields(std::string_view line, std::vector<std::optional<std::string>> &out) {
    // Splits at commas, and a comma at the end opens one more, empty field: "a,b," gives three
    // fields. The count must be exact because LineParser::csv compares it with the header's. The
    // output vector is reused from line to line, hence the clear.
    out.clear();
    std::size_t i = 0;
    for (;;) {
        std::string f;
        bool quoted = false;
        if (i < line.size() && line[i] == '"') {
            quoted = true;
            ++i;
            for (;;) {
                // The record is a single line, so a quoted field cannot continue on the next one,
                // and a quote still open at the end refuses the line.
                if (i >= line.size()) return false;
                if (line[i] == '"') {
                    // Two quotes in a row stand for one inside the field, so the character after a
                    // quote has to be looked at before the field is taken as closed.
                    if (i + 1 < line.size() && line[i + 1] == '"') { f.push_back('"'); i += 2; continue; }
                    ++i;
                    break;
                }
                f.push_back(line[i++]);
            }
            while (i < line.size() && line[i] != ',') ++i;
        } else {
            while (i < line.size() && line[i] != ',') f.push_back(line[i++]);
        }
        // A blank field without quotes means no value, like null in JSON. A quoted one is kept as
        // text even when empty.
        if (!quoted && trim(f).empty()) out.emplace_back(std::nullopt); else out.emplace_back(std::move(f));
        if (i >= line.size()) return true;
        ++i;  // the comma
    }
}

// The packed epoch is the telling part: free text long enough to hold an orbit seldom has a
// century letter, two digits and a valid month and day in columns 21 to 25. The date itself is
// discarded.
bool looks_mpcorb(std::string_view line) {
    double jd;
    return line.size() >= 103 && unpack_epoch(cols(line, 21, 25), jd);
}
// Lines of a line format longer than this are refused (MPCORB's are 202 bytes).
constexpr std::size_t kMaxLine = std::size_t{1} << 16;
// Lines a format is told from at most, and the text of a JSON document read whole at most.
constexpr std::size_t kDetectLines = 1000;
// 256 MiB. The line formats are streamed and need no such limit on the whole file.
constexpr std::size_t kMaxJsonBytes = std::size_t{256} << 20;

// The -errno of a file's problem (EIO when the system gave none).
int errno_of(const files::Problem &why) {
    // Running out of memory has the interface's own code and not a negative errno. The other
    // results are negative, so callers can return them as they are and tell them from 0.
    if (why.status == files::Status::out_of_memory) return TELVA_MINOR_NO_MEMORY;
    if (why.status == files::Status::too_large) return -EFBIG;
    if (why.status == files::Status::directory || why.status == files::Status::not_regular) return -EINVAL;
    return -(why.error ? why.error : EIO);
}

// The length test must come first, as it makes line[4] valid. The letter alone would match much
// ordinary text, so a number in the year columns is required too.
bool looks_comet(std::string_view line) {
    return line.size() >= 102 && std::strchr("PCDXIA", line[4]) && number(cols(line, 15, 18)).has_value();
}

}  // namespace

// Five characters: century letter, two year digits, then month and day as one base-62 digit
// apiece. K24AH is 20, 24, 10 and 17, so 2024 October 17 at 0h. jd is written only on success.
bool unpack_epoch(std::string_view s, double &jd) {
    if (s.size() != 5) return false;
    const int c = century(s[0]);
    if (c < 0 || s[1] < '0' || s[1] > '9' || s[2] < '0' || s[2] > '9') return false;
    const int year = c * 100 + (s[1] - '0') * 10 + (s[2] - '0');
    // A character that is no base-62 digit gives -1 here and is refused by the lower limits of the
    // next test.
    const int month = base62(s[3]), day = base62(s[4]);
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    jd = julian_day0(year, month, day);
    return true;
}

// The caller must trim p first, because its length selects the form: 5 for a numbered body, 7 for
// a provisional or survey designation. number stays 0 for the 7-character forms, which marks a
// body without a number.
bool unpack_designation(std::string_view p, std::string &out, long &number) {
    number = 0;
    out.clear();
    if (p.size() == 5) {
        // Numbered: 5 digits, a letter and 4 digits (A0000 = 100000), or ~ and 4 base-62
        // digits (620000 on).
        if (p[0] == '~') {
            // Base-62 digits count on from 620000: ~0000 is 620000 and ~000z is 620061.
            long v = 0;
            for (int k = 1; k < 5; ++k) {
                const int d = base62(p[k]);
                if (d < 0) return false;
                v = v * 62 + d;
            }
            number = 620000 + v;
        } else {
            // The first character counts ten-thousands and may be a letter. The largest value,
            // z9999, is 61 * 10000 + 9999 = 619999, just below the start of the tilde form, so the
            // two ranges do not overlap.
            const int lead = base62(p[0]);
            if (lead < 0) return false;
            long v = lead;
            for (int k = 1; k < 5; ++k) {
                if (p[k] < '0' || p[k] > '9') return false;
                v = v * 10 + (p[k] - '0');
            }
            number = v;
        }
        // "00000" decodes to 0, the value reserved for an unnumbered body, so it is refused.
        if (number <= 0) return false;
        out = std::to_string(number);
        return true;
    }
    if (p.size() != 7) return false;
    // Survey designations: PLS2040 -> 2040 P-L, T1S3138 -> 3138 T-1.
    if (p.substr(0, 3) == "PLS" || (p[0] == 'T' && p[2] == 'S' && p[1] >= '1' && p[1] <= '3')) {
        // This form is tested before the century letter, since P and T are no centuries and would
        // be refused below.
        for (int k = 3; k < 7; ++k)
            if (p[k] < '0' || p[k] > '9') return false;
        out = std::string(p.substr(3)) + (p[0] == 'P' ? " P-L" : std::string(" T-") + p[1]);
        return true;
    }
    const int c = century(p[0]);
    if (c < 0 || p[1] < '0' || p[1] > '9' || p[2] < '0' || p[2] > '9') return false;
    // The half-month letter runs from A to Y and the second letter from A to Z, both without I. In
    // the packed form the second letter comes last, after the cycle count, and the readable form
    // moves it forward.
    const char half = p[3], second = p[6];
    if (half < 'A' || half > 'Y' || half == 'I' || second < 'A' || second > 'Z' || second == 'I')
        return false;
    // The first cycle character may be a letter so that counts above 99 fit. In K07Tf8A the f is
    // 41, the count 418, and the result "2007 TA418".
    const int tens = base62(p[4]);
    if (tens < 0 || p[5] < '0' || p[5] > '9') return false;
    const int cycle = tens * 10 + (p[5] - '0');
    out = std::to_string(c * 100 + (p[1] - '0') * 10 + (p[2] - '0')) + ' ' + half + second;
    // A count of zero is left out, so J95X00A becomes "1995 XA" and not "1995 XA0".
    if (cycle > 0) out += std::to_string(cycle);
    return true;
}

// An opening brace settles JSON at once. Otherwise the lines are tried in turn until one is
// recognised, which lets text headers of MPCORB files pass by. TELVA_MINOR_FORMAT_AUTO as the
// result means that nothing was recognised.
int detect_format(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == '{') return TELVA_MINOR_FORMAT_SBDB_JSON;
    int found = TELVA_MINOR_FORMAT_AUTO;
    bool first = true;
    for_each_line(text, [&](std::string_view line, long) {
        if (trim(line).empty()) return true;
        // Only the first line with text can be a CSV header, so a later line of prose with commas
        // and the word "epoch" is not mistaken for one. Returning false from the callback ends the
        // scan.
        if (first) {
            first = false;
            const std::string_view t = trim(line);
            if (t.find(',') != std::string_view::npos &&
                (t.find("full_name") != std::string_view::npos || t.find("pdes") != std::string_view::npos ||
                 t.find("epoch") != std::string_view::npos)) {
                found = TELVA_MINOR_FORMAT_SBDB_CSV;
                return false;
            }
        }
        if (looks_mpcorb(line)) { found = TELVA_MINOR_FORMAT_MPCORB; return false; }
        if (looks_comet(line)) { found = TELVA_MINOR_FORMAT_MPC_COMET; return false; }
        return true;
    });
    return found;
}

namespace {

// The formats read line by line (MPCORB, MPC comets, SBDB CSV): each line is given in turn
// with its number, whether from a text in memory or from a file streamed, so both give the
// same elements and the same refused lines.
class LineParser {
public:
    // One parser serves one text: it carries the MPCORB header state and the CSV column names from
    // line to line. Lines must be given in order, and finish() called after the last, or held
    // lines would be lost without a report.
    explicit LineParser(int format) : format_(format) {}

    void line(std::string_view line, long n, ReadResult &r) {
        switch (format_) {
            case TELVA_MINOR_FORMAT_MPCORB: return mpcorb(line, n, r);
            case TELVA_MINOR_FORMAT_MPC_COMET:
                if (!trim(line).empty()) comet_line(line, n, r);
                return;
            case TELVA_MINOR_FORMAT_SBDB_CSV: return csv(line, n, r);
            default: return;
        }
    }

    // The end of the text: lines held as a possible header that no line of dashes closed
    // are orbits after all.
    void finish(ReadResult &r) { flush(r); }

private:
    // MPCORB.DAT opens with a text header ended by a line of dashes; a file without one
    // starts with the orbits.  Lines after a first line that is not an orbit are held (at
    // most kHeldLines) until a line of dashes ends the header, or an orbit or the limit
    // shows there was none.
    static constexpr std::size_t kHeldLines = 1000;
    // The first line decides between start and orbits or header; after that the state only moves
    // towards orbits. Once there, each line with text goes to mpcorb_line, which reports what it
    // cannot read.
    void mpcorb(std::string_view line, long n, ReadResult &r) {
        if (state_ == State::start) {
            state_ = looks_mpcorb(line) ? State::orbits : State::header;
        }
        if (state_ == State::header) {
            // rfind with position 0 tests whether the line begins with the dashes. The held lines
            // are then known to be header text and are dropped without being reported.
            if (line.rfind("-----", 0) == 0) {
                held_.clear();
                state_ = State::orbits;
                return;
            }
            if (!looks_mpcorb(line) && held_.size() < kHeldLines) {
                // The line is copied because it has to outlive this call, and its number is kept
                // so that a later report points at the right line.
                held_.emplace_back(n, std::string(line));
                return;
            }
            // There was no header, so the held lines are parsed first, keeping file order, and the
            // current line follows below.
            flush(r);
        }
        if (!trim(line).empty()) mpcorb_line(line, n, r);
    }
    void flush(ReadResult &r) {
        // Does nothing outside the header state, so finish() can be called for every format and
        // for texts whose header was already closed.
        if (state_ != State::header) return;
        state_ = State::orbits;
        for (const auto &[n, l] : held_)
            if (!trim(l).empty()) mpcorb_line(l, n, r);
        held_.clear();
    }

    void csv(std::string_view line, long n, ReadResult &r) {
        if (trim(line).empty()) return;
        if (!csv_fields(line, vals_)) {
            r.bad.push_back({n, "unterminated quoted field"});
            return;
        }
        // The first record with text supplies the column names, trimmed so that spaces after
        // commas do not hide a column. It has at least one field, so header_ is not empty
        // afterwards.
        if (header_.empty()) {
            for (const auto &v : vals_) header_.push_back(v ? std::string(trim(*v)) : std::string());
            return;
        }
        // Values are matched to names by position, so a missing or extra field would shift the
        // columns after it. Such a line is refused whole.
        if (vals_.size() != header_.size()) {
            r.bad.push_back({n, "line has " + std::to_string(vals_.size()) + " fields, the header " +
                                    std::to_string(header_.size())});
            return;
        }
        Row m;
        // When a column name occurs twice, the later value replaces the earlier one.
        for (std::size_t k = 0; k < header_.size(); ++k) m[header_[k]] = vals_[k];
        sbdb_row(m, n, r);
    }

    enum class State { start, header, orbits };
    int format_;
    State state_ = State::start;
    // Possible MPCORB header lines with their numbers, waiting for a line of dashes or a flush.
    std::vector<std::pair<long, std::string>> held_;
    std::vector<std::string> header_;
    std::vector<std::optional<std::string>> vals_;
};

}  // namespace

ReadResult read_elements(std::string_view text, int format) {
    ReadResult r;
    if (format == TELVA_MINOR_FORMAT_AUTO) format = detect_format(text);
    switch (format) {
        case TELVA_MINOR_FORMAT_MPCORB:
        case TELVA_MINOR_FORMAT_MPC_COMET:
        case TELVA_MINOR_FORMAT_SBDB_CSV: {
            LineParser p(format);
            for_each_line(text, [&](std::string_view line, long n) {
                p.line(line, n, r);
                return true;
            });
            p.finish(r);
            break;
        }
        case TELVA_MINOR_FORMAT_SBDB_JSON: {
            std::vector<std::string> fields;
            std::vector<std::vector<std::optional<std::string>>> rows;
            std::string error;
            if (!Json(text).document(fields, rows, error)) {
                // Row 0 stands for the document as a whole. After a syntax error none of its rows
                // are used, not even those read before the error.
                r.bad.push_back({0, "JSON: " + error});
                break;
            }
            // For JSON the reported number is the row's place in "data", counted from 1, and not a
            // line of the text. Refused rows count too.
            long n = 0;
            for (const auto &row : rows) {
                ++n;
                if (row.size() != fields.size()) {
                    r.bad.push_back({n, "row has " + std::to_string(row.size()) + " values for " +
                                            std::to_string(fields.size()) + " fields"});
                    continue;
                }
                Row m;
                for (std::size_t k = 0; k < fields.size(); ++k) m[fields[k]] = row[k];
                sbdb_row(m, n, r);
            }
            break;
        }
        default:
            // Also reached for TELVA_MINOR_FORMAT_AUTO when detect_format recognised nothing.
            r.status = TELVA_MINOR_BAD_ARGUMENT;
    }
    return r;
}

// Entries go to the callbacks as they are read, so a line format needs no memory for the whole
// catalogue. A nonzero return can follow after some callbacks have already run, when the file
// fails part way; a caller that wants all or nothing must discard what it got.
int read_file_each(const char *path, int format, const std::function<void(const telva_minor_elements &)> &element,
                   const std::function<void(const BadLine &)> &bad) {
    if (!path || format < TELVA_MINOR_FORMAT_AUTO || format > TELVA_MINOR_FORMAT_SBDB_CSV)
        return TELVA_MINOR_BAD_ARGUMENT;
    text::LineStream in;
    files::Problem why;
    if (in.open(path, &why, kMaxLine) != files::Status::ok) return errno_of(why);
    std::string_view line;
    long n = 0;
    bool cut = false;
    ReadResult r;
    // Empties r after passing its contents on, so nothing is handed out twice. Within one call
    // elements go before refused lines; as it runs after each line, the overall order still
    // follows the file, apart from held header lines.
    auto hand_out = [&] {
        for (const telva_minor_elements &el : r.elements) element(el);
        for (const BadLine &b : r.bad) bad(b);
        r.elements.clear();
        r.bad.clear();
    };
    // A JSON document is read whole (at most kMaxJsonBytes of text), told by its first
    // character that is not a space.
    std::string_view first;
    if (!in.peek(first)) return errno_of(in.problem());
    const std::size_t lead = first.find_first_not_of(" \t\r\n");
    // A file of nothing but spaces has no first character to test, so npos must be excluded before
    // indexing.
    if (format == TELVA_MINOR_FORMAT_SBDB_JSON ||
        (format == TELVA_MINOR_FORMAT_AUTO && lead != std::string_view::npos && first[lead] == '{')) {
        std::string text;
        if (!in.read_rest(text, kMaxJsonBytes)) return errno_of(in.problem());
        r = read_elements(text, TELVA_MINOR_FORMAT_SBDB_JSON);
        if (r.status) return r.status;
        hand_out();
        return 0;
    }
    // The other formats from their first lines, which are kept and read first.
    std::string head;
    // Number and cut flag of the lines stored in head, in the same order. Both are needed when the
    // lines are replayed, because head itself keeps just the text.
    std::vector<long> head_numbers;
    std::vector<bool> head_cut;
    bool more = true;
    if (format == TELVA_MINOR_FORMAT_AUTO) {
        // The count is tested first, so reaching the limit leaves more true and the unread rest of
        // the file is still read below. At the end of the file next() makes it false.
        while (head_numbers.size() < kDetectLines && (more = in.next(line, n, cut))) {
            head.append(line).push_back('\n');
            head_numbers.push_back(n);
            head_cut.push_back(cut);
            if (detect_format(head) != TELVA_MINOR_FORMAT_AUTO) break;
        }
        // The loop ends in the same way for a read error and for the end of the file; the stream's
        // status tells them apart. Without this test a failing disk would be reported as an
        // unknown format.
        if (in.status() != files::Status::ok) return errno_of(in.problem());
        format = detect_format(head);
        if (format == TELVA_MINOR_FORMAT_AUTO || format == TELVA_MINOR_FORMAT_SBDB_JSON) return TELVA_MINOR_BAD_ARGUMENT;
    }
    LineParser p(format);
    auto one = [&](std::string_view l, long number, bool was_cut) {
        // A cut line is reported and kept from the parser, which would otherwise read a truncated
        // record as if it were complete.
        if (was_cut) {
            r.bad.push_back({number, "line longer than " + std::to_string(kMaxLine) + " bytes"});
        } else {
            p.line(l, number, r);
        }
        hand_out();
    };
    // Replays the lines used for detection. Each was stored with a newline after it, so find()
    // succeeds for each entry of head_numbers. The parser thus sees the file from its first line,
    // header included.
    std::size_t at = 0;
    for (std::size_t k = 0; k < head_numbers.size(); ++k) {
        const std::size_t end = head.find('\n', at);
        one(std::string_view(head).substr(at, end - at), head_numbers[k], head_cut[k]);
        at = end + 1;
    }
    // Frees up to a thousand stored lines before the long streaming loop. It must wait until the
    // replay is over, as that works on views into head.
    head.clear();
    head.shrink_to_fit();
    while (more && in.next(line, n, cut)) one(line, n, cut);
    if (in.status() != files::Status::ok) return errno_of(in.problem());
    // finish() can still add held lines to r, so a last hand_out() has to follow it.
    p.finish(r);
    hand_out();
    return 0;
}

namespace {


// The length of the UTF-8 sequence that starts at t[i] (1 to 4), 0 when t[i] starts none,
// -1 when it is a lead byte whose sequence the text ends inside.
int utf8_sequence(std::string_view t, std::size_t i) {
    const auto c = static_cast<unsigned char>(t[i]);
    int len;
    unsigned min;
    if (c < 0x80) return 1;
    // C0 and C1 could only start overlong forms, and bytes from F5 on would lie beyond U+10FFFF,
    // so they start no sequence. min is the smallest code point that needs this length.
    if (c >= 0xC2 && c <= 0xDF) len = 2, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, min = 0x10000;
    else return 0;
    // The mask keeps the payload of the lead byte: 5 bits for two bytes, 4 for three, 3 for four.
    // For C3 A9 that is 3, and 3 << 6 | 0x29 gives 0xE9.
    unsigned cp = c & (0x3F >> (len - 1));
    for (int k = 1; k < len; ++k) {
        if (i + static_cast<std::size_t>(k) >= t.size()) {
            // The text ends inside: a cut sequence if the bytes so far continue it.
            for (std::size_t j = i + 1; j < t.size(); ++j)
                if ((static_cast<unsigned char>(t[j]) & 0xC0) != 0x80) return 0;
            return -1;
        }
        const auto d = static_cast<unsigned char>(t[i + static_cast<std::size_t>(k)]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), values beyond Unicode and
    // surrogates. The lead byte ranges alone do not exclude these.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

void copy_name(char *out, std::size_t size, std::string_view name) {
    if (!out || size == 0) return;
    // UTF-8 as it is; a byte that starts no sequence read as Latin-1 (every byte is a Latin-1
    // character).  A sequence the text ends inside is a character cut by the end of the
    // field, and dropped, when the rest is UTF-8 and the text has other characters beyond
    // ASCII, fills its field, or has continuation bytes after the lead (no Latin-1 text
    // puts a C1 control after an accented letter); a lone lead byte at the end of a text
    // that is otherwise ASCII is read as Latin-1 ("Caf\xe9").
    bool multibyte = false, stray = false, long_tail = false;
    // A first pass that only classifies, since how to treat a cut tail depends on the whole text.
    // A negative length jumps to the end, so it can occur once, as the last step.
    for (std::size_t i = 0; i < name.size();) {
        const int len = utf8_sequence(name, i);
        if (len > 1) multibyte = true;
        if (len == 0) stray = true;
        if (len < 0) long_tail = name.size() - i >= 2;
        i += len > 0 ? static_cast<std::size_t>(len) : len == 0 ? 1 : name.size() - i;
    }
    // Text at least as long as the field can hold is taken as having been cut to fit.
    const bool cut_field = name.size() >= size - 1;
    std::string text;
    for (std::size_t i = 0; i < name.size();) {
        const int len = utf8_sequence(name, i);
        if (len > 0) {
            text.append(name.substr(i, static_cast<std::size_t>(len)));
            i += static_cast<std::size_t>(len);
        } else if (len < 0 && !stray && (multibyte || cut_field || long_tail)) {
            break;
        } else {
            // A byte that gets here is 0x80 or above, as ASCII has length 1, so its two UTF-8
            // bytes can be formed directly: E9 becomes C3 A9. The text can grow this way, which is
            // why it is shortened to the field after conversion and not before.
            const auto c = static_cast<unsigned char>(name[i++]);
            text.push_back(static_cast<char>(0xC0 | (c >> 6)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    // At most size - 1 bytes, never inside a character.
    std::size_t n = std::min(text.size(), size - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    // n is at most size - 1, so the terminator fits. An empty name gives an empty string.
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Returns 0 or a negative errno. Out of memory is -ENOMEM here, while errno_of gives
// TELVA_MINOR_NO_MEMORY for the same status, so the two mappings are not interchangeable.
int read_whole_file(const char *path, std::size_t max_bytes, std::string &out) {
    // Through the library's one opener: regular files only, never blocking, capped.
    files::Problem why;
    switch (files::read_file(path, max_bytes, out, &why)) {
        case files::Status::ok: return 0;
        case files::Status::too_large: return -EFBIG;
        case files::Status::directory:
        case files::Status::not_regular: return -EINVAL;
        case files::Status::out_of_memory: return -ENOMEM;
        default: return -(why.error ? why.error : EIO);
    }
}

}  // namespace telva::minor

// ---- C interface -------------------------------------------------------------------------

namespace {

// Copies the vectors into C arrays that out then owns and telva_minor_file_free releases. A status
// in r is returned before out is touched.
int fill(const telva::minor::ReadResult &r, telva_minor_file *out) {
    if (r.status) return r.status;
    out->n = r.elements.size();
    out->n_bad = r.bad.size();
    // One element more than needed, so that an empty list still asks for a nonzero size and a null
    // pointer means failure and nothing else.
    out->elements = static_cast<telva_minor_elements *>(std::calloc(r.elements.size() + 1, sizeof(telva_minor_elements)));
    out->bad = static_cast<telva_minor_bad_line *>(std::calloc(r.bad.size() + 1, sizeof(telva_minor_bad_line)));
    if (!out->elements || !out->bad) {
        // One of the two allocations may have succeeded. The free accepts a null for the other and
        // resets the counts already set.
        telva_minor_file_free(out);
        return TELVA_MINOR_NO_MEMORY;
    }
    if (!r.elements.empty()) std::memcpy(out->elements, r.elements.data(), r.elements.size() * sizeof(telva_minor_elements));
    for (std::size_t k = 0; k < r.bad.size(); ++k) {
        out->bad[k].line = r.bad[k].line;
        // Copies at most one byte less than the field; calloc has zeroed the last one, so a long
        // reason is cut but still terminated.
        std::strncpy(out->bad[k].reason, r.bad[k].reason.c_str(), sizeof out->bad[k].reason - 1);
    }
    return 0;
}

}  // namespace

extern "C" {

// out is reset before the other arguments are checked, so after an error return it is an empty
// result that telva_minor_file_free can take.
int telva_minor_read_text(const char *text, size_t len, int format, telva_minor_file *out) {
    if (!out) return TELVA_MINOR_BAD_ARGUMENT;
    *out = telva_minor_file{};
    // A null text is accepted with length 0 and read as an empty text.
    if (!text && len) return TELVA_MINOR_BAD_ARGUMENT;
    if (format < TELVA_MINOR_FORMAT_AUTO || format > TELVA_MINOR_FORMAT_SBDB_CSV) return TELVA_MINOR_BAD_ARGUMENT;
    // Exceptions must not cross into C callers, so a failed allocation is turned into a status.
    try {
        return fill(telva::minor::read_elements(std::string_view(text ? text : "", len), format), out);
    } catch (const std::bad_alloc &) {
        return TELVA_MINOR_NO_MEMORY;
    }
}

int telva_minor_read_file(const char *path, int format, telva_minor_file *out) {
    if (!out) return TELVA_MINOR_BAD_ARGUMENT;
    *out = telva_minor_file{};
    if (!path) return TELVA_MINOR_BAD_ARGUMENT;
    if (format < TELVA_MINOR_FORMAT_AUTO || format > TELVA_MINOR_FORMAT_SBDB_CSV) return TELVA_MINOR_BAD_ARGUMENT;
    try {
        // Collects what the callbacks deliver. If reading fails part way the collection is dropped
        // and out stays empty, so a C caller gets the whole file or nothing.
        telva::minor::ReadResult r;
        const int rc = telva::minor::read_file_each(
            path, format, [&](const telva_minor_elements &el) { r.elements.push_back(el); },
            [&](const telva::minor::BadLine &b) { r.bad.push_back(b); });
        if (rc) return rc;
        return fill(r, out);
    } catch (const std::bad_alloc &) {
        return TELVA_MINOR_NO_MEMORY;
    }
}

int telva_minor_bundled_path(char *buf, size_t size) {
    for (const std::string &path : telva::data::candidates("minor_bodies.json")) {
        if (::access(path.c_str(), R_OK) == 0) {
            // The first readable candidate decides: when its path does not fit, the call fails and
            // no later candidate is tried. The length counts the terminator, and -1 also stands
            // for no readable file.
            if (!buf || path.size() + 1 > size) return -1;
            std::memcpy(buf, path.c_str(), path.size() + 1);
            return 0;
        }
    }
    return -1;
}

void telva_minor_file_free(telva_minor_file *f) {
    // Null is accepted, and the struct is reset after the release, so a second call on it frees
    // null pointers, which does nothing. The struct itself belongs to the caller.
    if (!f) return;
    std::free(f->elements);
    std::free(f->bad);
    *f = telva_minor_file{};
}

}  // extern "C"
