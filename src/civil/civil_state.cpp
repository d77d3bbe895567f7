// The C interface of telva_civil.h's time functions over the process-wide state.
#include "civil/civil_state.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <sstream>

#include "civil/delta_t_model.hpp"
#include "civil/eop_series.hpp"
#include "civil/time_text.hpp"
#include "common/data_dirs.hpp"
#include "common/files.hpp"
#include "telva_civil.h"

namespace telva::civil {

namespace {

// Julian days begin at noon, so a civil midnight ends in .5. The day splitting in utc_iso_text and
// utc_to_calendar rests on the same fact.
constexpr double kUnixEpochJd = 2440587.5;  // 1970 January 1, 0h UTC
constexpr const char *kSystemLeapTable = "/usr/share/zoneinfo/leap-seconds.list";
constexpr const char *kLeapTableName = "leap-seconds.list";
// The largest files read: a leap-second table is a few kilobytes (1 MiB is room for a
// century of comments); the full daily C04 series since 1962 is about 4 MB.
constexpr std::uint64_t kLeapTableCap = 1u << 20;
constexpr std::uint64_t kEopSeriesCap = 64u << 20;

// Everything the civil-time functions remember.  One lock guards all of it.
struct CivilState {
    // Not recursive: a function that holds it must not call an exported function that takes it.
    // This is why utc_to_tt, utc_to_tt2 and tt_to_utc call delta_t before they lock.
    std::mutex lock;
    std::optional<LeapTable> table;  // the leap-second table in use; loaded on first use
    bool table_tried = false;        // the default search ran (and found nothing if !table)
    bool expiry_reported = false;    // the expired-table message was given for this table
    std::optional<EopSeries> eop;    // the series of eop_load, if any
    std::string message;             // civil_last_message
};

// Built on the first call, so a static initialiser in another source file can use the civil
// functions too.
CivilState &state() {
    static CivilState s;
    return s;
}

// Call with the lock held. The stored message is replaced, not appended to, so civil_last_message
// gives the latest one only, while stderr gets each. Copying the text can throw, so the noexcept
// callers wrap this in a try block.
void say(CivilState &s, const std::string &m) {
    s.message = m;
    std::fprintf(stderr, "telvac: %s\n", m.c_str());
}

// The calendar date that holds jd; the hour is dropped.
std::string iso_date(double jd) {
    short y, mo, d;
    double h;
    cal_date(jd, &y, &mo, &d, &h);
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, mo, d);
    return out;
}

// Call with the lock held. The expiry is compared with the clock, not with the date being
// converted, so converting a far future date does not trigger the message. The flag is set before
// the text is built, so running out of memory there loses the message instead of repeating the
// attempt at each call.
void report_expiry(CivilState &s) noexcept {
    if (!s.table || s.expiry_reported) return;
    if (s.table->expires < clock_jd_utc()) {
        s.expiry_reported = true;
        try {
            say(s, "the leap-second table " + s.table->path + " expired on " + iso_date(s.table->expires) +
                       "; UTC after that date may lack leap seconds announced since");
        } catch (...) {
        }
    }
}

// The table in use, loaded by the default search on first use; null when there is none.
const LeapTable *table_locked(CivilState &s) {
    // A failed search is remembered in table_tried, so later calls do not read the candidate files
    // again. civil_use_leap_table with a null path clears the flag and allows a new search.
    if (!s.table && !s.table_tried) {
        // Set before the search, so that one ended by an exception counts as tried too.
        s.table_tried = true;
        try {
            std::string messages;
            s.table = newest_leap_table(default_leap_table_candidates(), messages);
            if (!messages.empty()) say(s, messages);
            if (!s.table) say(s, "no leap-second table found (looked for " + std::string(kSystemLeapTable) +
                                     " and the bundled " + kLeapTableName + ")");
        } catch (...) {
            s.table.reset();  // out of memory: no table, and the callers say so by status
        }
        // A newly loaded table is due its own expiry message, whatever was said of the one before.
        s.expiry_reported = false;
    }
    // Checked at each use, not just after loading, so a process that runs past the expiry date
    // reports it at the next conversion.
    report_expiry(s);
    // Points into the shared state: use it only while the lock is held, since another thread may
    // then replace the table.
    return s.table ? &*s.table : nullptr;
}

// True for NaN and both infinities. Arguments are tested with it first because NaN would slip
// through the range comparisons that follow.
bool bad(double v) { return !std::isfinite(v); }

// TT - UTC in days at a UTC date (after the start of UTC), with the status of the date.
short tt_jd_locked(const LeapTable &t, double jd_utc, double &jd_tt) {
    // TT runs a constant kTTminusTAI seconds ahead of TAI, so the leap-second table enters only in
    // the step from UTC to TAI.
    jd_tt = utc_to_tai_jd(t, jd_utc) + kTTminusTAI / kSecondsPerDay;
    // A date after the expiry still gets its value; the status warns that leap seconds announced
    // later may be lacking.
    return jd_utc > t.expires ? TELVA_CIVIL_PAST_TABLE : TELVA_CIVIL_OK;
}

}  // namespace

// The order matters only for ties: newest_leap_table keeps the earlier of two tables with the same
// update date, so the system's table wins over an equally recent bundled one.
std::vector<std::string> default_leap_table_candidates() {
    std::vector<std::string> c{kSystemLeapTable};
    for (auto &path : data::candidates(kLeapTableName)) c.push_back(std::move(path));
    return c;
}

// Reads each candidate and keeps the one with the latest update date, not the first that works, so
// an old system table does not hide a newer bundled one. Returns empty if none can be read and
// parsed.
std::optional<LeapTable> newest_leap_table(const std::vector<std::string> &candidates,
                                           std::string &messages) {
    std::optional<LeapTable> best;
    for (const std::string &path : candidates) {
        std::string text, error;
        // A candidate that cannot be read is passed over without a message, since a system may
        // well lack some of these files. One that is read but does not parse is reported below.
        if (files::read_file(path, kLeapTableCap, text) != files::Status::ok) continue;
        auto t = parse_leap_table(text, path, error);
        if (!t) {
            messages += (messages.empty() ? "" : "; ") + error + " (not used)";
            continue;
        }
        // Strictly later, so the first of equals stays.
        if (!best || t->updated > best->updated) best = std::move(t);
    }
    return best;
}

// system_clock counts from the Unix epoch in days of 86400 s, without leap seconds, so dividing by
// the day length gives the Julian date directly: 86400 s after the epoch is 2440588.5.
double clock_jd_utc() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return kUnixEpochJd + std::chrono::duration<double>(now).count() / kSecondsPerDay;
}

// Returns the state to that of a fresh process: the next function that needs a leap-second table
// runs the default search again, and a loaded Earth-orientation series is dropped.
void reset_civil_for_tests() {
    CivilState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.table.reset();
    s.table_tried = false;
    s.expiry_reported = false;
    s.eop.reset();
    s.message.clear();
}

// Reads (at most cap bytes) and parses the file path into slot (left as it was on failure,
// with the reason said): TELVA_CIVIL_OK, TELVA_CIVIL_CANNOT_OPEN (any failure to open or
// read it: missing, not a regular file, larger than cap, out of memory) or
// TELVA_CIVIL_BAD_FILE.
template <typename Parsed, typename Parse>
short read_into(CivilState &s, const char *path, const char *what, std::uint64_t cap, Parse parse,
                std::optional<Parsed> &slot) noexcept {
    // The caller holds the lock. Exceptions are caught here because the callers are C functions,
    // through which none may pass.
    try {
        std::string text, error;
        files::Problem why;
        if (files::read_file(path, cap, text, &why) != files::Status::ok) {
            say(s, std::string("cannot read ") + what + " " + why.message);
            return TELVA_CIVIL_CANNOT_OPEN;
        }
        auto parsed = parse(text, path, error);
        if (!parsed) {
            say(s, error + " (refused)");
            return TELVA_CIVIL_BAD_FILE;
        }
        // The only write to slot, reached after reading and parsing have both succeeded, so a
        // failed load leaves the former data in use.
        slot = std::move(parsed);
        return TELVA_CIVIL_OK;
    } catch (...) {
        // Only memory can run out here; the state in use stays.
        s.message = std::string("cannot read ") + what + ": out of memory";
        return TELVA_CIVIL_CANNOT_OPEN;
    }
}

}  // namespace telva::civil

using namespace telva::civil;

extern "C" {

short civil_use_leap_table(const char *path) {
    CivilState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (path == nullptr) {
        // Both must be cleared: with table_tried left set, table_locked would return null without
        // searching. The search itself waits until a table is next needed.
        s.table.reset();
        s.table_tried = false;
        return TELVA_CIVIL_OK;
    }
    // On failure the table and both flags stay as they were, so a default search that has not yet
    // run can still take place later.
    const short status = read_into(s, path, "the leap-second table", kLeapTableCap, parse_leap_table, s.table);
    if (status != TELVA_CIVIL_OK) return status;
    s.table_tried = true;
    // Lets the new table report its own expiry, at once instead of at the first conversion.
    s.expiry_reported = false;
    report_expiry(s);
    return TELVA_CIVIL_OK;
}

// Runs the default search if no table is loaded yet. Each output may be null; without a table the
// numbers are zero and the path is empty. A path longer than the buffer is cut to fit and still
// terminated.
short civil_leap_table_info(char *path, size_t path_size, double *updated, double *expires,
                            int *leaps) {
    CivilState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    const LeapTable *t = table_locked(s);
    if (path && path_size) {
        const std::string p = t ? t->path : "";
        std::snprintf(path, path_size, "%s", p.c_str());
    }
    if (updated) *updated = t ? t->updated : 0.0;
    if (expires) *expires = t ? t->expires : 0.0;
    if (leaps) *leaps = t ? t->leaps : 0;
    return t ? TELVA_CIVIL_OK : TELVA_CIVIL_NO_TABLE;
}

const char *civil_last_message(void) {
    CivilState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // A copy per thread, so that the text stays valid while another thread writes a message.
    thread_local std::string copy;
    // The returned pointer holds until the same thread calls this function again, which overwrites
    // the copy.
    copy = s.message;
    return copy.c_str();
}

// Finds the midnight that begins the day, asks the table how long that day is, rounds the clock
// time to the digits wanted, moves to the next day if the rounding calls for it, and only then
// formats. The text is emptied first, so a refused call leaves an empty string.
short utc_iso_text(double jd_utc, int digits, char *text, size_t size) {
    if (text && size) text[0] = '\0';
    if (!text || size == 0 || digits < 0 || digits > 9 || bad(jd_utc) || std::fabs(jd_utc) > 1e9)
        return TELVA_CIVIL_BAD_ARGUMENT;
    // The midnight at or before jd_utc. Noon of 1970 January 1 is 2440588.0: less 0.5 and floored
    // it is 2440587, plus 0.5 it is 2440587.5.
    double day_start = std::floor(jd_utc - 0.5) + 0.5;
    double step = 0.0;
    short status = TELVA_CIVIL_OK;
    // The length of the day that begins at start, and the status of a date in it.
    auto day_length = [&](double start, double &length) -> short {
        // Days before UTC have 86400 s and need no table, so they can be written even where none
        // is installed.
        if (start < kFirstUtcJd) {
            length = kSecondsPerDay;
            return TELVA_CIVIL_BEFORE_UTC;
        }
        CivilState &s = state();
        // Held for this lookup only: the lambda may run twice in one call, and the lock would
        // block on itself if the first run still held it.
        std::lock_guard<std::mutex> g(s.lock);
        const LeapTable *t = table_locked(s);
        if (!t) return TELVA_CIVIL_NO_TABLE;
        // day_step is what the day has beyond 86400 s: 1 for a leap second, which makes 86401.
        length = kSecondsPerDay + day_step(*t, start);
        return start > t->expires ? TELVA_CIVIL_PAST_TABLE : TELVA_CIVIL_OK;
    };
    double length;
    status = day_length(day_start, length);
    // The status codes are ordered: those from TELVA_CIVIL_BAD_ARGUMENT up come without a result,
    // here leaving length unset, while lower ones such as TELVA_CIVIL_PAST_TABLE accompany a
    // usable value.
    if (status >= TELVA_CIVIL_BAD_ARGUMENT) return status;
    step = length - kSecondsPerDay;
    // The fraction of the day is spread over its true length, so on a day with a leap second it is
    // multiplied by 86401. Rounding comes before the split into fields, so that a time just short
    // of midnight can carry into the next date.
    const ClockFields c = round_clock((jd_utc - day_start) * (kSecondsPerDay + step), length, digits);
    if (c.next_day) {
        day_start += 1.0;
        double unused;
        // Asked again because the new day can have another status: it may be the first one past
        // the table's expiry, or the first of UTC.
        status = day_length(day_start, unused);
        if (status >= TELVA_CIVIL_BAD_ARGUMENT) return status;
    }
    short y, mo, d;
    double h;
    cal_date(day_start, &y, &mo, &d, &h);
    if (mo == 0) return TELVA_CIVIL_BAD_ARGUMENT;  // a year beyond -32768 to 32767
    // Years 0-9999 in four digits, others with a sign and at least four (ISO 8601's expanded
    // years): -0001 is the year before 0000.
    char year[16];
    if (y >= 0 && y <= 9999) std::snprintf(year, sizeof year, "%04d", y);
    else std::snprintf(year, sizeof year, "%c%04d", y < 0 ? '-' : '+', y < 0 ? -y : y);
    // Ten to the power digits: second_units counts seconds in steps of 1/unit.
    const long long unit = [&] {
        long long u = 1;
        for (int i = 0; i < digits; ++i) u *= 10;
        return u;
    }();
    char second[48];
    if (digits == 0) {
        std::snprintf(second, sizeof second, "%02lld", static_cast<long long>(c.second_units));
    } else {
        // With 3 digits, 59007 units split into 59 and 7, and the padding to width 3 gives 59.007.
        std::snprintf(second, sizeof second, "%02lld.%0*lld", static_cast<long long>(c.second_units / unit), digits,
                      static_cast<long long>(c.second_units % unit));
    }
    const int n = std::snprintf(text, size, "%s-%02d-%02dT%02d:%02d:%sZ", year, mo, d, c.hour, c.minute, second);
    // snprintf returns the length the whole text needs. A cut date could pass for a valid one, so
    // it is erased. With digits 0 and a four-digit year the text takes 20 characters, hence a
    // buffer of at least 21.
    if (n < 0 || static_cast<size_t>(n) >= size) {
        text[0] = '\0';
        return TELVA_CIVIL_BAD_ARGUMENT;
    }
    return status;
}

// Gives the midnight that begins the UTC day in utc1 and the fraction of that day in utc2. Parsing
// only yields fields; whether they form a real date and time is decided by utc_from_calendar2.
short utc_from_iso2(const char *text, double *utc1, double *utc2) {
    if (utc1) *utc1 = 0.0;
    if (utc2) *utc2 = 0.0;
    if (!text || !utc1 || !utc2) return TELVA_CIVIL_BAD_ARGUMENT;
    std::optional<IsoFields> f;
    try {
        f = parse_iso_utc(text);
    } catch (...) {
        return TELVA_CIVIL_BAD_ARGUMENT;  // out of memory on a text of megabytes
    }
    if (!f) return TELVA_CIVIL_BAD_ARGUMENT;
    const IsoFields u = to_utc(*f);
    // Tested on the fields to_utc returns, the ones used from here on, because the cast to short
    // below would change a year outside this range.
    if (u.year < -32768 || u.year > 32767) return TELVA_CIVIL_BAD_ARGUMENT;
    return utc_from_calendar2(static_cast<short>(u.year), static_cast<short>(u.month), static_cast<short>(u.day),
                              static_cast<short>(u.hour), static_cast<short>(u.minute), u.second, utc1, utc2);
}

short utc_from_iso(const char *text, double *jd_utc) {
    if (jd_utc) *jd_utc = 0.0;
    if (!jd_utc) return TELVA_CIVIL_BAD_ARGUMENT;
    double day_start, fraction;
    const short status = utc_from_iso2(text, &day_start, &fraction);
    // The sum is coarser than the two parts: a double near 2.45 million has steps of about 4.7e-10
    // day, or 40 microseconds. Callers who need better use utc_from_iso2.
    if (status < TELVA_CIVIL_BAD_ARGUMENT) *jd_utc = day_start + fraction;
    return status;
}

short tai_minus_utc(double jd_utc, double *seconds) {
    if (seconds) *seconds = 0.0;
    if (!seconds || bad(jd_utc)) return TELVA_CIVIL_BAD_ARGUMENT;
    // Before UTC there is no such difference to give, so seconds stays 0 and no table is loaded.
    if (jd_utc < kFirstUtcJd) return TELVA_CIVIL_BEFORE_UTC;
    CivilState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    const LeapTable *t = table_locked(s);
    if (!t) return TELVA_CIVIL_NO_TABLE;
    *seconds = tai_minus_utc_at(*t, jd_utc);
    return jd_utc > t->expires ? TELVA_CIVIL_PAST_TABLE : TELVA_CIVIL_OK;
}

short utc_to_tt(double jd_utc, double *jd_tt) {
    if (jd_tt) *jd_tt = 0.0;
    if (!jd_tt || bad(jd_utc)) return TELVA_CIVIL_BAD_ARGUMENT;
    // Before UTC the date is taken as UT1, and delta_t is TT - UT1. delta_t takes the lock itself,
    // so this branch must stay ahead of the lock_guard.
    if (jd_utc < kFirstUtcJd) {
        double dt;
        delta_t(jd_utc, &dt, nullptr, nullptr);
        *jd_tt = jd_utc + dt / kSecondsPerDay;
        return TELVA_CIVIL_BEFORE_UTC;
    }
    CivilState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    const LeapTable *t = table_locked(s);
    if (!t) return TELVA_CIVIL_NO_TABLE;
    return tt_jd_locked(*t, jd_utc, *jd_tt);
}

short utc_to_tt2(double utc1, double utc2, double *tt1, double *tt2) {
    if (tt1) *tt1 = 0.0;
    if (tt2) *tt2 = 0.0;
    if (!tt1 || !tt2 || bad(utc1) || bad(utc2)) return TELVA_CIVIL_BAD_ARGUMENT;
    // The sum only chooses the branch and the status. The results are built from the separate
    // parts, which keeps their finer resolution.
    const double jd_utc = utc1 + utc2;
    // Two finite parts can still overflow to infinity when added.
    if (bad(jd_utc)) return TELVA_CIVIL_BAD_ARGUMENT;
    if (jd_utc < kFirstUtcJd) {
        double dt;
        delta_t(jd_utc, &dt, nullptr, nullptr);
        *tt1 = utc1;
        *tt2 = utc2 + dt / kSecondsPerDay;
        return TELVA_CIVIL_BEFORE_UTC;
    }
    CivilState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    const LeapTable *t = table_locked(s);
    if (!t) return TELVA_CIVIL_NO_TABLE;
    // The offset to TT is then added to the fraction, not to the day, where it would be rounded to
    // the coarse steps of a large number.
    const TwoPartDate tai = utc_to_tai_two_part(*t, utc1, utc2);
    *tt1 = tai.day;
    *tt2 = tai.fraction + kTTminusTAI / kSecondsPerDay;
    return jd_utc > t->expires ? TELVA_CIVIL_PAST_TABLE : TELVA_CIVIL_OK;
}

short tt_to_utc(double jd_tt, double *jd_utc) {
    if (jd_utc) *jd_utc = 0.0;
    if (!jd_utc || bad(jd_tt)) return TELVA_CIVIL_BAD_ARGUMENT;
    // The leap-second table relates UTC to TAI, so the constant TT offset comes off first.
    const double jd_tai = jd_tt - kTTminusTAI / kSecondsPerDay;
    // TAI - UTC was 1.42 s at the start of UTC.
    if (jd_tai < kFirstUtcJd + 1.4228180 / kSecondsPerDay) {
        // Before UTC, UTC means UT1: solve UT1 + delta_t(UT1) = TT (delta_t changes slowly).
        double u = jd_tt;
        // Each pass takes delta_t at the last estimate, and the error shrinks by the rate at which
        // delta_t changes. With a delta_t of 30 s growing by 1e-8 s per second, the start is 30 s
        // off and the first pass leaves about 3e-7 s. delta_t locks for itself, so the loop runs
        // before the lock is taken.
        for (int i = 0; i < 4; ++i) {
            double dt;
            delta_t(u, &dt, nullptr, nullptr);
            u = jd_tt - dt / kSecondsPerDay;
        }
        *jd_utc = u;
        return TELVA_CIVIL_BEFORE_UTC;
    }
    CivilState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    const LeapTable *t = table_locked(s);
    if (!t) return TELVA_CIVIL_NO_TABLE;
    *jd_utc = tai_to_utc_jd(*t, jd_tai);
    // The expiry is a UTC date, so it is compared with the result, not with the TT argument.
    return *jd_utc > t->expires ? TELVA_CIVIL_PAST_TABLE : TELVA_CIVIL_OK;
}

short utc_from_calendar2(short year, short month, short day, short hour, short minute,
                         double second, double *utc1, double *utc2) {
    if (utc1) *utc1 = 0.0;
    if (utc2) *utc2 = 0.0;
    // Written as a negated comparison so that a NaN second is refused too. The upper limits of day
    // and second are missing here because they depend on the month and on the leap-second table;
    // both are tested below.
    if (!utc1 || !utc2 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || !(second >= 0.0))
        return TELVA_CIVIL_BAD_ARGUMENT;
    const double day_start = julian_date(year, month, day, 0.0);
    short y2, m2, d2;
    double h2;
    cal_date(day_start, &y2, &m2, &d2, &h2);
    // A day the month does not have is found by the round trip: 31 April becomes a Julian date
    // that reads back as 1 May, which differs from what was given.
    if (y2 != year || m2 != month || d2 != day) return TELVA_CIVIL_BAD_ARGUMENT;  // 31 April
    double step = 0.0;
    short status = TELVA_CIVIL_OK;
    if (day_start >= kFirstUtcJd) {
        CivilState &s = state();
        std::lock_guard<std::mutex> g(s.lock);
        const LeapTable *t = table_locked(s);
        if (!t) return TELVA_CIVIL_NO_TABLE;
        step = day_step(*t, day_start);
        if (day_start > t->expires) status = TELVA_CIVIL_PAST_TABLE;
    } else {
        status = TELVA_CIVIL_BEFORE_UTC;
    }
    // The last minute of the day holds the step: 61 s with a leap second, 59.95 s on
    // 1961 July 31, whose UTC skipped its last 0.05 s.
    const double limit = (hour == 23 && minute == 59) ? 60.0 + step : 60.0;
    // With a leap second the limit is 61, so 23:59:60.5 passes; on an ordinary day it is 60 and
    // the same time is refused. This also stops an infinite second.
    if (!(second < limit)) return TELVA_CIVIL_BAD_ARGUMENT;
    // The fraction is of the day's true length: noon on a day with a leap second is 43200 / 86401
    // = 0.499994, not 0.5. utc_to_calendar multiplies by the same length, so the two must change
    // together.
    const double elapsed = hour * 3600.0 + minute * 60.0 + second;
    *utc1 = day_start;
    *utc2 = elapsed / (kSecondsPerDay + step);
    return status;
}

short utc_from_calendar(short year, short month, short day, short hour, short minute,
                        double second, double *jd_utc) {
    if (jd_utc) *jd_utc = 0.0;
    if (!jd_utc) return TELVA_CIVIL_BAD_ARGUMENT;
    double day_start, fraction;
    const short status = utc_from_calendar2(year, month, day, hour, minute, second, &day_start, &fraction);
    // Dates before UTC or past the table still give a value; for refused fields jd_utc stays 0.
    if (status < TELVA_CIVIL_BAD_ARGUMENT) *jd_utc = day_start + fraction;
    return status;
}


// The inverse of utc_from_calendar. Unlike utc_iso_text it does not round, so the seconds come
// back in full and the date does not carry to the next day.
short utc_to_calendar(double jd_utc, short *year, short *month, short *day, short *hour,
                      short *minute, double *second) {
    short y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double sec = 0.0;
    // Each return goes through here, so the outputs are written on failure as well; they are zero
    // unless cal_date has already run. Null pointers are skipped.
    auto put = [&](short st) {
        if (year) *year = y;
        if (month) *month = mo;
        if (day) *day = d;
        if (hour) *hour = h;
        if (minute) *minute = mi;
        if (second) *second = sec;
        return st;
    };
    if (bad(jd_utc) || std::fabs(jd_utc) > 1e9) return put(TELVA_CIVIL_BAD_ARGUMENT);
    const double day_start = std::floor(jd_utc - 0.5) + 0.5;
    double step = 0.0;
    short status = TELVA_CIVIL_OK;
    if (day_start >= kFirstUtcJd) {
        CivilState &s = state();
        std::lock_guard<std::mutex> g(s.lock);
        const LeapTable *t = table_locked(s);
        if (!t) return put(TELVA_CIVIL_NO_TABLE);
        step = day_step(*t, day_start);
        if (day_start > t->expires) status = TELVA_CIVIL_PAST_TABLE;
    } else {
        status = TELVA_CIVIL_BEFORE_UTC;
    }
    double hh;
    cal_date(day_start, &y, &mo, &d, &hh);
    if (mo == 0) return put(TELVA_CIVIL_BAD_ARGUMENT);  // a year beyond -32768 to 32767
    double elapsed = (jd_utc - day_start) * (kSecondsPerDay + step);
    if (elapsed < 0.0) elapsed = 0.0;
    // 86340 is 23 h 59 min in seconds. Taking this case first puts 86400.5 s of a leap-second day
    // at 23:59:60.5; the division by 3600 below would make it 24:00:00.5.
    if (elapsed >= 86340.0) {  // the last minute holds the leap second, if any
        h = 23;
        mi = 59;
        sec = elapsed - 86340.0;
    } else {
        // The casts cut off the fraction: 45296.5 s gives 12 h, the remaining 2096.5 s give 34
        // min, and 56.5 s are left.
        h = static_cast<short>(elapsed / 3600.0);
        mi = static_cast<short>((elapsed - h * 3600.0) / 60.0);
        sec = elapsed - h * 3600.0 - mi * 60.0;
    }
    return put(status);
}

// TT - UT1, taken from the loaded Earth-orientation series where it covers the date and from the
// model elsewhere. It takes the lock, so it must not be called by code that holds it. A date
// before UTC is an ordinary case here and returns TELVA_CIVIL_OK.
short delta_t(double jd_utc, double *seconds, double *sigma, short *source) {
    if (seconds) *seconds = 0.0;
    if (sigma) *sigma = 0.0;
    if (source) *source = 0;
    if (!seconds || bad(jd_utc) || std::fabs(jd_utc) > 1e9) return TELVA_CIVIL_BAD_ARGUMENT;
    CivilState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // No table is sought for dates before UTC, so historical dates work without one.
    const LeapTable *t = jd_utc >= kFirstUtcJd ? table_locked(s) : nullptr;
    // After the bundled table the leap seconds are needed.
    if (!t && after_table(jd_utc)) return TELVA_CIVIL_NO_TABLE;
    DeltaT r{};
    std::optional<EopValues> e;
    // eop_at returns nothing for a date the series does not cover, and the model then answers.
    if (s.eop && t && (e = eop_at(*s.eop, *t, jd_utc))) {
        // TT - UT1 = (TT - TAI) + (TAI - UTC) - (UT1 - UTC). With 32.184 s, 37 s and -0.1 s this
        // gives 69.284 s.
        r = {kTTminusTAI + tai_minus_utc_at(*t, jd_utc) - e->ut1_utc, 1e-4, TELVA_DT_EOP};
    } else {
        // t may be null here, for a date before UTC or one that after_table does not place beyond
        // the bundled table.
        r = model_delta_t(t, jd_utc);
    }
    *seconds = r.seconds;
    if (sigma) *sigma = r.sigma;
    if (source) *source = r.source;
    // The status follows the source, not the table's expiry date: a value from the loaded series
    // is TELVA_CIVIL_OK even after that date.
    return r.source == TELVA_DT_PREDICTED ? TELVA_CIVIL_PAST_TABLE : TELVA_CIVIL_OK;
}

// The names are string literals, so the pointer stays valid and needs no freeing.
const char *delta_t_source_name(short source) {
    switch (source) {
    case TELVA_DT_EOP: return "IERS Earth-orientation series";
    case TELVA_DT_TABLE: return "bundled monthly table (IERS C04)";
    case TELVA_DT_HISTORICAL: return "historical polynomial model (Espenak-Meeus)";
    case TELVA_DT_LEAP_TREND: return "leap-second table and UT1-UTC trend";
    case TELVA_DT_PREDICTED: return "prediction beyond the leap-second table";
    default: return "unknown";
    }
}

short eop_load(const char *path) {
    CivilState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (path == nullptr) {
        // Without a series delta_t goes back to the model and eop_lookup returns
        // TELVA_CIVIL_NO_EOP.
        s.eop.reset();
        return TELVA_CIVIL_OK;
    }
    return read_into(s, path, "the Earth-orientation series", kEopSeriesCap, parse_eop_c04, s.eop);
}

// Gives the values of the loaded series only; there is no fall back on the model as in delta_t.
// Each output may be null, and on failure those given are 0.
short eop_lookup(double jd_utc, double *ut1_utc, double *x, double *y) {
    if (ut1_utc) *ut1_utc = 0.0;
    if (x) *x = 0.0;
    if (y) *y = 0.0;
    if (bad(jd_utc)) return TELVA_CIVIL_BAD_ARGUMENT;
    CivilState &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // Tested before the table, so that a call without a series does not set off the search for
    // leap-second files.
    if (!s.eop) return TELVA_CIVIL_NO_EOP;
    const LeapTable *t = table_locked(s);
    if (!t) return TELVA_CIVIL_NO_TABLE;
    if (jd_utc < kFirstUtcJd) return TELVA_CIVIL_OUTSIDE_EOP;
    const auto e = eop_at(*s.eop, *t, jd_utc);
    if (!e) return TELVA_CIVIL_OUTSIDE_EOP;
    if (ut1_utc) *ut1_utc = e->ut1_utc;
    if (x) *x = e->x;
    if (y) *y = e->y;
    return TELVA_CIVIL_OK;
}

}  // extern "C"
