// Every C function of telva.h fed the hostile values of hostile_values.txt, one argument at a
// time (record fields and vector components count as arguments), the others kept at sane
// values.  For each call:
//   - it returns (a watchdog ends the process, naming the call, if one call takes too long:
//     an iteration that NaN keeps going);
//   - a failure reported by status leaves the outputs as the function documents (zeroed or
//     untouched);
//   - on success, a NaN (or an infinity) in an argument that the outputs depend on gives NaN
//     (or a non-finite value) in those outputs, never a finite number dressed as a result.
//     Which outputs depend on which argument is found by nudging the argument;
//   - afterwards the sane call gives exactly its first result again, so no cache, held
//     ephemeris record or reader state was poisoned by the hostile one.
// The sanitizer build (-fsanitize=address,undefined,float-cast-overflow) turns any
// undefined behaviour on the way, such as a float-to-integer cast of NaN, into a failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hostile/hostile_values.hpp"
#include "telva.h"

namespace {

// Exactly representable in binary, so the checks can compare with == and EXPECT_EQ. A genuine
// result equal to this value would be taken for an output that was not written.
constexpr double kSentinel = -7777.25;  // what output holders start as
constexpr unsigned kCallSeconds = 60;   // far above any sane call, also under valgrind

// --- watchdog ---------------------------------------------------------------------------

char g_current[512] = "";

// Runs in signal context, possibly in the middle of an allocation or a stdio call, so it sticks to
// write and _exit and builds no string. The write results are dropped because nothing could be
// done about a failure here.
extern "C" void on_alarm(int) {
    constexpr char kHead[] = "\nhostile call did not return in time: ";
    (void)!write(2, kHead, sizeof kHead - 1);
    (void)!write(2, g_current, strnlen(g_current, sizeof g_current));
    (void)!write(2, "\n", 1);
    // Ends the whole process with status 3, without destructors or atexit handlers, because the
    // stuck call cannot be resumed or skipped. The cases after it in the same process do not run.
    _exit(3);
}

// Scope guard around one call. The process has a single alarm and a single g_current, so two
// guards must not overlap: the inner destructor would cancel the outer one's alarm and leave the
// outer call without a limit.
struct Watch {
    // The name is stored before the alarm is set, so the handler cannot print the previous call's
    // name or a half-written one. Text longer than 511 characters is cut by snprintf and stays
    // terminated.
    explicit Watch(const std::string &what) {
        std::snprintf(g_current, sizeof g_current, "%s", what.c_str());
        std::signal(SIGALRM, on_alarm);
        alarm(kCallSeconds);
    }
    // Cancels the pending alarm, so time spent later in expectations and message building is not
    // charged to this call.
    ~Watch() { alarm(0); }
};

// --- the table of functions -------------------------------------------------------------

struct Outcome {
    // Stays false for functions without a status. The failure rules of OnFailure then do not
    // apply, and only untouched_is_failure can mark the call as refused.
    bool has_status = false;
    long status = 0;
    // Position is identity: output j of one run is compared with output j of another and looked up
    // as depends[k][j]. A run function must therefore add the same outputs in the same order
    // whatever its arguments are.
    std::vector<double> out;      // floating outputs
    // Compared exactly between the sane runs, without the tolerance that the floating outputs get.
    // The NaN and infinity rules do not look at these.
    std::vector<long long> ints;  // integer outputs

    void add(const double *p, int n) { out.insert(out.end(), p, p + n); }
    void add(double v) { out.push_back(v); }
    void set_status(long s) {
        has_status = true;
        status = s;
    }
};

// One set of argument values. Entry k of d, i and t belongs to entry k of doubles, ints and texts
// in the Case, and the run functions read by bare index, so adding or moving an argument in a list
// means renumbering the indices in its run function.
struct Args {
    std::vector<double> d;
    // Wide enough for the 64-bit star number. The run functions cast down to the type the C
    // function takes.
    std::vector<long long> i;
    std::vector<std::string> t;
};

// What a non-zero status promises about the floating outputs. The check lambda in
// EveryArgumentHostile picks its expectation from this, and treats Written as a success whose
// outputs must have been filled in.
enum class OnFailure {
    Zeroed,     // a non-zero status sets every floating output to 0
    Untouched,  // a non-zero status leaves every output as it was
    Written,    // the status is not a failure (vector2radec's degenerate directions)
};

struct IntArg {
    std::string name;
    // Width of the C parameter, handed to ints_fitting to select the hostile integers for this
    // argument.
    int bits;
    long long base;
};

// One row of the table: the sane arguments by name plus a function that makes the call and gathers
// its outputs. The test code knows nothing else about the C function, so everything particular to
// it, such as how it fails or which infinities it accepts, has to be stated here.
struct Case {
    std::string name;
    std::vector<std::pair<std::string, double>> doubles;
    std::vector<IntArg> ints;
    std::vector<std::pair<std::string, std::string>> texts;
    // Called many times with different Args, so it must build its inputs and output holders afresh
    // each time and put back any process-wide setting it changes.
    std::function<Outcome(const Args &)> run;
    // The default suits functions that zero their outputs. A function that leaves them alone on
    // failure must say Untouched, or its first non-zero status fails the test on the sentinel
    // values.
    OnFailure on_failure = OnFailure::Zeroed;
    // A void function that reports a request it cannot answer by leaving its outputs
    // untouched (the interpolators: a target out of range, a date the file does not hold).
    bool untouched_is_failure = false;
    // Arguments ("name", or "name=value" for one hostile value) for which an infinity or NaN
    // legitimately gives a finite documented result.
    std::set<std::string> inf_gives_finite;
    std::set<std::string> nan_gives_finite;
};

// Sane inputs.
constexpr double kDate = 2455000.5;  // 2009 June 17, inside the bundled ephemeris
// Close to unit length (the squares sum to 0.999956) with no zero component, so each component
// contributes to the results when it is nudged.
constexpr std::array<double, 3> kPos{0.3, -0.4, 0.866};
constexpr std::array<double, 3> kVel{1e-4, 2e-4, -3e-5};
constexpr std::array<double, 3> kEarthPos{-0.17, 0.89, 0.39};  // roughly the Earth in AU
constexpr std::array<double, 3> kEarthVel{-0.0172, -0.0028, -0.0012};

// A parallax of zero or below stands for 1e-7 arcseconds: -inf is a documented parallax.
const char *const kParallaxBelowZero = "star.parallax=neg_inf";

// The order is a contract with star_from, which reads these six values from consecutive indices.
// The names matter as well: the exemption kParallaxBelowZero refers to star.parallax.
const std::vector<std::pair<std::string, double>> &star_fields() {
    static const std::vector<std::pair<std::string, double>> f{
        {"star.ra", 5.5},     {"star.dec", -20.25},     {"star.promora", 0.5},
        {"star.promodec", -3.0}, {"star.parallax", 0.1}, {"star.radialvelocity", 12.0}};
    return f;
}
// Same order as the members that site_from fills by position. Swapping two entries here would
// still compile and would silently feed one quantity into another's field.
const std::vector<std::pair<std::string, double>> &site_fields() {
    static const std::vector<std::pair<std::string, double>> f{
        {"site.latitude", 52.1},    {"site.longitude", -7.3}, {"site.height", 350.0},
        {"site.temperature", 12.0}, {"site.pressure", 990.0}};
    return f;
}

// Here k is the index in a.d of the first of six consecutive star values, so it equals the number
// of doubles listed before star_fields() in the case: 1 after tjd, 2 after tjd and deltat, 0 when
// the star comes first.
cat_entry star_from(const Args &a, std::size_t k, long starnumber = 42) {
    // Value-initialised so that the bytes behind the short texts are defined as well.
    cat_entry s{};
    std::snprintf(s.catalog, sizeof s.catalog, "FK5");
    std::snprintf(s.starname, sizeof s.starname, "Hostile test star");
    s.starnumber = starnumber;
    s.ra = a.d[k];
    s.dec = a.d[k + 1];
    s.promora = a.d[k + 2];
    s.promodec = a.d[k + 3];
    s.parallax = a.d[k + 4];
    s.radialvelocity = a.d[k + 5];
    return s;
}
// Reads five consecutive values from index k. The braces fill site_info by position, so this
// depends on the declared member order.
site_info site_from(const Args &a, std::size_t k) {
    return site_info{a.d[k], a.d[k + 1], a.d[k + 2], a.d[k + 3], a.d[k + 4]};
}
// The casts narrow to the short fields of body, which is why the cases that pass hostile values
// here declare them as 16 bits.
body body_of(long long type, long long number, const char *name = "Body") {
    body b{};
    b.type = static_cast<short>(type);
    b.number = static_cast<short>(number);
    // The name goes through "%s", so a percent sign in it is copied as text and not taken as a
    // conversion. Too long a name is cut to the field.
    std::snprintf(b.name, sizeof b.name, "%s", name);
    return b;
}
std::array<double, 3> vec(const Args &a, std::size_t k) { return {a.d[k], a.d[k + 1], a.d[k + 2]}; }

// Spreads a vector into three separately named arguments, so each component is made hostile alone:
// "pos" with kPos becomes pos[0] = 0.3, pos[1] = -0.4 and pos[2] = 0.866.
std::vector<std::pair<std::string, double>> vec_args(const std::string &name,
                                                     const std::array<double, 3> &v) {
    return {{name + "[0]", v[0]}, {name + "[1]", v[1]}, {name + "[2]", v[2]}};
}

// Concatenates in the order given, which fixes the indices used by the run functions. For
// proper_motion this gives tjd1 at 0, pos at 1 to 3, vel at 4 to 6 and tjd2 at 7.
template <typename... Lists>
std::vector<std::pair<std::string, double>> join(Lists... lists) {
    std::vector<std::pair<std::string, double>> all;
    (all.insert(all.end(), lists.begin(), lists.end()), ...);
    return all;
}

// Sixteen slots cover the largest user, get_earth, which needs 13. Several outputs of one call are
// laid end to end in the array and then added to the Outcome in one go, so the offsets passed to
// the C function must leave no gap.
struct Holders {  // output holders, all starting at the sentinel
    double a[16];
    Holders() { std::fill(std::begin(a), std::end(a), kSentinel); }
};

// Searches within the field's own size. A strlen here would run past the end of the record in just
// the case this is meant to detect.
bool text_terminated(const char *field, std::size_t size) {
    return std::memchr(field, '\0', size) != nullptr;
}

const char *ephemeris_path() { return TELVAC_EPHEMERIS_BUILD_PATH; }

// The star place functions share one shape, as do the planet place functions.
using StarFn = short (*)(double, const body *, const cat_entry *, double *, double *);
using TopoStarFn = short (*)(double, const body *, double, const cat_entry *, const site_info *,
                             double *, double *);
using PlanetFn = short (*)(double, const body *, const body *, double *, double *, double *);
using TopoPlanetFn = short (*)(double, const body *, const body *, double, const site_info *,
                               double *, double *, double *);

// Argument layout: tjd at 0, the star at 1 to 6, and the Earth's number and the star number as
// integers 0 and 1.
Case star_case(const char *name, StarFn fn) {
    Case c;
    c.name = name;
    c.doubles = join(std::vector<std::pair<std::string, double>>{{"tjd", kDate}}, star_fields());
    c.ints = {{"earth.number", 16, 3}, {"star.starnumber", 64, 42}};
    c.inf_gives_finite = {kParallaxBelowZero};
    // Captures fn by value because the function object outlives this call: it is kept in the table
    // and run later.
    c.run = [fn](const Args &a) {
        // The Earth's type is fixed at 0, so only its number takes hostile values.
        const body earth = body_of(0, a.i[0], "Earth");
        const cat_entry star = star_from(a, 1, static_cast<long>(a.i[1]));
        Holders h;
        Outcome o;
        o.set_status(fn(a.d[0], &earth, &star, &h.a[0], &h.a[1]));
        o.add(h.a, 2);
        return o;
    };
    return c;
}

// Argument layout: tjd at 0, deltat at 1, the star at 2 to 7, the site at 8 to 12. The star number
// keeps star_from's default of 42 here; star_case is where it is varied.
Case topo_star_case(const char *name, TopoStarFn fn) {
    Case c;
    c.name = name;
    c.doubles = join(std::vector<std::pair<std::string, double>>{{"tjd", kDate}, {"deltat", 66.0}},
                     star_fields(), site_fields());
    c.ints = {{"earth.number", 16, 3}};
    c.inf_gives_finite = {kParallaxBelowZero};
    c.run = [fn](const Args &a) {
        const body earth = body_of(0, a.i[0], "Earth");
        const cat_entry star = star_from(a, 2);
        const site_info site = site_from(a, 8);
        Holders h;
        Outcome o;
        o.set_status(fn(a.d[0], &earth, a.d[1], &star, &site, &h.a[0], &h.a[1]));
        o.add(h.a, 2);
        return o;
    };
    return c;
}

// Both type and number of the object are varied, one at a time. The name stays "Mars" throughout,
// so a hostile number arrives with a name that does not belong to it.
Case planet_case(const char *name, PlanetFn fn) {
    Case c;
    c.name = name;
    c.doubles = {{"tjd", kDate}};
    c.ints = {{"ss_object.type", 16, 0}, {"ss_object.number", 16, 4}, {"earth.number", 16, 3}};
    c.run = [fn](const Args &a) {
        const body object = body_of(a.i[0], a.i[1], "Mars");
        const body earth = body_of(0, a.i[2], "Earth");
        Holders h;
        Outcome o;
        o.set_status(fn(a.d[0], &object, &earth, &h.a[0], &h.a[1], &h.a[2]));
        o.add(h.a, 3);
        return o;
    };
    return c;
}

// Argument layout: tjd at 0, deltat at 1, the site at 2 to 6. Object 11 is the Moon, which is near
// enough for the site's position to matter to the result.
Case topo_planet_case(const char *name, TopoPlanetFn fn) {
    Case c;
    c.name = name;
    c.doubles = join(std::vector<std::pair<std::string, double>>{{"tjd", kDate}, {"deltat", 66.0}},
                     site_fields());
    c.ints = {{"ss_object.type", 16, 0}, {"ss_object.number", 16, 11}, {"earth.number", 16, 3}};
    c.run = [fn](const Args &a) {
        const body object = body_of(a.i[0], a.i[1], "Moon");
        const body earth = body_of(0, a.i[2], "Earth");
        const site_info site = site_from(a, 2);
        Holders h;
        Outcome o;
        o.set_status(fn(a.d[0], &object, &earth, a.d[1], &site, &h.a[0], &h.a[1], &h.a[2]));
        o.add(h.a, 3);
        return o;
    };
    return c;
}

// The table of calls. A case's position is its test parameter, and its name becomes part of the
// test's name, so names must be unique and made of letters, digits and underscores as GoogleTest
// requires.
std::vector<Case> all_cases() {
    std::vector<Case> cases;
    auto add = [&cases](Case c) { cases.push_back(std::move(c)); };

    // --- time and Earth orientation
    {
        Case c;
        c.name = "julian_date";
        c.doubles = {{"hour", 12.0}};
        c.ints = {{"year", 16, 2000}, {"month", 16, 1}, {"day", 16, 1}};
        c.run = [](const Args &a) {
            Outcome o;
            // The result is a return value, so there is no holder to inspect and an unwritten
            // output cannot arise.
            o.add(julian_date(static_cast<short>(a.i[0]), static_cast<short>(a.i[1]),
                              static_cast<short>(a.i[2]), a.d[0]));
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "cal_date";
        c.doubles = {{"tjd", 2451545.3}};
        c.run = [](const Args &a) {
            short y = -1, m = -1, d = -1;
            Holders h;
            cal_date(a.d[0], &y, &m, &d, &h.a[0]);
            Outcome o;
            o.add(h.a[0]);
            // Kept apart from the floating outputs, so the NaN rule applies to the hour alone.
            // What year, month and day must be for a hostile date is checked by HostileCalDate
            // below.
            o.ints = {y, m, d};
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "sidereal_time";
        c.doubles = {{"jd_high", 2451545.0}, {"jd_low", 0.25}, {"ee", 0.5}};
        c.run = [](const Args &a) {
            Holders h;
            sidereal_time(a.d[0], a.d[1], a.d[2], &h.a[0]);
            Outcome o;
            o.add(h.a[0]);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "tdb2tdt";
        c.doubles = {{"tdb", 2451545.3}};
        c.run = [](const Args &a) {
            Holders h;
            tdb2tdt(a.d[0], &h.a[0], &h.a[1]);
            Outcome o;
            o.add(h.a, 2);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "precession";
        c.doubles = join(std::vector<std::pair<std::string, double>>{{"tjd1", 2451545.0}},
                         vec_args("pos", kPos),
                         std::vector<std::pair<std::string, double>>{{"tjd2", 2460000.5}});
        c.run = [](const Args &a) {
            const auto pos = vec(a, 1);
            Holders h;
            // The three components of pos lie between the two dates, hence index 4 for tjd2.
            precession(a.d[0], pos.data(), a.d[4], h.a);
            Outcome o;
            o.add(h.a, 3);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "fund_args";
        c.doubles = {{"t", 0.1}};
        c.run = [](const Args &a) {
            Holders h;
            fund_args(a.d[0], h.a);
            Outcome o;
            o.add(h.a, 5);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "nutation_angles";
        c.doubles = {{"t", 0.1}};
        c.run = [](const Args &a) {
            Holders h;
            Outcome o;
            o.set_status(nutation_angles(a.d[0], &h.a[0], &h.a[1]));
            o.add(h.a, 2);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "earthtilt";
        c.doubles = {{"tjd", kDate}};
        c.run = [](const Args &a) {
            Holders h;
            earthtilt(a.d[0], &h.a[0], &h.a[1], &h.a[2], &h.a[3], &h.a[4]);
            Outcome o;
            o.add(h.a, 5);
            return o;
        };
        add(c);
    }
    {
        // The offsets are process-wide: observe them through earthtilt, then put them back.
        Case c;
        c.name = "cel_pole";
        c.doubles = {{"del_dpsi", 0.1}, {"del_deps", -0.2}};
        c.run = [](const Args &a) {
            cel_pole(a.d[0], a.d[1]);
            Holders h;
            // The date is the fixed kDate, so the two offsets are the sole cause of a change in
            // these five outputs.
            earthtilt(kDate, &h.a[0], &h.a[1], &h.a[2], &h.a[3], &h.a[4]);
            // Must happen before the function returns. An offset left in place, above all a NaN,
            // would enter the earthtilt result of later cases and look like poisoned state there.
            cel_pole(0.0, 0.0);
            Outcome o;
            o.add(h.a, 5);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "nutate";
        c.doubles = join(std::vector<std::pair<std::string, double>>{{"tjd", kDate}},
                         vec_args("pos", kPos));
        // The sane direction flag is 0. The other values the function accepts are reached through
        // the hostile integers.
        c.ints = {{"fn", 16, 0}};
        c.run = [](const Args &a) {
            const auto pos = vec(a, 1);
            Holders h;
            Outcome o;
            o.set_status(nutate(a.d[0], static_cast<short>(a.i[0]), pos.data(), h.a));
            o.add(h.a, 3);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "spin";
        c.doubles = join(std::vector<std::pair<std::string, double>>{{"st", 5.3}},
                         vec_args("pos1", kPos));
        c.run = [](const Args &a) {
            const auto pos = vec(a, 1);
            Holders h;
            spin(a.d[0], pos.data(), h.a);
            Outcome o;
            o.add(h.a, 3);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "wobble";
        c.doubles = join(std::vector<std::pair<std::string, double>>{{"x", 0.1}, {"y", 0.3}},
                         vec_args("pos1", kPos));
        c.run = [](const Args &a) {
            const auto pos = vec(a, 2);
            Holders h;
            wobble(a.d[0], a.d[1], pos.data(), h.a);
            Outcome o;
            o.add(h.a, 3);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "pnsw";
        c.doubles = join(std::vector<std::pair<std::string, double>>{{"tjd", kDate}, {"gast", 5.3},
                                                                     {"x", 0.1}, {"y", 0.3}},
                         vec_args("vece", kPos));
        c.run = [](const Args &a) {
            const auto v = vec(a, 4);
            Holders h;
            // The vector starts at index 4, after tjd, gast, x and y.
            pnsw(a.d[0], a.d[1], a.d[2], a.d[3], v.data(), h.a);
            Outcome o;
            o.add(h.a, 3);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "terra";
        c.doubles = join(site_fields(), std::vector<std::pair<std::string, double>>{{"st", 5.3}});
        c.run = [](const Args &a) {
            const site_info site = site_from(a, 0);
            Holders h;
            // Position goes to slots 0 to 2 and velocity to 3 to 5, read back as one run of six.
            // The sidereal time is index 5 because the site takes the first five.
            terra(&site, a.d[5], &h.a[0], &h.a[3]);
            Outcome o;
            o.add(h.a, 6);
            return o;
        };
        add(c);
    }

    // --- place computation
    {
        Case c;
        c.name = "starvectors";
        c.doubles = star_fields();
        // An infinite parallax makes the position NaN; the velocity keeps the radial motion
        // (the proper-motion part vanishes), and the position carries the failure on.
        c.inf_gives_finite = {kParallaxBelowZero, "star.parallax=inf"};
        c.run = [](const Args &a) {
            const cat_entry star = star_from(a, 0);
            Holders h;
            starvectors(&star, &h.a[0], &h.a[3]);
            Outcome o;
            o.add(h.a, 6);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "vector2radec";
        c.doubles = vec_args("pos", kPos);
        // A non-zero status is an answer for a degenerate direction, so the outputs must be
        // written even then, and the NaN and infinity rules still apply to them.
        c.on_failure = OnFailure::Written;
        c.run = [](const Args &a) {
            const auto pos = vec(a, 0);
            Holders h;
            Outcome o;
            o.set_status(vector2radec(pos.data(), &h.a[0], &h.a[1]));
            o.add(h.a, 2);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "radec2vector";
        c.doubles = {{"ra", 5.5}, {"dec", -20.25}, {"dist", 3.0}};
        c.run = [](const Args &a) {
            Holders h;
            radec2vector(a.d[0], a.d[1], a.d[2], h.a);
            Outcome o;
            o.add(h.a, 3);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "proper_motion";
        c.doubles = join(std::vector<std::pair<std::string, double>>{{"tjd1", 2451545.0}},
                         vec_args("pos", kPos), vec_args("vel", kVel),
                         std::vector<std::pair<std::string, double>>{{"tjd2", kDate}});
        c.run = [](const Args &a) {
            const auto pos = vec(a, 1), vel = vec(a, 4);
            Holders h;
            proper_motion(a.d[0], pos.data(), vel.data(), a.d[7], h.a);
            Outcome o;
            o.add(h.a, 3);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "bary_to_geo";
        c.doubles = join(vec_args("pos", kPos), vec_args("earthvector", kEarthPos));
        c.run = [](const Args &a) {
            const auto pos = vec(a, 0), e = vec(a, 3);
            Holders h;
            // Three components and then one scalar in slot 3, so four outputs.
            bary_to_geo(pos.data(), e.data(), &h.a[0], &h.a[3]);
            Outcome o;
            o.add(h.a, 4);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "sun_field";
        c.doubles = join(vec_args("pos", kPos), vec_args("earthvector", kEarthPos));
        c.run = [](const Args &a) {
            const auto pos = vec(a, 0), e = vec(a, 3);
            Holders h;
            Outcome o;
            o.set_status(sun_field(pos.data(), e.data(), h.a));
            o.add(h.a, 3);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "aberration";
        c.doubles = join(vec_args("pos", kPos), vec_args("ve", kEarthVel),
                         std::vector<std::pair<std::string, double>>{{"lighttime", 0.005}});
        c.run = [](const Args &a) {
            const auto pos = vec(a, 0), ve = vec(a, 3);
            Holders h;
            Outcome o;
            o.set_status(aberration(pos.data(), ve.data(), a.d[6], h.a));
            o.add(h.a, 3);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "get_earth";
        c.doubles = {{"tjd", kDate}};
        c.ints = {{"earth.number", 16, 3}};
        // Differs from the place functions, which zero their outputs: after a failed call all 13
        // slots must still hold the sentinel.
        c.on_failure = OnFailure::Untouched;
        c.run = [](const Args &a) {
            const body earth = body_of(0, a.i[0], "Earth");
            Holders h;
            Outcome o;
            // Slot 0 is a scalar, and slots 1, 4, 7 and 10 each begin a vector of three: 1 + 4 * 3
            // = 13 outputs.
            o.set_status(get_earth(a.d[0], &earth, &h.a[0], &h.a[1], &h.a[4], &h.a[7], &h.a[10]));
            o.add(h.a, 13);
            return o;
        };
        add(c);
    }
    // The function name and pointer are given separately and nothing ties them together, so a
    // mismatch would report failures under the wrong function.
    add(star_case("app_star", app_star));
    add(star_case("virtual_star", virtual_star));
    add(star_case("astro_star", astro_star));
    add(topo_star_case("topo_star", topo_star));
    add(topo_star_case("local_star", local_star));
    {
        Case c;
        c.name = "mean_star";
        c.doubles = {{"tjd", kDate}, {"ra", 5.5}, {"dec", -20.25}};
        c.ints = {{"earth.number", 16, 3}};
        c.run = [](const Args &a) {
            const body earth = body_of(0, a.i[0], "Earth");
            Holders h;
            Outcome o;
            o.set_status(mean_star(a.d[0], &earth, a.d[1], a.d[2], &h.a[0], &h.a[1]));
            o.add(h.a, 2);
            return o;
        };
        add(c);
    }
    add(planet_case("app_planet", app_planet));
    add(planet_case("virtual_planet", virtual_planet));
    add(planet_case("astro_planet", astro_planet));
    add(topo_planet_case("topo_planet", topo_planet));
    add(topo_planet_case("local_planet", local_planet));

    // --- solar-system ephemeris
    for (const char *which : {"Initialize_Ephemeris_64", "Initialize_Ephemeris"}) {
        // A hostile name, then the bundled file again: the reader must recover.
        Case c;
        c.name = which;
        c.texts = {{"fileName", ephemeris_path()}};
        const bool is64 = std::string(which) == "Initialize_Ephemeris_64";
        c.run = [is64](const Args &a) {
            auto init = is64 ? Initialize_Ephemeris_64 : Initialize_Ephemeris;
            // Tries the hostile name. Its failure is expected and allowed; what matters is that
            // the next call can still open the bundled file.
            const int first = init(a.t[0].c_str());
            const int again = init(ephemeris_path());
            // Sits inside the run function, so recovery is verified after every name tried, at the
            // moment it happens.
            EXPECT_EQ(again, 0) << "reloading the bundled file after " << first;
            Holders h;
            Outcome o;
            // Records whether the first load worked, not its error code. This does not count as
            // the status, so a refused name is not treated as a failed call.
            o.ints = {first == 0 ? 0 : 1};
            // The status and outputs come from a query made after the bundled file has been loaded
            // again, so they show whether the reader works and not what the hostile name did.
            o.set_status(solarsystem(kDate, 3, 0, &h.a[0], &h.a[3]));
            o.add(h.a, 6);
            return o;
        };
        c.on_failure = OnFailure::Untouched;
        add(c);
    }
    {
        Case c;
        c.name = "Read_Coefficients";
        // The sane time lies 100 days from kDate, where the state is read afterwards, so the read
        // and the interpolation ask for different dates.
        c.doubles = {{"Time", kDate + 100.0}};
        c.untouched_is_failure = true;
        c.run = [](const Args &a) {
            Read_Coefficients(a.d[0]);
            stateType st;
            // stateType is not a Holders, so it needs its own sentinel fill; without it an
            // untouched result would be indeterminate values.
            std::fill(std::begin(st.Position), std::end(st.Position), kSentinel);
            std::fill(std::begin(st.Velocity), std::end(st.Velocity), kSentinel);
            // Read_Coefficients has no outputs of its own, so its effect is observed through an
            // interpolation at a fixed date. If that call leaves st untouched the request counts
            // as refused, and the sane rerun then has to succeed.
            Interpolate_State(kDate, 2, &st);
            Outcome o;
            o.add(st.Position, 3);
            o.add(st.Velocity, 3);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "Interpolate_State";
        c.doubles = {{"Time", kDate}};
        c.ints = {{"Target", 32, 4}};
        // There is no status to read, so six sentinels left in place are the sign of refusal. A
        // partly written state does not qualify and fails the check for unwritten outputs.
        c.untouched_is_failure = true;
        c.run = [](const Args &a) {
            stateType st;
            std::fill(std::begin(st.Position), std::end(st.Position), kSentinel);
            std::fill(std::begin(st.Velocity), std::end(st.Velocity), kSentinel);
            Interpolate_State(a.d[0], static_cast<int>(a.i[0]), &st);
            Outcome o;
            o.add(st.Position, 3);
            o.add(st.Velocity, 3);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "Interpolate_Position";
        c.doubles = {{"Time", kDate}};
        c.ints = {{"Target", 32, 9}};
        c.untouched_is_failure = true;
        c.run = [](const Args &a) {
            Holders h;
            Interpolate_Position(a.d[0], static_cast<int>(a.i[0]), h.a);
            Outcome o;
            o.add(h.a, 3);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "Interpolate_Nutation";
        c.doubles = {{"Time", kDate}};
        c.ints = {{"Target", 32, 11}};
        c.untouched_is_failure = true;
        c.run = [](const Args &a) {
            Holders h;
            Interpolate_Nutation(a.d[0], static_cast<int>(a.i[0]), h.a);
            Outcome o;
            // Two outputs here, against three for the position and libration cases. Adding a third
            // would leave a sentinel in the sane result and stop the test at its first assertion.
            o.add(h.a, 2);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "Interpolate_Libration";
        c.doubles = {{"Time", kDate}};
        c.ints = {{"Target", 32, 12}};
        c.untouched_is_failure = true;
        c.run = [](const Args &a) {
            Holders h;
            Interpolate_Libration(a.d[0], static_cast<int>(a.i[0]), h.a);
            Outcome o;
            o.add(h.a, 3);
            return o;
        };
        add(c);
    }
    {
        // The file is open already, so the name must change nothing that follows.
        Case c;
        c.name = "setEphemeris";
        c.texts = {{"file", ephemeris_path()}};
        c.on_failure = OnFailure::Untouched;
        c.run = [](const Args &a) {
            // Nothing is returned, so the effect shows through a query with fixed arguments that
            // follows at once.
            setEphemeris(a.t[0].c_str());
            Holders h;
            Outcome o;
            o.set_status(solarsystem(kDate, 5, 1, &h.a[0], &h.a[3]));
            o.add(h.a, 6);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "jpleph";
        c.doubles = {{"jdt", kDate}};
        c.ints = {{"targ", 32, 2}, {"cent", 32, 11}};
        c.on_failure = OnFailure::Untouched;
        c.run = [](const Args &a) {
            Holders h;
            Outcome o;
            // Target and centre are varied separately, each against the sane value of the other.
            o.set_status(jpleph(a.d[0], static_cast<int>(a.i[0]), static_cast<int>(a.i[1]),
                                &h.a[0], &h.a[3]));
            o.add(h.a, 6);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "solarsystem";
        c.doubles = {{"tjd", kDate}};
        c.ints = {{"body", 16, 11}, {"origin", 16, 1}};
        c.on_failure = OnFailure::Untouched;
        c.run = [](const Args &a) {
            Holders h;
            Outcome o;
            o.set_status(solarsystem(a.d[0], static_cast<short>(a.i[0]),
                                     static_cast<short>(a.i[1]), &h.a[0], &h.a[3]));
            o.add(h.a, 6);
            return o;
        };
        add(c);
    }
    {
        // The hook as provided: always error 9.  The array belongs to the caller.
        Case c;
        c.name = "readeph";
        c.doubles = {{"jd", kDate}};
        c.ints = {{"mp", 32, 433}};
        c.texts = {{"name", "Eros"}};
        c.run = [](const Args &a) {
            // Starts at -1 so that a 9 seen below must have been stored by the call.
            int error = -1;
            double *p = readeph(static_cast<int>(a.i[0]), a.t[0].c_str(), a.d[0], &error);
            std::free(p);
            Outcome o;
            // No floating outputs are added, so the sentinel, zeroing and NaN checks have nothing
            // to loop over. What remains is the error value and the watchdog.
            o.ints = {error};
            EXPECT_EQ(error, 9);
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "set_body";
        c.ints = {{"type", 16, 0}, {"number", 16, 5}};
        c.texts = {{"name", "jupiter"}};
        c.run = [](const Args &a) {
            body b;
            // The fill has no zero byte, so a terminator found in the name afterwards was put
            // there by set_body and is not left over from the buffer.
            std::memset(&b, 0x5a, sizeof b);
            Outcome o;
            o.set_status(set_body(static_cast<short>(a.i[0]), static_cast<short>(a.i[1]),
                                  a.t[0].c_str(), &b));
            EXPECT_TRUE(text_terminated(b.name, sizeof b.name)) << "name not terminated";
            o.ints = {b.type, b.number};
            // Length is taken after the terminator has been confirmed, since strlen on an
            // unterminated field would read beyond the record. Without a terminator the failure
            // above has already been recorded.
            if (text_terminated(b.name, sizeof b.name)) o.ints.push_back(std::strlen(b.name));
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "ephemeris";
        c.doubles = {{"tjd", kDate}};
        c.ints = {{"cel_obj.type", 16, 0}, {"cel_obj.number", 16, 10}, {"origin", 16, 0}};
        c.texts = {{"cel_obj.name", "Sun"}};
        c.on_failure = OnFailure::Untouched;
        c.run = [](const Args &a) {
            body b = body_of(a.i[0], a.i[1]);
            // Long hostile texts are cut to the field here, so the function receives hostile
            // content but a name that fits and is terminated.
            std::snprintf(b.name, sizeof b.name, "%s", a.t[0].c_str());
            Holders h;
            Outcome o;
            o.set_status(ephemeris(a.d[0], &b, static_cast<short>(a.i[2]), &h.a[0], &h.a[3]));
            o.add(h.a, 6);
            return o;
        };
        add(c);
    }

    // --- catalogs and horizon
    {
        Case c;
        c.name = "make_cat_entry";
        c.doubles = {{"ra", 5.5},  {"dec", -20.25}, {"pm_ra", 0.5},
                     {"pm_dec", -3.0}, {"parallax", 0.1}, {"rad_vel", 12.0}};
        c.ints = {{"star_num", 64, 42}};
        c.texts = {{"catalog", "FK5"}, {"star_name", "Polaris"}};
        c.run = [](const Args &a) {
            cat_entry s;
            // As in set_body, a fill without zero bytes makes a missing terminator in either text
            // field visible.
            std::memset(&s, 0x5a, sizeof s);
            make_cat_entry(a.t[0].c_str(), a.t[1].c_str(), static_cast<long>(a.i[0]), a.d[0],
                           a.d[1], a.d[2], a.d[3], a.d[4], a.d[5], &s);
            EXPECT_TRUE(text_terminated(s.catalog, sizeof s.catalog));
            EXPECT_TRUE(text_terminated(s.starname, sizeof s.starname));
            Outcome o;
            o.out = {s.ra, s.dec, s.promora, s.promodec, s.parallax, s.radialvelocity};
            // The star number is the one integer that is carried through, so the sane rerun
            // compares it exactly.
            o.ints = {s.starnumber};
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "transform_cat";
        c.doubles = join(std::vector<std::pair<std::string, double>>{{"date_incat", 2451545.0},
                                                                     {"date_newcat", 2460000.5}},
                         star_fields());
        c.ints = {{"option", 16, 3}};
        c.texts = {{"newcat_id", "FK6"}};
        c.inf_gives_finite = {kParallaxBelowZero};
        c.run = [](const Args &a) {
            // The star starts at index 2, after the two catalog dates.
            const cat_entry in = star_from(a, 2);
            cat_entry out;
            // The output record starts without any zero byte, so the two checks on its texts
            // depend on what transform_cat writes.
            std::memset(&out, 0x5a, sizeof out);
            transform_cat(static_cast<short>(a.i[0]), a.d[0], &in, a.d[1], a.t[0].c_str(), &out);
            EXPECT_TRUE(text_terminated(out.catalog, sizeof out.catalog));
            EXPECT_TRUE(text_terminated(out.starname, sizeof out.starname));
            Outcome o;
            o.out = {out.ra, out.dec, out.promora, out.promodec, out.parallax, out.radialvelocity};
            return o;
        };
        add(c);
    }
    {
        Case c;
        c.name = "transform_hip";
        // Same field order as star_fields(), which lets star_from build the record, but the units
        // differ: the right ascension 82.5 is in degrees and equals the 5.5 hours used elsewhere
        // (5.5 * 15). The names differ too, so the parallax exemption has to be spelled out with
        // the hip prefix.
        c.doubles = {{"hip.ra", 82.5},      {"hip.dec", -20.25}, {"hip.promora", 12.0},
                     {"hip.promodec", -30.0}, {"hip.parallax", 40.0}, {"hip.radialvelocity", 12.0}};
        c.inf_gives_finite = {"hip.parallax=neg_inf"};
        c.run = [](const Args &a) {
            const cat_entry hip = star_from(a, 0);
            cat_entry fk5;
            std::memset(&fk5, 0x5a, sizeof fk5);
            transform_hip(&hip, &fk5);
            EXPECT_TRUE(text_terminated(fk5.catalog, sizeof fk5.catalog));
            EXPECT_TRUE(text_terminated(fk5.starname, sizeof fk5.starname));
            Outcome o;
            o.out = {fk5.ra, fk5.dec, fk5.promora, fk5.promodec, fk5.parallax, fk5.radialvelocity};
            return o;
        };
        add(c);
    }
    // Two cases that differ in name and sane option. The results depend on different site fields
    // according to the option, and dependence is measured around the sane call, so one case would
    // miss some of them.
    for (short option : {short{1}, short{2}}) {
        Case c;
        c.name = option == 1 ? "refract_standard" : "refract_weather";
        c.doubles = join(site_fields(), std::vector<std::pair<std::string, double>>{{"zd_obs", 60.0}});
        c.ints = {{"ref_option", 16, option}};
        // Beyond 91 degrees there is no refraction: 0 is the documented answer.
        c.inf_gives_finite = {"zd_obs"};
        // The exemption names the argument without a value, so it covers both infinities. A NaN
        // zenith distance is not exempt and must give NaN.
        c.run = [](const Args &a) {
            const site_info site = site_from(a, 0);
            Outcome o;
            o.add(refract(&site, static_cast<short>(a.i[0]), a.d[5]));
            return o;
        };
        add(c);
    }
    // One case per refraction option, for the same reason as with refract: the option decides
    // which site fields are found to affect the outputs.
    for (short option : {short{0}, short{1}, short{2}}) {
        Case c;
        c.name = option == 0 ? "equ2hor_unrefracted"
                             : option == 1 ? "equ2hor_standard" : "equ2hor_weather";
        c.doubles = join(std::vector<std::pair<std::string, double>>{{"tjd", kDate}, {"deltat", 66.0},
                                                                     {"x", 0.1}, {"y", 0.3}},
                         site_fields(),
                         std::vector<std::pair<std::string, double>>{{"ra", 5.5}, {"dec", 40.0}});
        c.ints = {{"ref_option", 16, option}};
        c.run = [](const Args &a) {
            // Argument layout: tjd, deltat, x and y at 0 to 3, the site at 4 to 8, then ra at 9
            // and dec at 10.
            const site_info site = site_from(a, 4);
            Holders h;
            equ2hor(a.d[0], a.d[1], a.d[2], a.d[3], &site, a.d[9], a.d[10],
                    static_cast<short>(a.i[0]), &h.a[0], &h.a[1], &h.a[2], &h.a[3]);
            Outcome o;
            o.add(h.a, 4);
            return o;
        };
        add(c);
    }
    return cases;
}

// Built on first use and kept, so the suite's size, the test names and the tests themselves share
// one table whose indices do not move.
const std::vector<Case> &cases() {
    static const std::vector<Case> c = all_cases();
    return c;
}

// --- checks -----------------------------------------------------------------------------

bool same(double a, double b) {
    // Any two NaNs count as equal, whatever their bits. Everything else is compared by bytes,
    // which tells 0.0 from -0.0 and accepts infinities of the same sign.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}
// The same result up to the reuse of a cached nutation for dates within 1e-6 day of each
// other, which the process-wide cache allows (a few units in the 15th digit); a poisoned
// cache or a stale ephemeris record shows as NaN or as a difference many digits larger.
bool close(double a, double b) {
    // Must come first: matching NaNs or infinities would fail the finite test that follows.
    if (same(a, b)) return true;
    // The tolerance is absolute below 1 and relative above it: 1e-11 for a vector component of
    // 0.3, about 2.5e-5 for a Julian date of 2455000.5. A finite value against a NaN or an
    // infinity is not close.
    return std::isfinite(a) && std::isfinite(b) &&
           std::fabs(a - b) <= 1e-11 * std::max({1.0, std::fabs(a), std::fabs(b)});
}
bool close(const Outcome &a, const Outcome &b) {
    // Status and integers must match exactly. The sizes are compared here as well, so the loop
    // below can index both vectors.
    if (a.has_status != b.has_status || a.status != b.status || a.out.size() != b.out.size() ||
        a.ints != b.ints)
        return false;
    for (std::size_t j = 0; j < a.out.size(); ++j)
        if (!close(a.out[j], b.out[j])) return false;
    return true;
}
std::string show(const Outcome &o) {
    std::ostringstream s;
    // Seventeen significant digits tell any two doubles apart, so a difference that fails a
    // comparison can be seen in the message.
    s.precision(17);
    if (o.has_status) s << "status " << o.status << "; ";
    s << "out";
    for (double v : o.out) s << ' ' << v;
    if (!o.ints.empty()) {
        s << "; ints";
        for (long long v : o.ints) s << ' ' << v;
    }
    return s.str();
}

// Copies the sane values in table order, which is what makes index k mean the same argument in the
// Case and in Args.
Args base_args(const Case &c) {
    Args a;
    for (const auto &d : c.doubles) a.d.push_back(d.second);
    for (const auto &i : c.ints) a.i.push_back(i.base);
    for (const auto &t : c.texts) a.t.push_back(t.second);
    return a;
}

Outcome run(const Case &c, const Args &a, const std::string &what) {
    // The guard lives until the run function has returned. The limit covers everything done in it,
    // including the reloads and follow-up queries that some cases make.
    Watch w(c.name + " with " + what);
    return c.run(a);
}

bool all_untouched(const Outcome &o) {
    for (double v : o.out)
        if (v != kSentinel) return false;
    // No floating outputs means no evidence of a refusal, so the answer is false and not vacuously
    // true.
    return !o.out.empty();
}

void ensure_ephemeris() {
    static bool done = false;
    if (done) return;
    // Set before the load is attempted, so a file that does not load is reported once and not
    // again by every case in the process. The assertion leaves this function but not the calling
    // test, which goes on to its own sane run.
    done = true;
    // The query that follows puts the file to use before any case hands a hostile name to
    // setEphemeris or to the reader.
    setEphemeris(ephemeris_path());
    double pos[3], vel[3];
    ASSERT_EQ(solarsystem(kDate, 3, 0, pos, vel), 0) << "the bundled ephemeris does not load";
}

// The parameter is an index into cases() rather than a Case.
class HostileC : public ::testing::TestWithParam<std::size_t> {};

// Makes a sane reference call, measures which outputs react to which argument, then replaces one
// argument at a time by each hostile value. Each hostile call passes through the check lambda,
// which ends with a sane call, so a failure points at the value just tried and not at an earlier
// one.
TEST_P(HostileC, EveryArgumentHostile) {
    ensure_ephemeris();
    const Case &c = cases()[GetParam()];
    const Args base = base_args(c);
    const Outcome b = run(c, base, "sane arguments");
    // Applies to Written cases as well: the sane arguments must be answered with status 0.
    if (b.has_status) {
        ASSERT_EQ(b.status, 0) << c.name << " fails on sane arguments: " << show(b);
    }
    // The reference must be finite and fully written. The later rules compare against it, and a
    // NaN here would hide every dependence and make poisoned state look normal.
    for (double v : b.out)
        ASSERT_TRUE(std::isfinite(v) && v != kSentinel) << c.name << " sane result " << show(b);

    // Which outputs depend on which floating argument.
    std::vector<std::vector<bool>> depends(c.doubles.size(), std::vector<bool>(b.out.size()));
    for (std::size_t k = 0; k < c.doubles.size(); ++k) {
        // Both directions are tried because an output can be flat on one side of the sane value,
        // at a limit or a clamp, and still depend on the argument.
        for (double sign : {1.0, -1.0}) {
            Args a = base;
            // The step is a millionth of the value but at least 0.001. For tjd 2455000.5 that is
            // about 2.455 days, far beyond the 1e-6 day within which a cached nutation is reused;
            // for ra 5.5 it is 0.001; for a velocity of 1e-4 it is ten times the value itself.
            a.d[k] += sign * std::max(std::fabs(a.d[k]) * 1e-6, 1e-3);
            const Outcome n = run(c, a, c.doubles[k].first + " nudged");
            // Uses close and not exact equality, so the small differences from a reused nutation
            // are not mistaken for dependence.
            for (std::size_t j = 0; j < b.out.size() && j < n.out.size(); ++j)
                if (!close(n.out[j], b.out[j])) depends[k][j] = true;
        }
    }

    // Applies the rules common to all kinds of argument to one hostile result, then repeats the
    // sane call. Returns true if the function refused the request, in which case its outputs say
    // nothing about how NaN or infinity spreads.
    auto check = [&](const Outcome &o, const std::string &what) {
        const std::string at = c.name + " with " + what + ": " + show(o);
        // An expectation and not an assertion, so the remaining values are still tried. The loops
        // over outputs are therefore bounded by both sizes.
        EXPECT_EQ(o.out.size(), b.out.size()) << at;
        // A zero status is not yet the final word: a case with untouched_is_failure can still turn
        // this true below.
        bool failed = o.has_status && o.status != 0 && c.on_failure != OnFailure::Written;
        if (failed && c.on_failure == OnFailure::Zeroed) {
            for (double v : o.out) EXPECT_EQ(v, 0.0) << "failure must zero the outputs; " << at;
        } else if (failed && c.on_failure == OnFailure::Untouched) {
            for (double v : o.out) EXPECT_EQ(v, kSentinel) << "failure must leave the outputs; " << at;
        } else if (c.untouched_is_failure && all_untouched(o)) {
            // Accepted as a refusal without complaint, because leaving all outputs alone is how
            // such a function says no.
            failed = true;
        } else {
            // Reached when the call claims an answer. NaN passes here, since it differs from the
            // sentinel; whether it belongs there is decided by the caller. A sentinel among
            // written values is reported.
            for (double v : o.out) EXPECT_NE(v, kSentinel) << "an output was not written; " << at;
        }
        // Runs after refusals too, since a rejected request can also leave a damaged cache or
        // reader behind. The result is compared with the first sane one and not the previous one,
        // so slow drift cannot build up unnoticed.
        const Outcome again = run(c, base, "sane arguments after " + what);
        EXPECT_TRUE(close(again, b)) << "state poisoned by " << at << "\n  sane now: " << show(again)
                                    << "\n  sane before: " << show(b);
        return failed;
    };

    for (std::size_t k = 0; k < c.doubles.size(); ++k) {
        const std::string &arg = c.doubles[k].first;
        for (const auto &h : hostile::table().doubles) {
            Args a = base;
            a.d[k] = h.value;
            const std::string what = arg + " = " + h.name;
            const Outcome o = run(c, a, what);
            // A refused request has already met its rule, and zeroed outputs would wrongly look
            // like finite results from a NaN.
            if (check(o, what)) continue;
            const bool nan = std::isnan(h.value), inf = std::isinf(h.value);
            // For finite hostile values no particular result is demanded: the call has to return,
            // keep to its failure rule and leave the state intact.
            if (!nan && !inf) continue;
            // The key form used in the exemption sets, such as star.parallax=neg_inf. It is
            // matched as plain text, so an exemption must spell the value's name as the hostile
            // table does.
            const std::string arg_value = arg + "=" + h.name;
            if (nan && (c.nan_gives_finite.count(arg) || c.nan_gives_finite.count(arg_value))) continue;
            if (inf && (c.inf_gives_finite.count(arg) || c.inf_gives_finite.count(arg_value))) continue;
            for (std::size_t j = 0; j < o.out.size() && j < b.out.size(); ++j) {
                // Outputs that did not react to the nudge may stay finite. An argument that is
                // ignored under the sane options, such as the weather with standard refraction,
                // raises no false alarm this way.
                if (!depends[k][j]) continue;
                // NaN must come out as NaN, while an infinity may become either an infinity or a
                // NaN, since differences and trigonometric functions of infinity give NaN.
                if (nan)
                    EXPECT_TRUE(std::isnan(o.out[j]))
                        << "output " << j << " finite from NaN " << c.name << " with " << what
                        << ": " << show(o);
                else
                    EXPECT_FALSE(std::isfinite(o.out[j]))
                        << "output " << j << " finite from infinite " << c.name << " with " << what
                        << ": " << show(o);
            }
        }
    }
    // Integers cannot carry NaN or infinity, so the verdict of check is ignored and there is no
    // propagation step.
    for (std::size_t k = 0; k < c.ints.size(); ++k) {
        // Values are chosen by the width of the parameter, so that the cast in the run function
        // does not turn them into different ones.
        for (const auto &h : hostile::table().ints_fitting(c.ints[k].bits)) {
            Args a = base;
            a.i[k] = h.value;
            const std::string what = c.ints[k].name + " = " + h.name;
            check(run(c, a, what), what);
        }
    }
    // As with integers, the common rules are all that applies. The run functions pass the text
    // with c_str(), so the C function sees it up to its first zero byte.
    for (std::size_t k = 0; k < c.texts.size(); ++k) {
        for (const auto &h : hostile::table().texts) {
            Args a = base;
            a.t[k] = h.value;
            const std::string what = c.texts[k].first + " = text " + h.name;
            check(run(c, a, what), what);
        }
    }
}

std::string case_name(const ::testing::TestParamInfo<std::size_t> &info) {
    return cases()[info.param].name;
}

// The end of the range is exclusive, giving indices 0 to size - 1. A case added to all_cases()
// becomes a test without any change here.
INSTANTIATE_TEST_SUITE_P(AllFunctions, HostileC, ::testing::Range<std::size_t>(0, cases().size()),
                         case_name);

// Calendar outputs are integers: for a date that has no calendar date in 16-bit years the
// conversion must still be defined (no float-to-integer cast of NaN or of a huge value).  The
// header documents year, month and day 0 and a NaN hour for such dates.
TEST(HostileCalDate, NonFiniteAndHugeDatesAreDefined) {
    for (const auto &h : hostile::table().doubles) {
        // The start values fit neither accepted outcome. If cal_date wrote nothing, the hour would
        // still be the sentinel and not NaN, and the month of -1 would fail the range test below.
        short y = -1, m = -1, d = -1;
        double hour = kSentinel;
        {
            // The inner block ends the guard as soon as the call is over.
            Watch w("cal_date with " + h.name);
            cal_date(h.value, &y, &m, &d, &hour);
        }
        // A non-finite date must give a NaN hour. A finite date may give one too, if it is too
        // large for a 16-bit year, so the next test goes by the hour and not by the input.
        if (!std::isfinite(h.value)) {
            EXPECT_TRUE(std::isnan(hour)) << h.name << " hour " << hour;
        }
        // The two outcomes must not mix: a NaN hour requires zeros in all three fields, and any
        // other hour requires a date that exists.
        if (std::isnan(hour)) {
            EXPECT_EQ(y, 0) << h.name;
            EXPECT_EQ(m, 0) << h.name;
            EXPECT_EQ(d, 0) << h.name;
        } else {
            // A real proleptic Gregorian date: the month's own length, February's by the
            // leap-year rule.
            EXPECT_GE(m, 1) << h.name;
            EXPECT_LE(m, 12) << h.name;
            // Year 2000 is a leap year through the 400 rule and 1900 is not. The remainder tests
            // also hold for zero and negative years, because a multiple of 4 leaves remainder 0
            // whatever its sign.
            const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
            constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            // The month is tested again before it is used as an index, because the expectations
            // above record a bad month but do not stop the test. Then 31 stands in as the length.
            // For February 2000 this gives 29, for February 1900 kDays[1] = 28.
            const int length = m < 1 || m > 12 ? 31 : (m == 2 && leap ? 29 : kDays[m - 1]);
            EXPECT_GE(d, 1) << h.name;
            EXPECT_LE(d, length) << h.name << " " << y << '-' << m << '-' << d;
        }
    }
}

}  // namespace
