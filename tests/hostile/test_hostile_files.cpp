// Hostile ephemeris files: each named to setEphemeris, loaded with Initialize_Ephemeris, and
// put in the working directory as JPLEPH for the default search.  Every case must answer
// within a time limit (a watchdog ends the process, naming the case) with the status and the
// message of the table; an unusable JPLEPH never shadows the bundled file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "../ephemeris/ephem_test_support.hpp"

namespace {

using namespace ephem_test;

constexpr unsigned kCaseSeconds = 20;  // far above any case, also under valgrind

char g_case[256] = "";

extern "C" void on_case_alarm(int) {
    constexpr char kHead[] = "\nhostile file case did not finish in time: ";
    (void)!write(2, kHead, sizeof kHead - 1);
    (void)!write(2, g_case, strnlen(g_case, sizeof g_case));
    (void)!write(2, "\n", 1);
    _exit(3);
}

class Watchdog {
public:
    explicit Watchdog(const std::string &name) {
        std::snprintf(g_case, sizeof g_case, "%s", name.c_str());
        std::signal(SIGALRM, on_case_alarm);
        alarm(kCaseSeconds);
    }
    ~Watchdog() { alarm(0); }
};

// A fixture file over two records, 2451536.5 .. 2451600.5, whose coefficients are spoilt as
// asked in the record `spoilt` (0 or 1); -1 leaves them alone.
void write_fixture(const std::string &path, int spoilt, double value, int degree = 1) {
    Fixture f = Fixture::uniform(3, 1);
    f.add_record(2451536.5, 2451568.5);
    f.add_record(2451568.5, 2451600.5);
    if (spoilt >= 0) f.records[spoilt][f.ipt[4][0] - 1 + degree] = value;  // Jupiter, x
    f.write(path);
}

enum class Expect {
    unusable_open,   // refused at the open: status 1, "Unable to open" message, never served
    unusable_short,  // opened, header cut short: loader status, no message, never served
    bad_record,      // loaded, but the request's record is refused: status 4
    good,            // loaded and served
};

struct FileCase {
    const char *name;
    std::function<void(const std::string &path)> make;  // makes the hostile file at path
    Expect expect;
    int load_status;  // what Initialize_Ephemeris returns
};

const FileCase kCases[] = {
    {"fifo", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
     Expect::unusable_open, TELVA_EPH_LOAD_OPEN_OR_DENUM},
    {"directory", [](const std::string &p) { fs::create_directory(p); }, Expect::unusable_open,
     TELVA_EPH_LOAD_OPEN_OR_DENUM},
    {"dev_zero", [](const std::string &p) { fs::create_symlink("/dev/zero", p); },
     Expect::unusable_open, TELVA_EPH_LOAD_OPEN_OR_DENUM},
    {"symlink_to_fifo",
     [](const std::string &p) {
         ASSERT_EQ(mkfifo((p + ".fifo").c_str(), 0600), 0);
         fs::create_symlink(p + ".fifo", p);
     },
     Expect::unusable_open, TELVA_EPH_LOAD_OPEN_OR_DENUM},
    {"empty_file", [](const std::string &p) { write_bytes(p, {}); }, Expect::unusable_short,
     TELVA_EPH_LOAD_SHORT_TITLE},
    {"nan_coefficient", [](const std::string &p) { write_fixture(p, 1, std::nan("")); },
     Expect::bad_record, TELVA_EPH_LOAD_OK},
    {"inf_coefficient", [](const std::string &p) { write_fixture(p, 1, HUGE_VAL); },
     Expect::bad_record, TELVA_EPH_LOAD_OK},
    {"neg_inf_coefficient", [](const std::string &p) { write_fixture(p, 1, -HUGE_VAL); },
     Expect::bad_record, TELVA_EPH_LOAD_OK},
    {"nan_in_first_record", [](const std::string &p) { write_fixture(p, 0, std::nan("")); },
     Expect::bad_record, TELVA_EPH_LOAD_OK},
    // Finite coefficients whose state overflows (the velocity's sum is 2e308): refused, not
    // handed out as infinities.
    {"huge_coefficient", [](const std::string &p) { write_fixture(p, 1, 1e308); }, Expect::bad_record,
     TELVA_EPH_LOAD_OK},
    {"huge_negative_coefficient", [](const std::string &p) { write_fixture(p, 1, -1e308); }, Expect::bad_record,
     TELVA_EPH_LOAD_OK},
    // A finite state of no planetary ephemeris (Jupiter 1e308 km away): refused.
    {"huge_constant_term", [](const std::string &p) { write_fixture(p, 1, 1e308, 0); }, Expect::bad_record,
     TELVA_EPH_LOAD_OK},
    {"symlink_to_good_file",
     [](const std::string &p) {
         write_fixture(p + ".real", -1, 0.0);
         fs::create_symlink(p + ".real", p);
     },
     Expect::good, TELVA_EPH_LOAD_OK},
};

// The date asked: in the spoilt record of the fixture (the first one for a spoilt first
// record).
double date_for(const FileCase &c) { return std::strcmp(c.name, "nan_in_first_record") == 0 ? 2451550.0 : 2451580.0; }

class HostileFiles : public EphemerisTest {};

TEST_F(HostileFiles, NamedToSetEphemeris) {
    for (const FileCase &c : kCases) {
        TempDir tmp;
        const std::string path = tmp.file(c.name);
        c.make(path);
        telva::ephem::reset_ephemeris_for_tests();
        Watchdog dog(std::string("setEphemeris ") + c.name);
        setEphemeris(path.c_str());
        double pos[3] = {7, 7, 7}, vel[3] = {7, 7, 7};
        testing::internal::CaptureStdout();
        const short st = solarsystem(date_for(c), 5, 0, pos, vel);
        const std::string out = testing::internal::GetCapturedStdout();
        switch (c.expect) {
            case Expect::unusable_open:
                EXPECT_EQ(st, TELVA_EPH_NOT_LOADED) << c.name;
                EXPECT_EQ(out, "\n Unable to open ephemeris file: " + path + ".\n") << c.name;
                break;
            case Expect::unusable_short:
                EXPECT_EQ(st, TELVA_EPH_NOT_LOADED) << c.name;
                EXPECT_EQ(out, "") << c.name;
                break;
            case Expect::bad_record:
                EXPECT_EQ(st, TELVA_EPH_READ_FAILED) << c.name;
                EXPECT_EQ(out, "") << c.name;
                break;
            case Expect::good:
                EXPECT_EQ(st, 0) << c.name;
                EXPECT_EQ(out, "") << c.name;
                break;
        }
        if (c.expect != Expect::good) {
            EXPECT_EQ(pos[0], 7.0) << c.name << ": nothing written";
            EXPECT_EQ(vel[2], 7.0) << c.name;
            stateType s{{7, 7, 7}, {7, 7, 7}};
            Interpolate_State(date_for(c), 4, &s);
            EXPECT_EQ(s.Position[0], 7.0) << c.name;
        } else {
            EXPECT_TRUE(std::isfinite(pos[0])) << c.name;
        }
    }
}

TEST_F(HostileFiles, LoadedWithInitializeEphemeris) {
    for (const FileCase &c : kCases) {
        TempDir tmp;
        const std::string path = tmp.file(c.name);
        c.make(path);
        Watchdog dog(std::string("Initialize_Ephemeris ") + c.name);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Initialize_Ephemeris(path.c_str()), c.load_status) << c.name;
        testing::internal::GetCapturedStdout();
    }
}

// As JPLEPH in the working directory: an unusable candidate prints its message and the search
// goes on to the bundled file; a file with a valid header is used, refused records and all.
TEST_F(HostileFiles, AsJplephInTheWorkingDirectory) {
    REQUIRE_BUNDLED();
    for (const FileCase &c : kCases) {
        TempDir tmp;
        c.make(tmp.file("JPLEPH"));
        ChangeDir cd(tmp.path());
        telva::ephem::reset_ephemeris_for_tests();
        Watchdog dog(std::string("JPLEPH ") + c.name);
        const bool falls_through =
            c.expect == Expect::unusable_open || c.expect == Expect::unusable_short;
        // A date of the bundled file when the search must reach it, else one of the fixture.
        const double date = falls_through ? 2455197.5 : date_for(c);
        double pos[3] = {7, 7, 7}, vel[3] = {7, 7, 7};
        testing::internal::CaptureStdout();
        const short st = solarsystem(date, 5, 0, pos, vel);
        const std::string out = testing::internal::GetCapturedStdout();
        if (falls_through) {
            EXPECT_EQ(st, 0) << c.name << ": the bundled file is not shadowed";
            EXPECT_EQ(ss[0], 2436912.5) << c.name;  // the bundled file's first date
            EXPECT_EQ(out, c.expect == Expect::unusable_open
                               ? "\n Unable to open ephemeris file: JPLEPH.\n"
                               : "")
                << c.name;
        } else {
            EXPECT_EQ(st, c.expect == Expect::good ? 0 : TELVA_EPH_READ_FAILED) << c.name;
        }
    }
}

}  // namespace
