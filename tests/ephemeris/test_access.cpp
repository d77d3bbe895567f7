// Ephemeris access: which file is opened, retry after a failure, the body-number mapping and
// its arithmetic, and the body records and dispatch.
#include <cmath>
#include <cstdlib>

#include "ephem_test_support.hpp"
#include "telva_r.h"

namespace {

using namespace ephem_test;

// Kilometres per AU, equal to the fixture's default header value, so that expected positions can
// be formed from the kilometres of Interpolate_State.
constexpr double kKmAu = 149597870.691;
// One plus the default emrat of the fixture, 81.30056. The geocentric Moon vector divided by this
// is the Earth's offset from the Earth-Moon barycentre.
constexpr double kDivisor = 82.30056;

class Access : public EphemerisTest {
protected:
    void use_bundled() {
        if (!have_bundled()) GTEST_SKIP() << "bundled ephemeris missing";
        // Only the name is set here; the file is opened by the first valid request that follows.
        setEphemeris(bundled_path().c_str());
    }
};

TEST_F(Access, SolarsystemRefusesBadBodiesAndOriginsWithoutOpeningTheFile) {
    // Bodies outside 1..11 are paired with a good origin and good bodies with an origin outside
    // 0..1, so each pair has one cause of refusal. The extremes of short are among them.
    const short cases[][2] = {{0, 0}, {12, 0}, {-1, 0}, {-32768, 0}, {32767, 1}, {3, 2}, {3, -1}, {11, 300}};
    for (const auto &c : cases) {
        double pos[3] = {7, 7, 7}, vel[3] = {7, 7, 7};
        EXPECT_EQ(solarsystem(2451545.0, c[0], c[1], pos, vel), TELVA_EPH_BAD_REQUEST)
            << "body " << c[0] << " origin " << c[1];
        // The 7s are sentinels: a refused request must leave the caller's arrays as they were.
        EXPECT_EQ(pos[0], 7.0);
        EXPECT_EQ(vel[1], 7.0);
    }
    EXPECT_FALSE(telva::ephem::loaded()) << "a refused request is not a first use";
    double pos[3], vel[3];
    // jpleph numbers its targets differently: 11 is refused here, while solarsystem accepts body
    // 11.
    for (int targ : {-1, 11, 12}) EXPECT_EQ(jpleph(2451545.0, targ, 11, pos, vel), TELVA_EPH_BAD_REQUEST);
    for (int cent : {0, 9, 12, -1}) EXPECT_EQ(jpleph(2451545.0, 3, cent, pos, vel), TELVA_EPH_BAD_REQUEST);
}

TEST_F(Access, BodiesAreFormedFromTheFileItems) {
    use_bundled();
    const double t = 2455197.5 + 0.3;
    double pos[3], vel[3];
    // The Sun about itself must be exactly zero, not merely small, hence the equality checks.
    ASSERT_EQ(solarsystem(t, 10, 1, pos, vel), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pos[i], 0.0);
        EXPECT_EQ(vel[i], 0.0);
    }
    stateType sun{}, emb{}, moon{}, mars{};
    // Items count from 0 in the file (2 the Earth-Moon barycentre, 3 Mars, 9 the geocentric Moon,
    // 10 the Sun), whereas solarsystem takes 3 for the Earth, 4 for Mars, 10 for the Sun and 11
    // for the Moon.
    Interpolate_State(t, 10, &sun);
    Interpolate_State(t, 2, &emb);
    Interpolate_State(t, 9, &moon);
    Interpolate_State(t, 3, &mars);
    double earth_p[3], earth_v[3];
    for (int i = 0; i < 3; ++i) {
        // The file has no Earth item, so the Earth is the barycentre less the Moon's share: a Moon
        // 384400 km away shifts it by about 4671 km.
        earth_p[i] = emb.Position[i] - moon.Position[i] / kDivisor;
        earth_v[i] = emb.Velocity[i] - moon.Velocity[i] / kDivisor;
    }
    ASSERT_EQ(solarsystem(t, 3, 0, pos, vel), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(pos[i], earth_p[i] / kKmAu, 1e-15) << "barycentric Earth " << i;
        EXPECT_NEAR(vel[i], earth_v[i] * 86400.0 / kKmAu, 1e-17) << i;
    }
    ASSERT_EQ(solarsystem(t, 11, 1, pos, vel), 0);
    for (int i = 0; i < 3; ++i) {
        // The Moon item is geocentric, so it is added to the barycentric Earth before the Sun is
        // taken away.
        EXPECT_NEAR(pos[i], (earth_p[i] + moon.Position[i] - sun.Position[i]) / kKmAu, 1e-15) << "heliocentric Moon";
        EXPECT_NEAR(vel[i], (earth_v[i] + moon.Velocity[i] - sun.Velocity[i]) * 86400.0 / kKmAu, 1e-17);
    }
    ASSERT_EQ(solarsystem(t, 4, 1, pos, vel), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(pos[i], (mars.Position[i] - sun.Position[i]) / kKmAu, 1e-15) << "heliocentric Mars";
    }
    // Every body at both origins, at the ends of the file too.
    for (double d : {ss[0], 2455000.0, ss[1]}) {
        // ss is filled by the load that the calls above caused, so this loop must come after them.
        // Both end dates count as inside the file.
        for (short b = 1; b <= 11; ++b) {
            for (short o = 0; o <= 1; ++o) {
                EXPECT_EQ(solarsystem(d, b, o, pos, vel), 0) << b << " " << o << " " << d;
                EXPECT_TRUE(std::isfinite(pos[0]) && std::isfinite(vel[2]));
            }
        }
    }
}

// A velocity difference of one AU per day in km/s comes out as 1 AU/day.
TEST_F(Access, VelocitiesAreInAuPerDay) {
    TempDir tmp;
    Fixture f = Fixture::uniform(3, 1);
    auto &rec = f.add_record(2451536.5, 2451568.5);
    // The factors reduce to a_1 = 16 AU. The record spans 32 days, so T_1 = x = (t - 2451552.5) /
    // 16 and the position grows by 1 AU per day. Eight days after the middle x is 0.5, giving 8
    // AU. The triple's start counts from 1, hence the -1; the +1 steps from a_0 to a_1.
    rec[f.ipt[0][0] - 1 + 1] = kKmAu / 86400.0 * 32.0 * 86400.0 / 2.0;  // Mercury x: a_1
    const std::string path = tmp.file("au.bin");
    f.write(path);
    setEphemeris(path.c_str());
    double pos[3], vel[3];
    ASSERT_EQ(solarsystem(2451552.5 + 8.0, 1, 0, pos, vel), 0);
    EXPECT_NEAR(vel[0], 1.0, 1e-15);
    EXPECT_NEAR(pos[0], 16.0 * 0.5, 1e-14);
}

TEST_F(Access, KilometresBecomeAuWithTheFilesOwnAu) {
    // The header's AU converts the file's kilometres where it is a usable number; otherwise
    // DE405's AU stands in.
    struct Case {
        const char *what;
        double header_au;
        double used_au;
    };
    const Case cases[] = {
        {"DE405's", 149597870.691, 149597870.691},
        {"another", 1.0e8, 1.0e8},
        {"zero", 0.0, 149597870.691},
        {"negative", -149597870.691, 149597870.691},
        {"not a number", std::nan(""), 149597870.691},
        {"infinite", HUGE_VAL, 149597870.691},
    };
    for (const Case &c : cases) {
        TempDir tmp;
        Fixture f = Fixture::uniform(3, 1);
        f.au = c.header_au;
        auto &rec = f.add_record(2451536.5, 2451568.5);
        // T_0 is 1 everywhere, so a lone a_0 gives a constant position and a velocity of exactly
        // zero.
        rec[f.ipt[0][0] - 1] = 3.0e8;  // Mercury x: a_0, km
        const std::string path = tmp.file("au.bin");
        f.write(path);
        // Each case has a context of its own because the global interface keeps the first file it
        // loads.
        telva_context *ctx = telva_context_new(path.c_str());
        ASSERT_NE(ctx, nullptr) << c.what;
        double pos[3], vel[3];
        ASSERT_EQ(solarsystem_r(ctx, 2451552.5, 1, 0, pos, vel), 0) << c.what;
        // Compared exactly: the result must be the same double as a single division. A header AU
        // of 1.0e8 gives 3.0, and the fallback gives about 2.005.
        EXPECT_EQ(pos[0], 3.0e8 / c.used_au) << c.what;
        EXPECT_EQ(vel[0], 0.0) << c.what;
        telva_context_free(ctx);
    }
}

TEST_F(Access, DefaultSearchPrefersJplephInTheWorkingDirectory) {
    TempDir tmp;
    Fixture f = Fixture::uniform(3, 1);
    // These dates lie far from those of the bundled file, so ss[0] and the success at 1010.0 show
    // which file was opened.
    f.add_record(1000.5, 1032.5);
    f.ss = {1000.5, 1032.5, 32.0};
    f.write(tmp.file("JPLEPH"));
    // Declared after tmp and so destroyed before it: the test leaves the folder before the folder
    // is removed.
    ChangeDir cd(tmp.path());
    EXPECT_EQ(telva::ephem::default_ephemeris_name(), "JPLEPH");
    double pos[3], vel[3];
    EXPECT_EQ(solarsystem(1010.0, 3, 0, pos, vel), 0);
    EXPECT_EQ(ss[0], 1000.5);
    // Naming another file after the load changes nothing.
    setEphemeris("/nowhere/at/all");
    // The date is again one that only the small file covers, so success means that file is still
    // in use.
    EXPECT_EQ(solarsystem(1011.0, 3, 0, pos, vel), 0);
    EXPECT_EQ(ss[0], 1000.5);
}

TEST_F(Access, DefaultSearchFallsBackToTheBundledFile) {
    if (!have_bundled()) GTEST_SKIP() << "bundled ephemeris missing";
    TempDir tmp;
    // The new folder is empty, so no JPLEPH is found and the search has to go on to the bundled
    // path.
    ChangeDir cd(tmp.path());
    EXPECT_EQ(telva::ephem::default_ephemeris_name(), bundled_path());
    double pos[3], vel[3];
    testing::internal::CaptureStdout();
    EXPECT_EQ(solarsystem(2451545.0, 3, 0, pos, vel), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ss[0], 2436912.5);
}

TEST_F(Access, AFailedLoadIsTriedAgainWithTheNameSetThen) {
    TempDir tmp;
    const std::string missing = tmp.file("missing.bin");
    setEphemeris(missing.c_str());
    double pos[3] = {7, 7, 7}, vel[3] = {7, 7, 7};
    // The second round shows that a failure is not remembered: the open is tried, and the message
    // printed, once more.
    for (int round = 0; round < 2; ++round) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(solarsystem(2451545.0, 3, 0, pos, vel), TELVA_EPH_NOT_LOADED);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "\n Unable to open ephemeris file: " + missing + ".\n");
        EXPECT_EQ(pos[0], 7.0);
    }
    body earth;
    ASSERT_EQ(set_body(0, 3, "earth", &earth), 0);
    // ephemeris adds 10 to the status of solarsystem, which keeps it apart from its own codes for
    // a bad origin or type.
    EXPECT_EQ(ephemeris(2451545.0, &earth, 0, pos, vel), 10 + TELVA_EPH_NOT_LOADED);
    // A header that the loader refuses is a failure too.
    Fixture bad = Fixture::uniform(3, 1);
    bad.add_record(2451536.5, 2451568.5);
    // Three components of 10 coefficients from position 1000 would end at 1029, beyond the 1018
    // doubles of a record.
    bad.ipt[4] = {1000, 10, 1};
    bad.write(tmp.file("bad.bin"));
    setEphemeris(tmp.file("bad.bin").c_str());
    EXPECT_EQ(solarsystem(2451545.0, 3, 0, pos, vel), TELVA_EPH_NOT_LOADED);

    // The skip comes this late so that the failure checks above run even without the bundled file.
    if (!have_bundled()) GTEST_SKIP() << "bundled ephemeris missing";
    setEphemeris(bundled_path().c_str());
    EXPECT_EQ(solarsystem(2451545.0, 3, 0, pos, vel), 0);
    EXPECT_NEAR(pos[0], -0.18, 0.01);
}

TEST_F(Access, NamesOfAnyLengthAreKept) {
    if (!have_bundled()) GTEST_SKIP() << "bundled ephemeris missing";
    TempDir tmp;
    // The length is spread over several parts, since common file systems limit one name to 255
    // bytes. The link gives the long path without copying the ephemeris.
    const fs::path dir = tmp.path() / std::string(120, 'a') / std::string(120, 'b');
    fs::create_directories(dir);
    const fs::path file = dir / (std::string(200, 'c') + ".bin");
    fs::create_symlink(bundled_path(), file);
    ASSERT_GT(file.string().size(), 400u);
    setEphemeris(file.string().c_str());
    double pos[3], vel[3];
    EXPECT_EQ(solarsystem(2451545.0, 5, 1, pos, vel), 0);
}

TEST_F(Access, OutOfRangeDatesPassThroughEphemerisWithTheOffset) {
    use_bundled();
    body mars;
    ASSERT_EQ(set_body(0, 4, "Mars", &mars), 0);
    double pos[3] = {7, 7, 7}, vel[3] = {7, 7, 7};
    EXPECT_EQ(ephemeris(2400000.5, &mars, 0, pos, vel), 10 + TELVA_EPH_OUT_OF_RANGE);
    // A NaN makes every ordered comparison false, so a range test has to be written to reject it;
    // it must give the same status as a date before the file's start.
    EXPECT_EQ(ephemeris(std::nan(""), &mars, 1, pos, vel), 10 + TELVA_EPH_OUT_OF_RANGE);
    EXPECT_EQ(pos[0], 7.0);
    // A refused date does no lasting harm: the next valid request still succeeds.
    EXPECT_EQ(ephemeris(2455000.0, &mars, 1, pos, vel), 0);
}

TEST_F(Access, SetBodyFillsAndValidates) {
    struct Case {
        short type, number;
        const char *name;
        short status;
        short want_type, want_number;
        const char *want_name;
    };
    // The first letter is raised and the rest lowered, a leading digit stays, and a null name
    // becomes empty. Type 0 takes numbers 1..11, while type 1 takes zero and negative ones too. A
    // refusal still writes the record: type 0, number 0 and a name of two spaces.
    const Case cases[] = {
        {0, 3, "EARTH", 0, 0, 3, "Earth"},
        {1, 1, "ceres", 0, 1, 1, "Ceres"},
        {0, 4, "mARS", 0, 0, 4, "Mars"},
        {0, 11, "", 0, 0, 11, ""},
        {0, 10, nullptr, 0, 0, 10, ""},
        {1, 0, "x", 0, 1, 0, "X"},
        {1, -5, "9 hygiea", 0, 1, -5, "9 hygiea"},
        {2, 3, "Earth", TELVA_SET_BODY_BAD_TYPE, 0, 0, "  "},
        {-1, 3, "Earth", TELVA_SET_BODY_BAD_TYPE, 0, 0, "  "},
        {0, 12, "Earth", TELVA_SET_BODY_BAD_NUMBER, 0, 0, "  "},
        {0, 0, "Earth", TELVA_SET_BODY_BAD_NUMBER, 0, 0, "  "},
        {0, -1, "Earth", TELVA_SET_BODY_BAD_NUMBER, 0, 0, "  "},
    };
    for (const auto &c : cases) {
        body b;
        // Filling the record with 'z' exposes a field left unwritten or a name left without its
        // terminator.
        std::memset(&b, 'z', sizeof b);
        EXPECT_EQ(set_body(c.type, c.number, c.name, &b), c.status) << c.type << " " << c.number;
        EXPECT_EQ(b.type, c.want_type);
        EXPECT_EQ(b.number, c.want_number);
        EXPECT_STREQ(b.name, c.want_name) << c.type << " " << c.number;
    }
    body b;
    const std::string long_name = "a" + std::string(300, 'B');
    ASSERT_EQ(set_body(1, 7, long_name.c_str(), &b), 0);
    // A name of 301 characters is cut to 99 plus the terminator, and the case change applies to
    // what is kept.
    EXPECT_EQ(std::strlen(b.name), 99u);
    EXPECT_EQ(std::string(b.name), "A" + std::string(98, 'b'));
}

TEST_F(Access, EphemerisDispatch) {
    use_bundled();
    double pos[3] = {7, 7, 7}, vel[3] = {7, 7, 7};
    body b;
    // The fields are set by hand because set_body would refuse type 7. With origin 2 both are
    // wrong, which shows that the origin is checked first.
    b.type = 7;
    b.number = 3;
    EXPECT_EQ(ephemeris(2451545.0, &b, 2, pos, vel), TELVA_EPHEMERIS_BAD_ORIGIN) << "origin first";
    EXPECT_EQ(ephemeris(2451545.0, &b, -1, pos, vel), TELVA_EPHEMERIS_BAD_ORIGIN);
    EXPECT_EQ(ephemeris(2451545.0, &b, 0, pos, vel), TELVA_EPHEMERIS_BAD_TYPE);
    b.type = 0;
    b.number = 12;
    EXPECT_EQ(ephemeris(2451545.0, &b, 0, pos, vel), 10 + TELVA_EPH_BAD_REQUEST);
    ASSERT_EQ(set_body(1, 1, "Ceres", &b), 0);
    // A valid minor planet record still yields an error, the same at both origins, and leaves the
    // sentinels in place.
    EXPECT_EQ(ephemeris(2451545.0, &b, 0, pos, vel), 29);
    EXPECT_EQ(ephemeris(2451545.0, &b, 1, pos, vel), 29);
    EXPECT_EQ(pos[0], 7.0);
    EXPECT_EQ(vel[0], 7.0);

    ASSERT_EQ(set_body(0, 10, "Sun", &b), 0);
    double sp[3], sv[3];
    ASSERT_EQ(ephemeris(2455555.5, &b, 0, pos, vel), 0);
    ASSERT_EQ(solarsystem(2455555.5, 10, 0, sp, sv), 0);
    for (int i = 0; i < 3; ++i) {
        // Equality is exact because the dispatch must hand on the numbers of solarsystem
        // unchanged.
        EXPECT_EQ(pos[i], sp[i]);
        EXPECT_EQ(vel[i], sv[i]);
    }
}

TEST_F(Access, ReadephReportsNineAndSixZeros) {
    for (int mp : {0, 1, -3, 100000}) {
        // Starts at a value that is not the expected status, so that a missing write shows.
        int error = -1;
        double *s = readeph(mp, mp == 1 ? "Ceres" : "", 2451545.0 + mp, &error);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(error, TELVA_READEPH_NO_MINOR_PLANETS);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(s[i], 0.0);
        // The six doubles are allocated for the caller even when an error is reported, and must be
        // released with free.
        std::free(s);
    }
}

}  // namespace
