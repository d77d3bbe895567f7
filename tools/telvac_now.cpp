// telvac_now: an observer's view of the sky for one site and one instant, from the bundled
// ephemeris and star catalog.
//
//   telvac_now [--site LAT,LON[,HEIGHT]] [--utc ISO-8601] [--tz ZONE] [--objects LIST]
//              [--eop FILE] [--chart FILE.png] [--night FILE.png] [--satellites FILE] [--wide]
//   telvac_now [--site LAT,LON[,HEIGHT]] [--tz ZONE] [--eop FILE] --almanac YEAR
//   telvac_now [--site ...] [--utc ...] [--tz ...] [--objects ...] [--elements FILE]
//              [--satellites FILE] [--bind ADDR] --serve [PORT]
//   telvac_now <jd_utc>          (the older form: a UTC Julian date)
//
// Defaults: Greenwich, now (the system clock, UTC).  For each object it prints the apparent
// place (true equator and equinox of date, geocentric), the topocentric place, the altitude
// and azimuth with refraction for the site's weather, and the next rise, transit and set
// within 36 hours, in UTC or in the local time of --tz (an IANA zone of the system's tz
// database).  TT - UTC comes from the leap-second table, TT - UT1 from delta_t (the line
// names its source).  --chart draws the sky, --night the altitudes from sunset to sunrise,
// --satellites lists the next pass of each satellite of an element-set file (TLE or OMM)
// within a day, and the chart draws those above the horizon.  Both pictures are drawn
// through tools/telvac_chart.py (matplotlib), run without a shell with the data as JSON
// on its standard input and the file names as its arguments, exactly as given.
//
// Each row also has the visual magnitude (telvac_now_magnitude.hpp names the formulas), the
// illuminated fraction (Moon, planets, minor bodies), the elongation from the Sun and the
// constellation (telva_sky.h, of the astrometric J2000 place), all from the library's places.
// The table fits the terminal: its width from COLUMNS or the terminal (100 when neither says,
// never below 64 columns), compact cells, and the columns of least use left out (a line names
// them) while it is too wide; --wide prints every column in full whatever the width.
//
// --almanac YEAR prints, instead of the sky, the year's events in date order, one a line (at
// most 100 characters): the Moon's phases, the equinoxes and solstices, the lunar eclipses
// (kind, umbral magnitude, the Moon's refracted altitude at the site at greatest eclipse),
// the conjunctions and oppositions of Mercury to Pluto and the greatest elongations of
// Mercury and Venus, the solar eclipses seen from the site (kind, magnitude and the Sun's
// altitude at maximum, the first and last contacts), all from the library's almanac
// (telva_almanac.h) on one context.  The
// year and the times are those of --tz (UTC without it), to the minute; it takes no instant,
// objects, element or satellite file, nor pictures.  A year outside the ephemeris is status 3.
//
// --serve [PORT] serves the sky of the site to a browser instead (tools/serve/: the page at
// http://127.0.0.1:PORT/, 8032 by default, its data from /api/...), on 127.0.0.1 unless --bind
// names another numeric address; --utc is the page's first instant; it runs until SIGINT or
// SIGTERM (status 0).
//
// Exit status: 0 done; 1 an object or a picture failed, or a data file is missing; 2 a usage
// error; 3 the instant (with --almanac, the year) is outside the ephemeris (one line on
// standard error, no table).
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "serve/http.hpp"
#include "telva.h"
#include "telva_almanac.h"
#include "telva_civil.h"
#include "telva_data.h"
#include "telva_r.h"
#include "telva_minor.h"
#include "telva_satellite.h"
#include "telva_sky.h"
#include "telvac_now_magnitude.hpp"

extern char **environ;

namespace {

constexpr double kUnixEpochJD = 2440587.5;  // Julian date of 1970 January 1, 0h UTC
constexpr double kSecondsPerDay = 86400.0;
constexpr double kEventWindowDays = 1.5;
constexpr double kEventMarginDays = 0.1;  // the event search looks a little past its window
constexpr const char *kPython = "/usr/bin/python3";
constexpr const char *kZoneDir = "/usr/share/zoneinfo";

// Exit statuses (also in --help and the README).
constexpr int kExitFailed = 1;      // an object or a picture failed, a data file is missing
constexpr int kExitUsage = 2;       // bad options: nothing computed
constexpr int kExitOutOfSpan = 3;   // the instant is outside the ephemeris: nothing printed
constexpr std::uint64_t kStarCatalogCap = 16u << 20;  // bytes; the bundled catalog has 10 kB
constexpr std::uint64_t kZoneFileCap = 1u << 20;      // bytes; zone files have a few kB
constexpr std::uint64_t kSatelliteFileCap = 256u << 20;  // bytes; a whole catalogue has some 40 MB as XML
constexpr double kPassWindowDays = 1.0;

struct Object {
    std::string name;
    std::string kind;  // sun, moon, planet, star, minor
    short type = 0;    // body type: 1 for a minor body
    short number = 0;  // body number for sun, moon, planets (minor bodies: 0 or their number)
    std::shared_ptr<telva_minor_body> minor;  // a minor body's handle: its record names it
    body record{};                            // the body record of a minor body
    cat_entry star{};
    double mag = 0.0;
};

struct Options {
    site_info site{51.4769, -0.0005, 46.0, 10.0, 1010.0};
    std::string site_label = "Greenwich";
    std::optional<double> jd_utc;
    std::string objects = "sun,moon,planets,stars";
    std::string eop, chart, night;
    std::string tz;  // IANA zone for local times; empty: UTC
    std::string elements;  // --elements FILE: an element file whose bodies are all shown
    std::string satellites;  // --satellites FILE: an element-set file whose next passes are listed
    std::optional<long long> almanac;  // --almanac YEAR: the year's almanac instead of the sky
    std::string almanac_text;           // the YEAR as given, for messages
    bool objects_given = false;         // --objects was given (the almanac takes none)
    bool serve = false;                 // --serve [PORT]: the sky in a browser (tools/serve/)
    int serve_port = 8032;
    std::string serve_bind = "127.0.0.1";  // --bind ADDR
    bool wide = false;                  // --wide: every column in full, whatever the width
};

// Nominal visual magnitudes of the planets, for the size of their marks on the chart only.
struct PlanetInfo {
    const char *name;
    short number;
    double mag;
};
constexpr PlanetInfo kPlanets[] = {{"Mercury", 1, 0.0}, {"Venus", 2, -4.0}, {"Mars", 4, 0.5},
                                   {"Jupiter", 5, -2.2}, {"Saturn", 6, 0.7}, {"Uranus", 7, 5.7},
                                   {"Neptune", 8, 7.8}, {"Pluto", 9, 14.4}};

[[noreturn]] void fail(const std::string &message, int code = kExitUsage) {
    std::fprintf(stderr, "telvac_now: %s\n", message.c_str());
    std::exit(code);
}

void usage() {
    std::printf(
        "usage: telvac_now [--site LAT,LON[,HEIGHT]] [--utc ISO-8601] [--tz ZONE] [--objects LIST]\n"
        "                  [--eop FILE] [--chart FILE.png] [--night FILE.png] [--satellites FILE] [--wide]\n"
        "       telvac_now [--site LAT,LON[,HEIGHT]] [--tz ZONE] [--eop FILE] --almanac YEAR\n"
        "       telvac_now [--site ...] [--utc ...] [--objects ...] [--bind ADDR] --serve [PORT]\n"
        "  --site     latitude and longitude in degrees (north, east positive), height in metres\n"
        "  --utc      e.g. 2024-10-17T21:30:00Z, 2024-10-17 21:30, 2024-10-17 (0h)\n"
        "  --tz       show rise, transit and set in the local time of an IANA zone\n"
        "             (e.g. Australia/Sydney, Europe/Paris); without it they are UTC\n"
        "  --objects  comma-separated: sun, moon, planets, stars, a planet or a star name, an\n"
        "             asteroid or comet of the bundled set (ceres, vesta, 4, 2P, encke)\n"
        "  --elements an element file (MPCORB, MPC comets, JPL SBDB JSON or CSV): show its bodies\n"
        "  --eop      an IERS EOP C04 file for UT1-UTC and polar motion\n"
        "  --satellites an element-set file (TLE, OMM as CSV, XML or JSON): list the next pass\n"
        "             of each satellite within a day, and draw those above the horizon on the chart\n"
        "  --chart    draw the sky (alt-azimuth) into a PNG file\n"
        "  --night    draw the altitudes from sunset to sunrise into a PNG file\n"
        "             (a FILE without .png gets it appended)\n"
        "  --wide     the full table, every column with all its digits, whatever the width (without\n"
        "             it the table fits COLUMNS or the terminal, 100 characters when neither says)\n"
        "  --almanac  print the year's almanac instead of the sky: the Moon's phases, equinoxes and\n"
        "             solstices, lunar eclipses (kind, umbral magnitude, the Moon up or down at the\n"
        "             site at greatest), conjunctions and oppositions of Mercury to Pluto, greatest\n"
        "             elongations of Mercury and Venus, solar eclipses seen at the site (at\n"
        "             maximum: kind, magnitude, the Sun's altitude, first and last contacts);\n"
        "             in date order, times of --tz to the minute;\n"
        "             not with --utc, --objects, --elements, --satellites, --chart or --night\n"
        "  --serve    serve the sky of the site to a browser at http://127.0.0.1:PORT/ (PORT 8032\n"
        "             by default, 0 any free one) until interrupted; --utc is its first instant\n"
        "  --bind     the numeric address --serve listens on (127.0.0.1 by default)\n"
        "exit status: 0 done; 1 an object or a picture failed, or a data file is missing;\n"
        "  2 a usage error; 3 the instant is outside the ephemeris (a one-line message)\n"
        "  (with --almanac: the year is)\n");
}

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A file name as a line of a report: control characters shown as escapes (\t, \n, \x1b), so
// that the line is one line and the terminal shows what the name holds.
std::string shown_name(const std::string &s) {
    std::string out;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\\') out += "\\\\";
        else if (u < 0x20 || u == 0x7f) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", u);
            out += b;
        } else {
            out += c;
        }
    }
    return out;
}

bool parse_number(const std::string &s, double &v) {
    if (s.empty()) return false;
    char *end = nullptr;
    errno = 0;
    v = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && errno == 0 && std::isfinite(v);
}

std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, sep)) out.push_back(item);
    if (!s.empty() && s.back() == sep) out.push_back("");
    return out;
}

void parse_site(const std::string &text, Options &o) {
    const auto parts = split(text, ',');
    double lat, lon, h = 0.0;
    if ((parts.size() != 2 && parts.size() != 3) || !parse_number(parts[0], lat) ||
        !parse_number(parts[1], lon) || (parts.size() == 3 && !parse_number(parts[2], h)))
        fail("bad --site '" + text + "': expected LAT,LON[,HEIGHT] in degrees and metres");
    if (std::fabs(lat) > 90.0) fail("bad --site '" + text + "': latitude must be within -90..90 degrees");
    if (std::fabs(lon) > 360.0) fail("bad --site '" + text + "': longitude must be within -360..360 degrees");
    if (h < -500.0 || h > 10000.0) fail("bad --site '" + text + "': height must be within -500..10000 m");
    o.site.latitude = lat;
    o.site.longitude = lon > 180.0 ? lon - 360.0 : lon;
    o.site.height = h;
    o.site.pressure = 1010.0 * std::exp(-h / 9100.0);
    char label[96];
    std::snprintf(label, sizeof label, "%.4f%c %.4f%c", std::fabs(lat), lat < 0 ? 'S' : 'N',
                  std::fabs(o.site.longitude), o.site.longitude < 0 ? 'W' : 'E');
    o.site_label = label;
}

// ISO-8601 date and time of UTC: YYYY-MM-DD[(T| )HH:MM[:SS[.fff]]][Z|+00:00].
double parse_utc(const std::string &text) {
    int y, mo, d, h = 0, mi = 0, n = 0;
    double s = 0.0;
    const char *p = text.c_str();
    const auto bad = [&](const char *why) { fail("bad --utc '" + text + "': " + why); };
    if (std::sscanf(p, "%5d-%2d-%2d%n", &y, &mo, &d, &n) != 3 || n != 10) bad("expected YYYY-MM-DD[THH:MM[:SS]][Z]");
    p += n;
    if (*p == 'T' || *p == ' ') {
        ++p;
        int m = 0;
        if (std::sscanf(p, "%2d:%2d%n", &h, &mi, &m) != 2 || m != 5) bad("expected HH:MM after the date");
        p += m;
        if (*p == ':') {
            ++p;
            char *end = nullptr;
            if (!std::isdigit(static_cast<unsigned char>(*p))) bad("expected seconds after HH:MM:");
            s = std::strtod(p, &end);
            p = end;
        }
    }
    if (*p == 'Z') ++p;
    else if (std::strcmp(p, "+00:00") == 0) p += 6;
    if (*p != '\0') bad("only UTC is accepted (end with Z or nothing)");
    double jd = 0.0;
    const short st = utc_from_calendar(static_cast<short>(y), static_cast<short>(mo), static_cast<short>(d),
                                       static_cast<short>(h), static_cast<short>(mi), s, &jd);
    if (st >= TELVA_CIVIL_BAD_ARGUMENT) bad("no such date and time of UTC");
    return jd;
}

// An IANA zone name of the system's tz database ("Europe/Paris", "UTC"); made the process's
// zone, so that localtime_r gives its civil time.  tzset() takes an unknown name for UTC
// without a word, so the name is looked up in the database first.
void use_zone(const std::string &name) {
    const bool plausible = !name.empty() && name[0] != '/' && name.find("..") == std::string::npos &&
                           std::all_of(name.begin(), name.end(), [](char c) {
                               return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/_+-", c);
                           });
    // A zone is a compiled zone file (it begins "TZif"); the database's folder also holds
    // text files (leapseconds, zone.tab, tzdata.zi) that tzset would take for UTC.
    telva::files::Reader zone;
    char magic[4] = {};
    if (!plausible || zone.open(std::string(kZoneDir) + "/" + name, nullptr, kZoneFileCap) != telva::files::Status::ok ||
        zone.read_at(magic, sizeof magic, 0) != telva::files::Status::ok || std::memcmp(magic, "TZif", 4) != 0)
        fail("bad --tz '" + name + "': no such time zone in " + kZoneDir + " (e.g. Europe/Paris, Australia/Sydney, UTC)");
    // The right/ zones count leap seconds in the system clock, which this system's clock does not.
    if (name.rfind("right/", 0) == 0)
        fail("bad --tz '" + name + "': the right/ zones count leap seconds in the clock; use " + name.substr(6));
    setenv("TZ", (":" + name).c_str(), 1);
    tzset();
}

// The PNG file a picture goes to: the name given, with .png appended when it has another or no
// extension (matplotlib would append it itself), in a folder that must exist.
std::string picture_path(const std::string &option, const std::string &name) {
    if (name.empty()) fail("option " + option + " needs a file name");
    std::string path = name;
    if (path.size() < 4 || lower(path.substr(path.size() - 4)) != ".png") path += ".png";
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        fail("cannot write " + option.substr(2) + " " + path + ": the folder " + folder + " does not exist");
    if (access(folder.c_str(), W_OK) != 0)
        fail("cannot write " + option.substr(2) + " " + path + ": the folder " + folder + " is not writable");
    return path;
}

Options parse_args(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail("option " + a + " needs a value");
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            usage();
            std::exit(0);
        } else if (a == "--site") {
            parse_site(value(), o);
        } else if (a == "--utc") {
            o.jd_utc = parse_utc(value());
        } else if (a == "--objects") {
            o.objects = value();
            o.objects_given = true;
        } else if (a == "--almanac") {
            const std::string y = value();
            // An integer year; one too large for a long long is still an integer, and outside
            // every ephemeris.
            std::size_t k = (y[0] == '-' || y[0] == '+') ? 1 : 0;
            if (k == y.size() || !std::all_of(y.begin() + static_cast<long>(k), y.end(),
                                              [](char c) { return c >= '0' && c <= '9'; }))
                fail("bad --almanac '" + shown_name(y) + "': expected a year, an integer such as 2025");
            errno = 0;
            long long year = std::strtoll(y.c_str(), nullptr, 10);
            if (errno == ERANGE) year = y[0] == '-' ? -1000000000LL : 1000000000LL;
            o.almanac = year;
            o.almanac_text = y;
        } else if (a == "--elements") {
            o.elements = value();
            if (o.elements.empty()) fail("option --elements needs a file name");
        } else if (a == "--satellites") {
            o.satellites = value();
            if (o.satellites.empty()) fail("option --satellites needs a file name");
        } else if (a == "--eop") {
            o.eop = value();
        } else if (a == "--tz") {
            o.tz = value();
            use_zone(o.tz);
        } else if (a == "--chart") {
            o.chart = picture_path(a, value());
        } else if (a == "--night") {
            o.night = picture_path(a, value());
        } else if (a == "--serve") {
            o.serve = true;
            // An optional port: the next argument when it is a number.
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                const std::string p = argv[++i];
                if (p.empty() || p.size() > 5 || !std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
                    std::stol(p) > 65535)
                    fail("bad --serve port '" + shown_name(p) + "': expected 0 to 65535");
                o.serve_port = static_cast<int>(std::stol(p));
            }
        } else if (a == "--bind") {
            o.serve_bind = value();
        } else if (a == "--wide") {
            o.wide = true;
        } else {
            double jd;
            if (a.rfind("--", 0) == 0 || !parse_number(a, jd) || jd < 0.0)
                fail("unknown argument '" + a + "' (see --help)");
            o.jd_utc = jd;
        }
    }
    if (o.almanac) {
        const char *other = o.jd_utc ? "--utc (or a Julian date)" : o.objects_given ? "--objects"
                            : !o.elements.empty() ? "--elements" : !o.satellites.empty() ? "--satellites"
                            : !o.chart.empty() ? "--chart" : !o.night.empty() ? "--night" : nullptr;
        if (other) fail(std::string("--almanac prints a year's events and takes no ") + other + " (see --help)");
    }
    if (o.serve && (o.almanac || !o.chart.empty() || !o.night.empty()))
        fail("--serve takes no --almanac, --chart or --night (see --help)");
    if (!o.serve && o.serve_bind != "127.0.0.1") fail("--bind is the address of --serve, which is not given");
    if (!o.chart.empty() && o.chart == o.night) fail("--chart and --night name the same file " + shown_name(o.chart));
    return o;
}

// The library's data folders (telva_data.h: the build tree's, the installed one found from
// the library's own place, the configured prefix's), in order.
std::vector<std::string> data_dirs() {
    std::vector<std::string> dirs;
    char folder[4096];
    for (int i = 0; telva_data_folder(i, folder, sizeof folder) == 0; ++i) dirs.push_back(folder);
    return dirs;
}

// "looked in A, B and C", for the message of a file found in none of paths.
std::string looked_in(const std::vector<std::string> &paths) {
    if (paths.empty()) return "looked nowhere";
    std::string out = "looked in ";
    for (std::size_t i = 0; i < paths.size(); ++i)
        out += (i == 0 ? "" : i + 1 == paths.size() ? " and " : ", ") + shown_name(paths[i]);
    return out;
}

// The first of the candidates that the process may read (a program run with it opens it).
std::string find_file(const std::vector<std::string> &candidates) {
    for (const auto &c : candidates) {
        if (access(c.c_str(), R_OK) == 0) return c;
    }
    return "";
}

// The first of the candidates that reads (through the one opener, at most cap bytes) into
// text; its name, or "" when none does (the reasons are in problems).
std::string read_first(const std::vector<std::string> &candidates, std::uint64_t cap, std::string &text,
                       std::string &problems) {
    for (const auto &c : candidates) {
        telva::files::Problem why;
        if (telva::files::read_file(c, cap, text, &why) == telva::files::Status::ok) return c;
        if (why.status != telva::files::Status::not_found) problems += "; " + why.message;
    }
    return "";
}

std::vector<Object> read_stars() {
    std::vector<std::string> candidates;
    for (const auto &d : data_dirs()) candidates.push_back(d + "/bright_stars.tsv");
    std::string text, problems;
    const std::string path = read_first(candidates, kStarCatalogCap, text, problems);
    if (path.empty()) fail("the star catalog bright_stars.tsv is missing (" + looked_in(candidates) + ")" + problems, 1);
    std::istringstream in(text);
    std::vector<Object> stars;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto f = split(line, '\t');
        double ra, dec, pmra, pmdec, mag;
        if (f.size() < 6 || !parse_number(f[1], ra) || !parse_number(f[2], dec) || !parse_number(f[3], pmra) ||
            !parse_number(f[4], pmdec) || !parse_number(f[5], mag))
            fail("malformed line in " + path + ": " + line, 1);
        Object o;
        o.name = f[0];
        o.kind = "star";
        o.mag = mag;
        // Catalog proper motions: seconds of time per century in right ascension (the true
        // angle divided by cos(dec), over 15), arcseconds per century in declination.
        const double promora = pmra / std::cos(dec * DEG2RAD) / 15.0 / 1000.0 * 100.0;
        make_cat_entry("HIP", o.name.c_str(), 0, ra, dec, promora, pmdec / 10.0, 0.0, 0.0, &o.star);
        stars.push_back(o);
    }
    return stars;
}

// Why telva_minor_read_file refused path (its status rc), as "<path>: <reason>".
std::string element_file_problem(const std::string &path, int rc) {
    if (rc < 0) {
        // The reader opens through the one opener: its message names the reason in full.
        telva::files::Reader r;
        telva::files::Problem why;
        if (r.open(path, &why) != telva::files::Status::ok && !why.message.empty()) return why.message;
        return path + ": " + std::strerror(-rc);
    }
    if (rc == TELVA_MINOR_BAD_ARGUMENT)
        return path + ": its format cannot be told (MPCORB, MPC comets, JPL SBDB JSON or CSV)";
    if (rc == TELVA_MINOR_NO_MEMORY) return path + ": out of memory";
    return path + ": status " + std::to_string(rc);
}

// The body record of a body (not a star): a minor body's own record, which names that body
// and no other whatever its number and name; set_body's for the others.
body record_of(const Object &o) {
    if (o.minor) return o.record;
    body b;
    set_body(o.type, o.number, o.name.c_str(), &b);
    return b;
}

// Asteroids and comets: the bodies of an element file (integrated with the planets'
// attraction), each named by its own body record so that every place function serves it.
// Lines the reader skipped and rows that make no body are reported on stderr and counted
// in *problems (when given).
std::vector<Object> minor_bodies(const std::string &path, bool must_exist, int *problems = nullptr) {
    telva_minor_file f;
    const int rc = telva_minor_read_file(path.c_str(), TELVA_MINOR_FORMAT_AUTO, &f);
    if (rc != 0) {
        if (must_exist) fail("cannot read the element file " + element_file_problem(path, rc), 1);
        return {};
    }
    for (std::size_t k = 0; k < f.n_bad; ++k)
        std::fprintf(stderr, "telvac_now: %s line %ld skipped: %s\n", path.c_str(), f.bad[k].line, f.bad[k].reason);
    if (problems) *problems += static_cast<int>(f.n_bad);
    std::vector<Object> out;
    for (std::size_t i = 0; i < f.n; ++i) {
        int st;
        telva_minor_body *b = telva_minor_from_elements(&f.elements[i], TELVA_MINOR_PERTURBED, nullptr, &st);
        if (!b) {
            std::fprintf(stderr, "telvac_now: %s: %s skipped: no body from its elements (status %d)\n", path.c_str(),
                         f.elements[i].name, st);
            if (problems) ++*problems;
            continue;
        }
        Object o;
        o.minor.reset(b, telva_minor_free);
        if (telva_minor_body_record(b, &o.record) != 0) fail("out of memory", 1);
        o.name = f.elements[i].name;
        o.kind = "minor";
        o.type = 1;
        o.number = f.elements[i].number > 0 && f.elements[i].number <= 32767 ? static_cast<short>(f.elements[i].number) : 0;
        o.mag = 99.0;  // set from H, G (or the comet's M1) at the instant
        out.push_back(o);
    }
    telva_minor_file_free(&f);
    return out;
}

// A minor body named by its name, its number, or a comet's designation before the slash.
bool names_minor(const Object &m, const std::string &w) {
    const std::string n = lower(m.name);
    if (n == w || (m.number != 0 && std::to_string(m.number) == w)) return true;
    const std::size_t slash = n.find('/');
    return slash != std::string::npos && (n.substr(0, slash) == w || n.substr(slash + 1) == w);
}

std::vector<Object> choose_objects(const std::string &list, const std::string &elements = "",
                                   int *problems = nullptr) {
    const auto stars = read_stars();
    std::vector<Object> bundled;
    bool bundled_read = false;
    std::vector<Object> out;
    const auto add_planet = [&](const PlanetInfo &p) {
        Object o;
        o.name = p.name;
        o.kind = "planet";
        o.number = p.number;
        o.mag = p.mag;
        out.push_back(o);
    };
    for (const std::string &raw : split(list, ',')) {
        const std::string w = lower(raw);
        if (w == "sun" || w == "moon") {
            Object o;
            o.name = w == "sun" ? "Sun" : "Moon";
            o.kind = w;
            o.number = w == "sun" ? 10 : 11;
            o.mag = w == "sun" ? -26.7 : -12.0;
            out.push_back(o);
        } else if (w == "planets") {
            for (const auto &p : kPlanets) add_planet(p);
        } else if (w == "stars") {
            out.insert(out.end(), stars.begin(), stars.end());
        } else {
            bool found = false;
            for (const auto &p : kPlanets) {
                if (lower(p.name) == w) add_planet(p), found = true;
            }
            for (const auto &s : stars) {
                if (lower(s.name) == w) out.push_back(s), found = true;
            }
            if (!found) {
                if (!bundled_read) {
                    for (const auto &d : data_dirs()) {
                        bundled = minor_bodies(d + "/minor_bodies.json", false);
                        if (!bundled.empty()) break;
                    }
                    bundled_read = true;
                }
                for (const auto &m : bundled) {
                    if (!found && names_minor(m, w)) out.push_back(m), found = true;
                }
            }
            if (!found) fail("unknown object '" + raw + "' in --objects (a planet, a star of the catalog, sun, moon, planets, stars, an asteroid or comet of the bundled set)");
        }
    }
    if (!elements.empty()) {
        // A body of the file keeps its own orbit; one whose name another object shown already
        // has (the bundled Ceres, or an earlier row) is named with the file and its row.
        const std::size_t slash = elements.rfind('/');
        const std::string file = slash == std::string::npos ? elements : elements.substr(slash + 1);
        int row = 0;
        for (auto m : minor_bodies(elements, true, problems)) {
            ++row;
            bool taken = false;
            for (const auto &o : out) taken |= lower(o.name) == lower(m.name);
            if (taken) m.name += " (" + file + " #" + std::to_string(row) + ")";
            out.push_back(m);
        }
    }
    if (out.empty()) fail("--objects lists no object");
    return out;
}

std::string hms(double hours) {
    double h = std::fmod(hours, 24.0);
    if (h < 0) h += 24.0;
    int hh = static_cast<int>(h);
    int mm = static_cast<int>((h - hh) * 60.0);
    double ss = ((h - hh) * 60.0 - mm) * 60.0;
    char out[32];
    std::snprintf(out, sizeof out, "%02dh%02dm%05.2fs", hh, mm, ss);
    return out;
}

std::string dms(double deg) {
    const char sign = deg < 0 ? '-' : '+';
    double a = std::fabs(deg);
    int dd = static_cast<int>(a);
    int mm = static_cast<int>((a - dd) * 60.0);
    double ss = ((a - dd) * 60.0 - mm) * 60.0;
    char out[32];
    std::snprintf(out, sizeof out, "%c%02d°%02d'%04.1f\"", sign, dd, mm, ss);
    return out;
}

// Every UTC date and time the tool shows is this text, "YYYY-MM-DD hh:mm:ss.s" with digits
// (0 or 1) decimals of the second, rounded: the Date line with one, the event times with none.  Local times are made from it (civil_at), the date and the clock from
// the one text, so that they always agree.
std::string utc_text(double jd, int digits = 1) {
    // The library's one formatter of UTC (rounded once, with the carry; a leap second is :60),
    // with a blank for the T and no Z.
    char text[48];
    if (utc_iso_text(jd, digits, text, sizeof text) >= TELVA_CIVIL_BAD_ARGUMENT) return "?";
    std::string out(text);
    if (!out.empty() && out.back() == 'Z') out.pop_back();
    const auto t = out.find('T');
    if (t != std::string::npos) out[t] = ' ';
    return out;
}

// A date and a clock time in the zone of --tz (UTC without it), from the UTC text above, so
// that local times show exactly the UTC text's seconds: the zone moves whole minutes (and the
// seconds of the few old offsets that had them).
struct Civil {
    int y = 0, mo = 0, d = 0;
    std::string clock;  // HH:MM:SS[.s]
    std::string zone;   // "UTC", or the zone's abbreviation at that instant ("AEDT")
    std::string offset; // "", or "+11:00"
};

Civil civil_at(double jd, int digits, const std::string &tz) {
    Civil c;
    const std::string u = utc_text(jd, digits);
    std::sscanf(u.c_str(), "%4d-%2d-%2d", &c.y, &c.mo, &c.d);
    c.clock = u.substr(11);
    c.zone = "UTC";
    const std::string clock = c.clock;
    if (tz.empty()) return c;
    int hh = 0, mm = 0;
    std::sscanf(clock.c_str(), "%2d:%2d", &hh, &mm);
    std::tm utc{};
    utc.tm_year = c.y - 1900, utc.tm_mon = c.mo - 1, utc.tm_mday = c.d, utc.tm_hour = hh, utc.tm_min = mm;
    time_t t = timegm(&utc);
    std::tm lt{};
    localtime_r(&t, &lt);
    std::string seconds = clock.substr(6);
    if (lt.tm_sec != 0) {
        // An offset with seconds (local mean time of old zones): add them to the shown seconds.
        int sec = std::atoi(seconds.c_str()) + lt.tm_sec;
        if (sec >= 60) {
            sec -= 60;
            t += 60;
            localtime_r(&t, &lt);
        }
        char b[16];
        std::snprintf(b, sizeof b, "%02d", sec);
        seconds = b + seconds.substr(2);
    }
    char out[32];
    std::snprintf(out, sizeof out, "%02d:%02d:", lt.tm_hour, lt.tm_min);
    c.y = lt.tm_year + 1900, c.mo = lt.tm_mon + 1, c.d = lt.tm_mday, c.clock = out + seconds;
    c.zone = lt.tm_zone ? lt.tm_zone : tz;
    const long off = lt.tm_gmtoff;
    char o[48];
    std::snprintf(o, sizeof o, "%c%02ld:%02ld", off < 0 ? '-' : '+', std::labs(off) / 3600, std::labs(off) / 60 % 60);
    c.offset = o;
    if (off % 60 != 0) {
        std::snprintf(o, sizeof o, ":%02ld", std::labs(off) % 60);
        c.offset += o;
    }
    return c;
}

std::string date_text(const Civil &c) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", c.y, c.mo, c.d);
    return b;
}

// Whole days from date a to date b.
int days_between(const Civil &a, const Civil &b) {
    return static_cast<int>(std::lround(julian_date(static_cast<short>(b.y), static_cast<short>(b.mo),
                                                    static_cast<short>(b.d), 0.0) -
                                        julian_date(static_cast<short>(a.y), static_cast<short>(a.mo),
                                                    static_cast<short>(a.d), 0.0)));
}

struct Place {
    bool ok = false;
    short s1 = 0, s2 = 0;
    double ra = 0, dec = 0, tra = 0, tdec = 0, dist = 0, zd = 0, az = 0, alt_geometric = 0;
};

struct Frame {
    double jd_utc, tjd, deltat, x = 0.0, y = 0.0;
};

Frame frame_at(double jd_utc, bool have_eop) {
    Frame f{jd_utc, 0.0, 0.0};
    utc_to_tt(jd_utc, &f.tjd);
    delta_t(jd_utc, &f.deltat, nullptr, nullptr);
    if (have_eop) eop_lookup(jd_utc, nullptr, &f.x, &f.y);
    return f;
}

Place place_of(const Object &o, const Frame &f, const site_info &site) {
    body earth;
    set_body(0, 3, "Earth", &earth);
    Place p;
    if (o.kind == "star") {
        p.s1 = app_star(f.tjd, &earth, &o.star, &p.ra, &p.dec);
        p.s2 = topo_star(f.tjd, &earth, f.deltat, &o.star, &site, &p.tra, &p.tdec);
    } else {
        const body b = record_of(o);
        p.s1 = app_planet(f.tjd, &b, &earth, &p.ra, &p.dec, &p.dist);
        p.s2 = topo_planet(f.tjd, &b, &earth, f.deltat, &site, &p.tra, &p.tdec, &p.dist);
    }
    if (p.s1 != 0 || p.s2 != 0) return p;
    double rar, decr, zd0, az0;
    equ2hor(f.tjd, f.deltat, f.x, f.y, &site, p.tra, p.tdec, 2, &p.zd, &p.az, &rar, &decr);
    equ2hor(f.tjd, f.deltat, f.x, f.y, &site, p.tra, p.tdec, 0, &zd0, &az0, &rar, &decr);
    p.alt_geometric = 90.0 - zd0;
    p.ok = true;
    return p;
}

// Why a place function failed for o (its status), in words, with the status for reference.
std::string place_failure(const Object &o, short status, double tjd) {
    std::string why;
    // A minor body's codes come through the ephemeris as 20 + its status: the library's words
    // for them, naming the body (its epoch, the file's span ...).
    const int minor = o.kind == "minor" ? status - 20 : -1;
    if (minor > 0 && minor < 10) {
        char words[400] = "";
        telva_minor_explain(telva_minor_find(o.record.number, o.record.name), tjd, minor, words, sizeof words);
        why = words;
        // The row already names the body.
        if (why.rfind(o.name + ": ", 0) == 0) why.erase(0, o.name.size() + 2);
    }
    else if (status == TELVA_PLANET_LIGHTTIME_UNSETTLED) why = "the light time did not settle";
    else if (status == TELVA_PLANET_OBSERVER_AT_BODY) why = "the body is the observer's own";
    else if (status > TELVA_PLANET_EARTH_OFFSET && status < TELVA_PLANET_LIGHTTIME_UNSETTLED && o.kind != "star")
        why = "the ephemeris cannot answer at the instant";
    else why = "the place could not be computed";
    return why + " (status " + std::to_string(status) + ")";
}

struct NextEvents {
    std::string rise = "-", transit = "-", set = "-";
    std::string rise_min = "-", transit_min = "-", set_min = "-";  // the same to the nearest minute
};

std::vector<telva_event> events_of(const Object &o, const site_info &site, double a, double b, short options,
                                   short *always = nullptr, short *status = nullptr) {
    std::vector<telva_event> ev(256);
    int count = 0;
    short up = 0, st;
    if (o.kind == "star") {
        st = rise_transit_set(nullptr, &o.star, &site, a, b, options, ev.data(), 256, &count, &up);
    } else {
        const body bd = record_of(o);
        st = rise_transit_set(&bd, nullptr, &site, a, b, options, ev.data(), 256, &count, &up);
    }
    ev.resize(static_cast<std::size_t>(count));
    if (always) *always = up;
    if (status) *status = st;
    return ev;
}

// The next rise, transit and set after jd within the event window (ending at the ephemeris's
// last date: past it nothing is known), as clock times in the zone of --tz, "+1" after a
// time on the next day of that zone (from the instant's date), "+2" on the day after.
NextEvents next_events(const Object &o, const site_info &site, double jd, double window_end, const std::string &tz) {
    NextEvents n;
    short always = 0, status = 0;
    const double end = std::min(jd + kEventWindowDays, window_end);
    if (end <= jd) return n;
    const auto ev = events_of(o, site, jd, end, TELVA_EV_RISE_SET | TELVA_EV_TRANSIT, &always, &status);
    if (status >= TELVA_CIVIL_BAD_ARGUMENT) {
        n.rise = n.transit = n.set = n.rise_min = n.transit_min = n.set_min = "failed";
        return n;
    }
    const Civil today = civil_at(jd, 0, tz);
    for (const auto &e : ev) {
        const bool rise = e.kind == TELVA_EVENT_RISE, set = e.kind == TELVA_EVENT_SET;
        std::string &slot = rise ? n.rise : set ? n.set : n.transit;
        if (slot != "-") continue;
        const Civil when = civil_at(e.jd_utc, 0, tz);
        const int days = days_between(today, when);
        slot = when.clock + (days > 0 ? "+" + std::to_string(days) : "");
        // To the nearest minute: the clock half a minute later, its seconds cut.
        const Civil near = civil_at(e.jd_utc + 30.0 / kSecondsPerDay, 0, tz);
        const int near_days = days_between(today, near);
        (rise ? n.rise_min : set ? n.set_min : n.transit_min) =
            near.clock.substr(0, 5) + (near_days > 0 ? "+" + std::to_string(near_days) : "");
    }
    if (always == TELVA_EV_ALWAYS_UP) n.rise = n.set = n.rise_min = n.set_min = "always up";
    if (always == TELVA_EV_NEVER_UP) n.rise = n.set = n.rise_min = n.set_min = "never up";
    return n;
}

// Text laid out in columns under their headers, whatever the widths of the names; widths
// count characters, not bytes (the degree sign is two bytes of UTF-8).
std::size_t text_width(const std::string &s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Words of text in lines of at most width characters (0: one line), the lines after the first
// indented by indent blanks; a word longer than a line has a line of its own.
std::vector<std::string> wrapped(const std::string &text, std::size_t width, std::size_t indent) {
    if (width == 0 || text_width(text) <= width) return {text};
    std::vector<std::string> lines;
    std::string line;
    for (const std::string &word : split(text, ' ')) {
        if (word.empty()) continue;
        const std::string lead = lines.empty() ? "" : std::string(indent, ' ');
        if (!line.empty() && text_width(lead + line + " " + word) > width) {
            lines.push_back(lead + line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back((lines.empty() ? "" : std::string(indent, ' ')) + line);
    return lines;
}

// A line of the report's preamble, wrapped at width (0: as it is), its continuation lines
// indented under its text.
void say(const std::string &text, std::size_t width) {
    for (const std::string &l : wrapped(text, width, 6)) std::printf("%s\n", l.c_str());
}

struct Table {
    std::vector<std::string> header;
    std::vector<bool> right;  // right-aligned (numbers)
    // The order in which columns are left out while a line is wider than the width: the
    // largest first, all the columns of one value at once; 0 (and a missing entry) never.
    std::vector<int> drop;
    std::vector<std::vector<std::string>> rows;

    // Prints the table in lines of at most max_width characters (0: any width), leaving
    // columns out as drop says while it is wider; a failure row's text wraps under itself.
    // Returns the headers of the columns left out.
    std::vector<std::string> print(std::size_t max_width = 0) const {
        std::vector<std::size_t> width(header.size());
        for (std::size_t i = 0; i < header.size(); ++i) width[i] = text_width(header[i]);
        // A row shorter than the header (a failure: the name and what went wrong) runs its
        // last cell across the columns it lacks, so it widens none of them.
        for (const auto &r : rows) {
            const std::size_t counted = r.size() < header.size() && !r.empty() ? r.size() - 1 : r.size();
            for (std::size_t i = 0; i < counted && i < width.size(); ++i) width[i] = std::max(width[i], text_width(r[i]));
        }
        std::vector<bool> keep(header.size(), true);
        const auto total = [&] {
            std::size_t t = 0, n = 0;
            for (std::size_t i = 0; i < header.size(); ++i)
                if (keep[i]) t += width[i] + (n++ ? 2 : 0);
            return t;
        };
        std::vector<std::string> left_out;
        while (max_width && total() > max_width) {
            int worst = 0;
            for (std::size_t i = 0; i < header.size(); ++i)
                if (keep[i] && i < drop.size()) worst = std::max(worst, drop[i]);
            if (worst == 0) break;
            for (std::size_t i = 0; i < header.size(); ++i) {
                if (keep[i] && i < drop.size() && drop[i] == worst) {
                    keep[i] = false;
                    left_out.push_back(header[i]);
                }
            }
        }
        const auto line = [&](const std::vector<std::string> &cells) {
            std::string out;
            const bool failure = cells.size() < header.size();
            std::size_t shown = 0;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const bool last = i + 1 == cells.size();
                if (!keep[i] && !(failure && last)) continue;
                if (shown++) out += "  ";
                if (failure && last && i > 0) {
                    // The failure's words under themselves, within the width.
                    const std::size_t at = text_width(out);
                    const auto parts = wrapped(cells[i], max_width > at ? max_width - at : 0, 0);
                    for (std::size_t k = 0; k < parts.size(); ++k) out += (k ? "\n" + std::string(at, ' ') : "") + parts[k];
                    break;
                }
                const std::string pad(width[i] - std::min(width[i], text_width(cells[i])), ' ');
                out += right[i] ? pad + cells[i] : cells[i] + (!last ? pad : "");
            }
            while (!out.empty() && out.back() == ' ') out.pop_back();
            std::printf("%s\n", out.c_str());
        };
        line(header);
        for (const auto &r : rows) line(r);
        return left_out;
    }
};

// A JSON string of s: quotes, backslashes and control characters escaped, nothing dropped.
// (File names never go this way: they are arguments of the chart script.)
std::string json_string(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", u);
            out += b;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.6f", v);
    return b;
}

// Illuminated fraction of the Moon from the Sun-Moon elongation (apparent places).
double moon_phase(const Frame &f) {
    body earth, sun, moon;
    set_body(0, 3, "Earth", &earth);
    set_body(0, 10, "Sun", &sun);
    set_body(0, 11, "Moon", &moon);
    double rs, ds, dis_s, rm, dm, dis_m;
    if (app_planet(f.tjd, &sun, &earth, &rs, &ds, &dis_s) || app_planet(f.tjd, &moon, &earth, &rm, &dm, &dis_m))
        return 0.5;
    const double a = rs * 15.0 * DEG2RAD, b = ds * DEG2RAD, c = rm * 15.0 * DEG2RAD, d = dm * DEG2RAD;
    const double cos_e = std::sin(b) * std::sin(d) + std::cos(b) * std::cos(d) * std::cos(a - c);
    // The phase angle from the elongation and the distances (Sun far beyond the Moon).
    const double elong = std::acos(std::clamp(cos_e, -1.0, 1.0));
    const double phase_angle = std::atan2(dis_s * std::sin(elong), dis_m - dis_s * std::cos(elong));
    return 0.5 * (1.0 + std::cos(phase_angle));
}

// The angle between two places (hours, degrees), in degrees.
double separation(double ra1, double dec1, double ra2, double dec2) {
    const auto unit = [](double ra, double dec) {
        const double a = ra * 15.0 * DEG2RAD, d = dec * DEG2RAD;
        return std::array<double, 3>{std::cos(d) * std::cos(a), std::cos(d) * std::sin(a), std::sin(d)};
    };
    const auto u = unit(ra1, dec1), v = unit(ra2, dec2);
    const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) /
           DEG2RAD;
}

// How an object looks: its visual magnitude, illuminated fraction (0 to 1), elongation from
// the Sun (degrees), all geocentric, and its constellation (of its astrometric J2000 place);
// NaN or "" where there is none.
struct Looks {
    double mag = NAN, lit = NAN, elong = NAN;
    std::string con;
};

// The looks of o at f, from the library's places: the astrometric place for the
// constellation, the photometry's phase angle, distances and elongation (on ctx) for the Moon,
// the planets and the minor bodies, the apparent places of o and of the Sun (p, sun) for a
// star's elongation.
Looks looks_of(telva_context *ctx, const Object &o, const Frame &f, const Place &p, const Place &sun) {
    namespace mg = telvac_now_magnitude;
    Looks k;
    body earth;
    set_body(0, 3, "Earth", &earth);
    double ra = 0.0, dec = 0.0, dis = 0.0;
    char abbr[4] = "";
    if (o.kind == "star") {
        k.mag = o.mag;
        if (astro_star(f.tjd, &earth, &o.star, &ra, &dec) == 0 && telva_constellation(ra, dec, abbr) >= 0) k.con = abbr;
        if (p.ok && sun.ok) k.elong = separation(p.ra, p.dec, sun.ra, sun.dec);
        return k;
    }
    const body b = record_of(o);
    if (astro_planet(f.tjd, &b, &earth, &ra, &dec, &dis) != 0) return k;
    if (telva_constellation(ra, dec, abbr) >= 0) k.con = abbr;
    if (o.kind == "sun") {
        k.mag = mg::sun_magnitude(dis);
        return k;
    }
    double mag, phase, elong, r, delta;
    if (!ctx || telva_minor_photometry_r(ctx, f.tjd, &b, &mag, &phase, &elong, &r, &delta) != 0) return k;
    k.elong = elong;
    k.lit = mg::lit_fraction(phase);
    if (o.kind == "moon")
        k.mag = mg::moon_magnitude(phase, r, delta);
    else if (o.kind == "planet")
        k.mag = mg::planet_magnitude(o.number, phase, r, delta,
                                     o.number == 6 ? mg::saturn_ring_opening_sine(ra, dec, f.tjd) : 0.0);
    else
        k.mag = mag;  // a minor body's H, G or M1, K1 (NaN without them)
    return k;
}

// A number with digits decimals, or "" when it is not finite.
std::string fixed(double v, int digits) {
    if (!std::isfinite(v)) return "";
    char b[40];
    std::snprintf(b, sizeof b, "%.*f", digits, v);
    // No "-0" for a value that rounds to zero.
    return std::string(b).find_first_not_of("-0.") == std::string::npos && b[0] == '-' ? std::string(b + 1) : std::string(b);
}

// The compact cells of the fitted table: right ascension to a tenth of a minute of time,
// declination to the minute of arc, a name of at most 18 characters.
std::string hm_tenths(double hours) {
    long t = std::lround(std::fmod(std::fmod(hours, 24.0) + 24.0, 24.0) * 600.0) % 14400;
    char out[48];
    std::snprintf(out, sizeof out, "%02ldh%02ld.%ldm", t / 600, t % 600 / 10, t % 10);
    return out;
}

std::string dm(double deg) {
    const long t = std::lround(std::fabs(deg) * 60.0);
    char out[48];
    std::snprintf(out, sizeof out, "%c%02ld°%02ld'", deg < 0 && t > 0 ? '-' : '+', t / 60, t % 60);
    return out;
}

std::string short_name(const std::string &name, std::size_t most = 18) {
    if (text_width(name) <= most) return name;
    std::string out;
    std::size_t n = 0;
    for (char c : name) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++n > most - 1) break;
        out += c;
    }
    return out + "…";
}

// The width of the terminal the table is for: COLUMNS, else the terminal's own, else 100;
// never below 64.
std::size_t report_width() {
    constexpr long kLeast = 64, kDefault = 100;
    long w = 0;
    if (const char *c = std::getenv("COLUMNS")) {
        char *end = nullptr;
        const long v = std::strtol(c, &end, 10);
        if (end && end != c && *end == '\0' && v > 0 && v < 100000) w = v;
    }
    struct winsize ws {};
    if (w == 0 && isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) w = ws.ws_col;
    if (w == 0) w = kDefault;
    return static_cast<std::size_t>(std::max(w, kLeast));
}

// The chart's background, from the sky's data files (data/stars.tsv, constellation_lines.tsv,
// sky_circles.tsv; see the README): the naked-eye stars above the horizon as [az, alt, mag,
// B-V or null], the constellation figures and the ecliptic and galactic equator as polylines
// of [az, alt], all through place_of like every other object (the files' places have no proper
// motion).  A file that is missing or unreadable leaves its part out: the chart is drawn all
// the same.  Returns the JSON object, or "" when no file was read.
std::string sky_json(const Frame &f, const site_info &site) {
    const auto read = [](const char *name, std::string &text) {
        std::vector<std::string> candidates;
        for (const auto &d : data_dirs()) candidates.push_back(d + "/" + name);
        std::string problems;
        return !read_first(candidates, kStarCatalogCap, text, problems).empty();
    };
    char b[64];
    const auto alt_az = [&](double ra_deg, double dec_deg, double &az, double &alt) {
        Object o;
        o.kind = "star";
        make_cat_entry("SKY", "", 0, ra_deg / 15.0, dec_deg, 0.0, 0.0, 0.0, 0.0, &o.star);
        const Place p = place_of(o, f, site);
        az = p.az;
        alt = 90.0 - p.zd;
        return p.ok;
    };
    const auto point = [&](double ra_deg, double dec_deg) {
        double az, alt;
        if (!alt_az(ra_deg, dec_deg, az, alt)) return std::string("null");
        std::snprintf(b, sizeof b, "[%.3f, %.3f]", az, alt);
        return std::string(b);
    };
    std::ostringstream js;
    std::string text;
    int parts = 0;
    if (read("stars.tsv", text)) {
        std::istringstream in(text);
        std::string line;
        js << "\"stars\": [";
        int n = 0;
        while (std::getline(in, line)) {
            const auto c = split(line, '\t');
            double ra, dec, mag, bv, az, alt;
            if (line.empty() || line[0] == '#' || c.size() < 5 || !parse_number(c[1], ra) ||
                !parse_number(c[2], dec) || !parse_number(c[3], mag) || !alt_az(ra, dec, az, alt) || alt < 0.0)
                continue;
            const bool has_bv = parse_number(c[4], bv);
            std::snprintf(b, sizeof b, "[%.3f, %.3f, %.2f, ", az, alt, mag);
            js << (n++ ? ", " : "") << b << (has_bv ? num(bv) : std::string("null")) << "]";
        }
        js << "]";
        ++parts;
    }
    if (read("constellation_lines.tsv", text)) {
        std::istringstream in(text);
        std::string line;
        js << (parts++ ? ", " : "") << "\"figures\": [";
        int n = 0;
        while (std::getline(in, line)) {
            const auto c = split(line, '\t');
            if (line.empty() || line[0] == '#' || c.size() != 2 || c[0] == "con") continue;
            std::string pts;
            for (const auto &v : split(c[1], ' ')) {
                const auto xy = split(v, ',');
                double ra, dec;
                if (xy.size() == 2 && parse_number(xy[0], ra) && parse_number(xy[1], dec))
                    pts += (pts.empty() ? "" : ", ") + point(ra, dec);
            }
            js << (n++ ? ", " : "") << "[" << pts << "]";
        }
        js << "]";
    }
    if (read("sky_circles.tsv", text)) {
        std::istringstream in(text);
        std::string line, current;
        js << (parts++ ? ", " : "") << "\"circles\": {";
        while (std::getline(in, line)) {
            const auto c = split(line, '\t');
            double ra, dec;
            if (line.empty() || line[0] == '#' || c.size() != 4 || !parse_number(c[2], ra) || !parse_number(c[3], dec))
                continue;
            if (c[0] != current) {
                js << (current.empty() ? "" : "], ") << json_string(c[0]) << ": [";
                current = c[0];
            } else {
                js << ", ";
            }
            js << point(ra, dec);
        }
        js << (current.empty() ? "" : "]") << "}";
    }
    return parts ? "{" + js.str() + "}" : "";
}

// The night around the instant: the last sunset before it if the Sun is down, else the next;
// the sunrise after that.  Without a sunset (polar day or night), noon to noon.
std::pair<double, double> night_of(const site_info &site, double jd, std::string &label) {
    Object sun;
    sun.name = "Sun";
    sun.kind = "sun";
    sun.number = 10;
    const auto ev = events_of(sun, site, jd - 1.0, jd + 2.0, TELVA_EV_RISE_SET);
    double set = 0.0, rise = 0.0;
    for (const auto &e : ev) {
        if (e.kind == TELVA_EVENT_SET) {
            // The last sunset not followed by a sunrise before jd.
            bool risen_since = false;
            for (const auto &r : ev) risen_since |= r.kind == TELVA_EVENT_RISE && r.jd_utc > e.jd_utc && r.jd_utc <= jd;
            if (e.jd_utc <= jd && !risen_since) set = e.jd_utc;
            if (e.jd_utc > jd && set == 0.0) set = e.jd_utc;
        }
    }
    for (const auto &e : ev) {
        if (set != 0.0 && e.kind == TELVA_EVENT_RISE && e.jd_utc > set) {
            rise = e.jd_utc;
            break;
        }
    }
    if (set == 0.0 || rise == 0.0) {
        const double noon = std::floor(jd) + 0.0 - site.longitude / 360.0;
        label = utc_text(noon).substr(0, 10) + " (no sunset: local noon to noon)";
        return {noon, noon + 1.0};
    }
    label = utc_text(set).substr(0, 10);
    return {set - 1.0 / 24.0, rise + 1.0 / 24.0};
}

std::string night_json(const std::vector<Object> &objects, const site_info &site, double jd, bool have_eop,
                       const std::string &tz) {
    std::string label;
    const auto span = night_of(site, jd, label);
    double a = span.first, b = span.second;
    // Whole hours on the axis.
    a = std::floor(a * 24.0 + 1e-9) / 24.0;
    b = std::ceil(b * 24.0 - 1e-9) / 24.0;
    std::ostringstream js;
    js << "{\"start\": " << num(a) << ", \"end\": " << num(b) << ", \"label\": " << json_string(label);
    js << ", \"tick_labels\": [";
    for (int h = 0; a + h / 24.0 <= b + 1e-9; ++h) js << (h ? ", " : "") << json_string(utc_text(a + h / 24.0 + 0.5 / kSecondsPerDay, 0).substr(11, 5));
    js << "]";
    if (!tz.empty()) {
        // The same whole UTC hours in the local time of the zone, for a second axis.
        const Civil mid = civil_at(0.5 * (a + b), 0, tz);
        js << ", \"zone\": " << json_string(tz + " (" + mid.zone + ", UTC" + mid.offset + ")") << ", \"local_tick_labels\": [";
        for (int h = 0; a + h / 24.0 <= b + 1e-9; ++h)
            js << (h ? ", " : "") << json_string(civil_at(a + h / 24.0 + 0.5 / kSecondsPerDay, 0, tz).clock.substr(0, 5));
        js << "]";
    }
    const auto track = [&](const Object &o) {
        std::ostringstream t, al;
        for (double t0 = a; t0 <= b + 1e-9; t0 += 5.0 / 1440.0) {
            const Place p = place_of(o, frame_at(t0, have_eop), site);
            if (!p.ok) continue;
            t << (t.tellp() > 0 ? ", " : "") << num(t0);
            al << (al.tellp() > 0 ? ", " : "") << num(p.alt_geometric);
        }
        return "{\"name\": " + json_string(o.name) + ", \"t\": [" + t.str() + "], \"alt\": [" + al.str() + "]}";
    };
    Object sun;
    sun.name = "Sun";
    sun.kind = "sun";
    sun.number = 10;
    js << ", \"sun\": " << track(sun) << ", \"tracks\": [";
    int n = 0, stars = 0;
    for (const Object &o : objects) {
        // Stars clutter the plot: the first ten of the chosen ones of magnitude 1.0 or brighter
        // (as many as the plot has colours for), and everything else.
        if (o.kind == "sun") continue;
        if (o.kind == "star" && (o.mag > 1.0 || stars++ >= 10)) continue;
        if (o.kind == "planet" && o.mag > 6.0) continue;
        js << (n++ ? ", " : "") << track(o);
    }
    js << "]}";
    return js.str();
}

// Runs the chart script with the document on its standard input and the files to write as
// its arguments ("--chart PATH", "--night PATH": the names exactly as given, whatever bytes
// they hold); no shell is involved.
int run_chart_script(const std::string &doc, const std::string &chart, const std::string &night) {
    std::vector<std::string> candidates;
#ifdef TELVAC_CHART_SCRIPT
    candidates.push_back(TELVAC_CHART_SCRIPT);
#endif
    for (const auto &d : data_dirs()) candidates.push_back(d + "/telvac_chart.py");
    const std::string script = find_file(candidates);
    if (script.empty()) fail("the chart script telvac_chart.py is missing (" + looked_in(candidates) + ")", 1);
    int fds[2];
    if (pipe(fds) != 0) fail("cannot make a pipe for the chart script", 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> words = {kPython, script};
    if (!chart.empty()) words.insert(words.end(), {"--chart", chart});
    if (!night.empty()) words.insert(words.end(), {"--night", night});
    std::vector<char *> args;
    for (auto &w : words) args.push_back(w.data());
    args.push_back(nullptr);
    pid_t pid;
    const int rc = posix_spawn(&pid, kPython, &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        fail(std::string("cannot run ") + kPython + ": " + std::strerror(rc), 1);
    }
    std::size_t off = 0;
    while (off < doc.size()) {
        const ssize_t w = write(fds[1], doc.data() + off, doc.size() - off);
        if (w <= 0) break;
        off += static_cast<std::size_t>(w);
    }
    close(fds[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The script says what went wrong in one line of its own.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(kExitFailed);
    return 0;
}

}  // namespace

// The calendar date of a Julian date, "YYYY-MM-DD".
std::string jd_date(double jd) {
    short y, mo, d;
    double hour;
    cal_date(jd, &y, &mo, &d, &hour);
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, mo, d);
    return b;
}

// The first and last UTC Julian dates of the ephemeris (its TDB span less TT - UTC: TDB - TT
// is below 2 ms), and its span as TDB dates for messages; false when no ephemeris opens.
bool ephemeris_span(double &first, double &last, std::string &text) {
    telva_context *ctx = telva_context_new(nullptr);
    const bool ok = ctx && telva_context_span(ctx, &first, &last) == 0;
    telva_context_free(ctx);
    if (ok) {
        text = jd_date(first) + " to " + jd_date(last) + " (TDB)";
        double tt;
        utc_to_tt(first, &tt);
        first -= tt - first;
        utc_to_tt(last, &tt);
        last -= tt - last;
    }
    return ok;
}

// A clock time of jd in the zone of tz, "+N" after it on a later day than today.
std::string clock_cell(double jd, const Civil &today, const std::string &tz) {
    const Civil when = civil_at(jd, 0, tz);
    const int days = days_between(today, when);
    return when.clock + (days > 0 ? "+" + std::to_string(days) : "");
}

struct SatelliteFree {
    void operator()(telva_satellite *s) const { telva_satellite_free(s); }
};

// --satellites: the next pass of each satellite of the file over the site within a day, a
// table after the objects' (rise, culmination and set, the highest altitude, whether the
// Sun lights the satellite at culmination and the Sun's altitude then), and the chart's
// marks of those above the horizon at the instant (appended to objs).  Returns the number of
// element sets left out (each named on standard error); a file that cannot be read ends the
// run.
int satellite_passes(const std::string &path, const site_info &site, const Frame &f, double jd_utc,
                     const std::string &tz, std::ostringstream &objs, std::size_t width = 0) {
    std::string text;
    telva::files::Problem why;
    if (telva::files::read_file(path, kSatelliteFileCap, text, &why) != telva::files::Status::ok)
        fail("cannot use the satellite file " + (why.message.empty() ? shown_name(path) : why.message), kExitFailed);
    std::unique_ptr<telva_satellite_file, void (*)(telva_satellite_file *)> file(
        telva_satellite_read_text(text.data(), text.size(), 1), telva_satellite_file_free);
    if (!file) fail("out of memory reading " + shown_name(path), kExitFailed);
    const int skipped = static_cast<int>(telva_satellite_file_bad_count(file.get()));
    for (int i = 0; i < skipped; ++i) {
        long line = 0;
        const char *reason = telva_satellite_file_bad(file.get(), static_cast<size_t>(i), &line);
        std::fprintf(stderr, "telvac_now: %s line %ld: %s\n", shown_name(path).c_str(), line, reason);
    }
    telva_context *ctx = telva_context_new(nullptr);
    telva_pass_options po{};
    po.tt_minus_utc = (f.tjd - jd_utc) * kSecondsPerDay;
    po.ut1_minus_utc = po.tt_minus_utc - f.deltat;
    po.xp = f.x;
    po.yp = f.y;
    po.min_altitude = 0.0;
    po.standard_magnitude = NAN;
    po.ellipsoid = TELVA_ELLIPSOID_WGS84;
    const double day = std::floor(jd_utc - 0.5) + 0.5;
    const double ut1 = jd_utc + po.ut1_minus_utc / kSecondsPerDay;
    const double ut1_day = std::floor(ut1 - 0.5) + 0.5;
    const Civil today = civil_at(jd_utc, 0, tz);
    struct Row {
        double rise;
        std::vector<std::string> cells;
    };
    std::vector<Row> rows;
    const std::string zone = tz.empty() ? "UTC" : "local";
    int none = 0;
    for (size_t i = 0; i < telva_satellite_file_count(file.get()); ++i) {
        telva_satellite_elements el{};
        telva_satellite_file_elements(file.get(), i, &el);
        std::unique_ptr<telva_satellite, SatelliteFree> s(telva_satellite_new(&el, TELVA_SGP4_WGS72, TELVA_SGP4_IMPROVED, nullptr));
        if (!s) continue;
        const std::string name = el.name[0] ? el.name : std::to_string(el.catalog_number);
        // Where it is now: its mark on the chart when above the horizon.
        const telva_satellite_instant now{day, jd_utc - day, ut1_day, ut1 - ut1_day, f.x, f.y};
        telva_satellite *one = s.get();
        double r[3], v[3], look[4];
        int st = 0;
        if (telva_satellite_states(1, &one, 1, &now, 1, 1, r, v, &st) == 0 && st == 0 &&
            telva_satellite_look(site.latitude, site.longitude, site.height, TELVA_ELLIPSOID_WGS84, r, v, look) == 0 &&
            look[0] >= 0.0)
            objs << (objs.tellp() > 0 ? ", " : "") << "{\"name\": " << json_string(name)
                 << ", \"kind\": \"satellite\", \"alt\": " << num(look[0]) << ", \"az\": " << num(look[1])
                 << ", \"mag\": " << num(1.0) << "}";
        telva_satellite_pass p{};
        int model_status = 0;
        const double end = jd_utc + kPassWindowDays;
        const double end_day = std::floor(end - 0.5) + 0.5;
        const long n = telva_satellite_passes(ctx, s.get(), &site, day, jd_utc - day, end_day, end - end_day, &po, &p, 1,
                                              &model_status);
        if (n <= 0) {
            ++none;
            continue;
        }
        auto when = [&](const telva_pass_point &q, bool cut) {
            return cut ? std::string("(up)") : clock_cell(q.utc_high + q.utc_low, today, tz);
        };
        char alt[16], raz[16], saz[16], sun[16];
        std::snprintf(alt, sizeof alt, "%.1f", p.culmination.altitude);
        std::snprintf(raz, sizeof raz, "%.0f", p.rise.azimuth);
        std::snprintf(saz, sizeof saz, "%.0f", p.set.azimuth);
        std::snprintf(sun, sizeof sun, "%.1f", p.culmination.sun_altitude);
        const char *light = p.culmination.light == TELVA_LIGHT_SUNLIT     ? "sunlit"
                            : p.culmination.light == TELVA_LIGHT_PENUMBRA ? "penumbra"
                                                                          : "shadow";
        rows.push_back({p.rise.utc_high + p.rise.utc_low,
                        {name, when(p.rise, p.rise_at_start != 0), raz, clock_cell(p.culmination.utc_high + p.culmination.utc_low, today, tz),
                         alt, p.set_at_end ? std::string("(later)") : clock_cell(p.set.utc_high + p.set.utc_low, today, tz), saz,
                         light, sun}});
    }
    telva_context_free(ctx);
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.rise < b.rise; });
    std::printf("\n");
    say("Satellites of " + shown_name(path) + ": the next pass within 24 hours in " +
            (tz.empty() ? "UTC" : "the local time of " + tz) + " (geometric altitude; light at culmination)",
        width);
    std::printf("\n");
    Table t;
    t.header = {"satellite", "rise " + zone, "az °", "culmination", "max alt °", "set " + zone, "az °", "light", "Sun alt °"};
    t.right = {false, false, true, false, true, false, true, false, true};
    // Fitted to the width: the Sun's altitude, then the light, then the azimuths left out.
    t.drop = {0, 0, 1, 0, 0, 0, 1, 2, 3};
    for (auto &r : rows) t.rows.push_back({width ? short_name(r.cells[0], 24) : r.cells[0]}),
        t.rows.back().insert(t.rows.back().end(), r.cells.begin() + 1, r.cells.end());
    t.print(width);
    if (none) std::printf("%d satellite%s without a pass in the window\n", none, none == 1 ? "" : "s");
    return skipped;
}

// The UTC Julian date of 0h on January 1 of year in the zone of tz (UTC without it).
double year_start(long long year, const std::string &tz) {
    if (tz.empty()) return julian_date(static_cast<short>(year), 1, 1, 0.0);
    std::tm t{};
    t.tm_year = static_cast<int>(year - 1900);
    t.tm_mday = 1;
    t.tm_isdst = -1;
    return kUnixEpochJD + static_cast<double>(mktime(&t)) / kSecondsPerDay;
}

// One search of the almanac into a vector: the events of [tt_start, tt_end), the capacity
// doubled while the search says it had more.  Returns the search's status.
template <typename Event, typename Search>
short almanac_search(std::vector<Event> &out, Search search) {
    for (int capacity = 64;; capacity *= 2) {
        out.assign(static_cast<std::size_t>(capacity), Event{});
        int count = 0;
        const short st = search(out.data(), capacity, &count);
        out.resize(st == TELVA_ALMANAC_OK || st == TELVA_ALMANAC_TRUNCATED ? static_cast<std::size_t>(count) : 0);
        if (st != TELVA_ALMANAC_TRUNCATED || capacity >= (1 << 16)) return st;
    }
}

// --almanac YEAR: the year's events (in the zone of --tz) in date order, one a line, from the
// library's almanac searches on one context.  Returns the exit status.
int print_almanac(const Options &opt, bool have_eop) {
    const long long year = *opt.almanac;
    double span_first = 0.0, span_last = 0.0;
    std::string span_text;
    if (!ephemeris_span(span_first, span_last, span_text)) {
        std::vector<std::string> places{"JPLEPH in the working directory"};
        for (const auto &d : data_dirs()) places.push_back(d + "/" + TELVAC_EPHEMERIS_NAME);
        fail("no usable ephemeris file (" + looked_in(places) + "; see the README: The ephemeris)", kExitFailed);
    }
    const std::string outside = "the year " + opt.almanac_text + " is outside the ephemeris, which covers " + span_text;
    short y0, y1, m, d;
    double h;
    cal_date(span_first, &y0, &m, &d, &h);
    cal_date(span_last, &y1, &m, &d, &h);
    if (year < y0 || year > y1) fail(outside, kExitOutOfSpan);
    const double utc_start = year_start(year, opt.tz), utc_end = year_start(year + 1, opt.tz);
    if (!(utc_start >= span_first && utc_end <= span_last)) fail(outside, kExitOutOfSpan);
    double tt_start, tt_end;
    utc_to_tt(utc_start, &tt_start);
    utc_to_tt(utc_end, &tt_end);

    std::unique_ptr<telva_context, void (*)(telva_context *)> ctx(telva_context_new(nullptr), telva_context_free);
    if (!ctx) fail("cannot open the ephemeris", kExitFailed);
    struct Line {
        double tt;
        std::string what;
    };
    std::vector<Line> lines;
    const auto check = [&](short st, const char *what) {
        if (st == TELVA_ALMANAC_PLACE_FAILED) fail(outside, kExitOutOfSpan);
        if (st != TELVA_ALMANAC_OK) fail(std::string("the almanac's ") + what + " failed (status " + std::to_string(st) + ")", kExitFailed);
    };
    std::vector<telva_almanac_event> ev;
    const auto add = [&](const std::string &prefix, bool degrees) {
        for (const auto &e : ev) {
            std::string what = prefix + telva_almanac_name(e.kind);
            if (degrees) {
                char b[32];
                std::snprintf(b, sizeof b, ", %.1f° from the Sun", e.quantity);
                what += b;
            }
            lines.push_back({e.tt1 + e.tt2, what});
        }
    };
    check(almanac_search(ev, [&](telva_almanac_event *e, int c, int *n) {
              return telva_moon_phases(ctx.get(), tt_start, tt_end, e, c, n);
          }), "phases of the Moon");
    add("", false);
    check(almanac_search(ev, [&](telva_almanac_event *e, int c, int *n) {
              return telva_seasons(ctx.get(), tt_start, tt_end, e, c, n);
          }), "seasons");
    add("", false);
    for (const auto &p : kPlanets) {
        body b;
        set_body(0, p.number, p.name, &b);
        check(almanac_search(ev, [&](telva_almanac_event *e, int c, int *n) {
                  return telva_planet_conjunctions(ctx.get(), &b, tt_start, tt_end, e, c, n);
              }), "conjunctions");
        add(std::string(p.name) + " ", false);
        if (p.number > 2) continue;
        check(almanac_search(ev, [&](telva_almanac_event *e, int c, int *n) {
                  return telva_greatest_elongations(ctx.get(), &b, tt_start, tt_end, e, c, n);
              }), "greatest elongations");
        add(std::string(p.name) + " ", true);
    }
    std::vector<telva_lunar_eclipse> eclipses;
    check(almanac_search(eclipses, [&](telva_lunar_eclipse *e, int c, int *n) {
              return telva_lunar_eclipses(ctx.get(), tt_start, tt_end, TELVA_SHADOW_DANJON, e, c, n);
          }), "lunar eclipses");
    Object moon;
    moon.name = "Moon";
    moon.kind = "moon";
    moon.number = 11;
    for (const auto &e : eclipses) {
        const double tt = e.tt1 + e.greatest;
        double utc;
        tt_to_utc(tt, &utc);
        const Place p = place_of(moon, frame_at(utc, have_eop), opt.site);
        char b[96];
        if (p.ok)
            std::snprintf(b, sizeof b, "%s lunar eclipse, umbral magnitude %.3f, Moon %s (altitude %.1f°)",
                          telva_eclipse_name(e.kind), e.umbral_magnitude, 90.0 - p.zd > 0.0 ? "up" : "down", 90.0 - p.zd);
        else
            std::snprintf(b, sizeof b, "%s lunar eclipse, umbral magnitude %.3f", telva_eclipse_name(e.kind),
                          e.umbral_magnitude);
        lines.push_back({tt, b});
    }
    // The solar eclipses seen from the site (the Sun up at a contact or at maximum), at their
    // maximum, with the contacts' clock times.
    std::vector<telva_local_eclipse> solar;
    check(almanac_search(solar, [&](telva_local_eclipse *e, int c, int *n) {
              return telva_local_solar_eclipses(ctx.get(), &opt.site, tt_start, tt_end, nullptr, e, c, n);
          }), "solar eclipses");
    for (const auto &e : solar) {
        if (!e.visible) continue;
        const auto clock = [&](double t) {
            double utc;
            tt_to_utc(e.tt1 + t, &utc);
            return civil_at(utc + 30.0 / kSecondsPerDay, 0, opt.tz).clock.substr(0, 5);
        };
        char b[128];
        std::snprintf(b, sizeof b, "%s solar eclipse, magnitude %.3f, Sun %.1f° (%s to %s)",
                      telva_solar_eclipse_name(e.kind), e.magnitude, e.altitude[2], clock(e.c1).c_str(),
                      clock(e.c4).c_str());
        lines.push_back({e.tt1 + e.maximum, b});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.tt < b.tt; });

    std::printf("Almanac of %lld for %s, latitude %+.4f°, longitude %+.4f°\n", year, opt.site_label.c_str(),
                opt.site.latitude, opt.site.longitude);
    std::printf("Times in %s, to the minute\n", opt.tz.empty() ? "UTC" : ("the local time of " + opt.tz).c_str());
    std::printf("Eclipses at greatest, with the Moon's refracted altitude at the site then\n\n");
    for (const auto &l : lines) {
        double utc;
        tt_to_utc(l.tt, &utc);
        // To the nearest minute: the clock of the instant half a minute later, seconds cut.
        const Civil c = civil_at(utc + 30.0 / kSecondsPerDay, 0, opt.tz);
        std::printf("%s %s %-5s %s\n", date_text(c).c_str(), c.clock.substr(0, 5).c_str(), c.zone.c_str(),
                    l.what.c_str());
    }
    return 0;
}

#include "serve/sky_routes.inc"

int main(int argc, char **argv) {
    const Options opt = parse_args(argc, argv);
    double jd_utc;
    if (opt.jd_utc) {
        jd_utc = *opt.jd_utc;
    } else {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        jd_utc = kUnixEpochJD + std::chrono::duration<double>(now).count() / kSecondsPerDay;
    }
    bool have_eop = false;
    if (!opt.eop.empty()) {
        // eop_load reads the file through the one opener and says why it refused it.
        if (eop_load(opt.eop.c_str()) != TELVA_CIVIL_OK) fail("cannot use the EOP file " + opt.eop, 1);
        have_eop = true;
    }
    if (opt.almanac) return print_almanac(opt, have_eop);
    int element_problems = 0;  // element lines skipped and rows that made no body
    int satellite_problems = 0;  // element sets skipped
    std::vector<Object> objects = choose_objects(opt.objects, opt.elements, &element_problems);
    const site_info &site = opt.site;

    double tjd;
    const short ts = utc_to_tt(jd_utc, &tjd);
    if (ts >= TELVA_CIVIL_BAD_ARGUMENT) fail("cannot convert the time to TT (status " + std::to_string(ts) + ")", 1);
    double span_first = 0.0, span_last = 0.0;
    std::string span_text;
    if (!ephemeris_span(span_first, span_last, span_text)) {
        std::vector<std::string> places{"JPLEPH in the working directory"};
        for (const auto &d : data_dirs()) places.push_back(d + "/" + TELVAC_EPHEMERIS_NAME);
        fail("no usable ephemeris file (" + looked_in(places) + "; see the README: The ephemeris)", kExitFailed);
    }
    if (!(jd_utc >= span_first && jd_utc <= span_last))
        fail(utc_text(jd_utc) + " UTC is outside the ephemeris, which covers " + span_text, kExitOutOfSpan);
    if (opt.serve) return sky_server::serve(opt, std::move(objects), have_eop, span_first, span_last, jd_utc);
    double dt, sigma;
    short source;
    delta_t(jd_utc, &dt, &sigma, &source);
    Frame f = frame_at(jd_utc, have_eop);
    // The places, then how each object looks (its magnitude also sizes its mark on the chart).
    Object sun_object;
    sun_object.name = "Sun";
    sun_object.kind = "sun";
    sun_object.number = 10;
    const Place sun_place = place_of(sun_object, f, site);
    std::vector<Place> places;
    std::vector<Looks> looks;
    {
        std::unique_ptr<telva_context, void (*)(telva_context *)> ctx(telva_context_new(nullptr), telva_context_free);
        for (Object &o : objects) {
            places.push_back(place_of(o, f, site));
            looks.push_back(places.back().ok ? looks_of(ctx.get(), o, f, places.back(), sun_place) : Looks{});
            if (o.kind != "star" && std::isfinite(looks.back().mag)) o.mag = looks.back().mag;
        }
    }
    char table[512] = "";
    double expires = 0.0;
    civil_leap_table_info(table, sizeof table, nullptr, &expires, nullptr);

    double mobl, tobl, eqeq, dpsi, deps, gmst, gast;
    earthtilt(tjd, &mobl, &tobl, &eqeq, &dpsi, &deps);
    sidereal_time(tjd, -dt / kSecondsPerDay, 0.0, &gmst);
    sidereal_time(tjd, -dt / kSecondsPerDay, eqeq, &gast);

    const Civil local = civil_at(jd_utc, 1, opt.tz);
    const std::string local_note =
        opt.tz.empty() ? "" : " = " + date_text(local) + " " + local.clock + " " + local.zone + " (" + opt.tz + ", UTC" + local.offset + ")";
    // The wide report is as long as its lines; the fitted one wraps them at the width.
    const std::size_t width = opt.wide ? 0 : report_width();
    char line[1024];
    std::snprintf(line, sizeof line, "Site: %s, latitude %+.4f°, longitude %+.4f°, height %.0f m, %.0f °C, %.0f mbar",
                  opt.site_label.c_str(), site.latitude, site.longitude, site.height, site.temperature, site.pressure);
    say(line, width);
    say("Date: " + utc_text(jd_utc) + " UTC" + local_note, width);
    std::snprintf(line, sizeof line, "      JD %.6f UTC, %.6f TT; TT-UTC %.3f s%s", jd_utc, tjd,
                  (tjd - jd_utc) * kSecondsPerDay,
                  ts == TELVA_CIVIL_BEFORE_UTC ? ", before UTC: the time is taken as UT1"
                  : ts == TELVA_CIVIL_PAST_TABLE ? ", after the leap-second table's expiry" : "");
    say(line, width);
    std::snprintf(line, sizeof line, "TT-UT1 %.3f s ± %.3f s from the %s; leap seconds from %s", dt, sigma,
                  delta_t_source_name(source), table);
    say(line, width);
    std::snprintf(line, sizeof line, "Greenwich mean sidereal time %s, apparent %s; local apparent %s", hms(gmst).c_str(),
                  hms(gast).c_str(), hms(gast + site.longitude / 15.0).c_str());
    say(line, width);
    const std::string zone = opt.tz.empty() ? "UTC" : "local";
    const std::string zone_words = opt.tz.empty() ? "UTC" : "the local time of " + opt.tz;
    if (opt.wide) {
        std::printf("Altitude and azimuth (north 0°, east 90°) refracted for the site's weather; rise, transit and set\n"
                    "within 36 hours in %s, +1 on the next day%s\n",
                    zone_words.c_str(), opt.tz.empty() ? "" : " of the zone");
        std::printf("Visual magnitude, illuminated fraction (lit %%) and elongation from the Sun geocentric;\n"
                    "con the constellation (IAU) of the astrometric place\n\n");
    } else {
        say("RA, Dec topocentric of date; alt, az (north 0°, east 90°) refracted; rise, transit, set within 36 h in " +
                zone_words + " (+1 the next day); mag, lit %, elong ° (from the Sun) geocentric; con constellation",
            width);
        std::printf("\n");
    }

    // The wide table: every column with all its digits.  The fitted one: compact cells, the
    // columns left out in the order of drop (the transit, then the place, the elongation, the
    // illuminated fraction, the constellation, the magnitude) while a line is too wide.
    Table out;
    if (opt.wide) {
        out.header = {"object", "apparent RA", "Dec", "topocentric RA", "Dec", "alt °", "az °", "distance AU",
                      "mag", "lit %", "elong °", "con", "rise " + zone, "transit " + zone, "set " + zone};
        out.right = {false, false, false, false, false, true, true, true, true, true, true, false, false, false, false};
    } else {
        out.header = {"object", "RA", "Dec", "alt °", "az °", "mag", "lit %", "elong °", "con", "rise", "transit", "set"};
        out.right = {false, false, false, true, true, true, true, true, false, false, false, false};
        out.drop = {0, 5, 5, 0, 0, 1, 3, 4, 2, 0, 6, 0};
    }
    int failures = 0;
    std::ostringstream objs;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const Object &o = objects[i];
        const Place &p = places[i];
        const Looks &k = looks[i];
        if (!p.ok) {
            out.rows.push_back({opt.wide ? o.name : short_name(o.name), "failed: " + place_failure(o, p.s1 ? p.s1 : p.s2, f.tjd)});
            ++failures;
            continue;
        }
        const NextEvents n = next_events(o, site, jd_utc, span_last - kEventMarginDays, opt.tz);
        const double alt = 90.0 - p.zd;
        if (opt.wide) {
            out.rows.push_back({o.name, hms(p.ra), dms(p.dec), hms(p.tra), dms(p.tdec), fixed(alt, 3), fixed(p.az, 3),
                                o.kind != "star" ? fixed(p.dist, 8) : "", fixed(k.mag, 2), fixed(100.0 * k.lit, 1),
                                fixed(k.elong, 1), k.con, n.rise, n.transit, n.set});
        } else {
            const double az = std::fmod(std::round(p.az * 10.0) / 10.0, 360.0);
            out.rows.push_back({short_name(o.name), hm_tenths(p.tra), dm(p.tdec), fixed(alt, 1), fixed(az, 1),
                                fixed(k.mag, 1), fixed(100.0 * k.lit, 0), fixed(k.elong, 0), k.con, n.rise_min,
                                n.transit_min, n.set_min});
        }
        objs << (objs.tellp() > 0 ? ", " : "") << "{\"name\": " << json_string(o.name) << ", \"kind\": \"" << o.kind
             << "\", \"alt\": " << num(alt) << ", \"az\": " << num(p.az) << ", \"mag\": "
             << (std::isfinite(k.mag) ? num(k.mag) : o.kind == "minor" ? std::string("null") : num(o.mag));
        if (o.kind == "moon") objs << ", \"phase\": " << num(std::isfinite(k.lit) ? k.lit : moon_phase(f));
        objs << "}";
    }
    const auto left_out = out.print(width);
    if (!left_out.empty()) {
        std::string names;
        for (std::size_t i = 0; i < left_out.size(); ++i)
            names += (i == 0 ? "" : i + 1 == left_out.size() ? " and " : ", ") + left_out[i];
        say("(" + names + " left out at " + std::to_string(width) + " columns; --wide shows every column)", width);
    }
    if (!opt.satellites.empty())
        satellite_problems = satellite_passes(opt.satellites, site, f, jd_utc, opt.tz, objs, width);
    if (!opt.chart.empty() || !opt.night.empty()) {
        // The chart needs the Sun for the Moon's lit side even when it was not asked for.
        bool have_sun = false;
        for (const Object &o : objects) have_sun |= o.kind == "sun";
        if (!have_sun) {
            Object sun;
            sun.name = "Sun";
            sun.kind = "sun";
            sun.number = 10;
            const Place p = place_of(sun, f, site);
            objs << (objs.tellp() > 0 ? ", " : "") << "{\"name\": \"Sun\", \"kind\": \"sun\", \"hidden\": true, \"alt\": "
                 << num(90.0 - p.zd) << ", \"az\": " << num(p.az) << ", \"mag\": -26.7}";
        }
        std::ostringstream doc;
        doc << "{\"site_label\": " << json_string(opt.site_label) << ", \"utc\": " << json_string(utc_text(jd_utc))
            << ", \"objects\": [" << objs.str() << "]";
        if (!opt.tz.empty())
            doc << ", \"local\": " << json_string(date_text(local) + " " + local.clock + " " + local.zone);
        if (!opt.chart.empty()) {
            const std::string sky = sky_json(f, site);
            if (!sky.empty()) doc << ", \"sky\": " << sky;
        }
        if (!opt.night.empty()) doc << ", \"night\": " << night_json(objects, site, jd_utc, have_eop, opt.tz);
        doc << "}";
        run_chart_script(doc.str(), opt.chart, opt.night);
        if (!opt.chart.empty()) std::printf("\nchart written to %s\n", shown_name(opt.chart).c_str());
        if (!opt.night.empty())
            std::printf("%snight plot written to %s\n", opt.chart.empty() ? "\n" : "", shown_name(opt.night).c_str());
    }
    if (element_problems)
        std::fprintf(stderr, "telvac_now: %d line%s of %s not shown (see above)\n", element_problems,
                     element_problems == 1 ? "" : "s", opt.elements.c_str());
    return failures || element_problems || satellite_problems ? kExitFailed : 0;
}
