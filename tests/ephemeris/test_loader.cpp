// The loader: statuses for damaged files, the header copies, and the checks of the triples.
#include "ephem_test_support.hpp"

namespace {

using namespace ephem_test;

class Loader : public EphemerisTest {};

TEST_F(Loader, BundledFileLoadsWithItsHeader) {
    REQUIRE_BUNDLED();
    const auto bytes = bundled_bytes();
    EXPECT_EQ(Initialize_Ephemeris(bundled_path().c_str()), TELVA_EPH_LOAD_OK);
    EXPECT_EQ(ss[0], 2451536.5);
    EXPECT_EQ(ss[1], 2466160.5);
    EXPECT_EQ(ss[2], 32.0);
    EXPECT_EQ(jplau, 149597870.691);
    EXPECT_EQ(em_ratio, 81.30056);
    // The triples are stored item after item; in memory they are transposed.
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 3; ++j) {
            std::int32_t v;
            std::memcpy(&v, bytes.data() + 2696 + 4 * (3 * i + j), 4);
            EXPECT_EQ(ipt[j][i], v) << "item " << i << " row " << j;
        }
    }
    EXPECT_EQ(ipt[0][0], 3);
    EXPECT_EQ(ipt[1][0], 14);
    EXPECT_EQ(ipt[2][0], 4);
    EXPECT_EQ(ipt[0][9], 441);
    EXPECT_EQ(ipt[1][9], 13);
    EXPECT_EQ(ipt[2][9], 8);
    EXPECT_EQ(lpt[0], 899);
    EXPECT_EQ(lpt[1], 10);
    EXPECT_EQ(lpt[2], 4);
    // buffer holds record 2 (the constants: DENUM first), not the rest of record 1.
    EXPECT_EQ(std::memcmp(buffer, bytes.data() + kRecBytes, kRecBytes), 0);
    EXPECT_EQ(buffer[0], 405.0);
    // The held record is the first data record.
    const auto held = telva::ephem::held_record();
    double d[2];
    std::memcpy(d, bytes.data() + 2 * kRecBytes, 16);
    EXPECT_EQ(held.t_beg, d[0]);
    EXPECT_EQ(held.t_end, d[1]);
    EXPECT_EQ(held.t_end - held.t_beg, 32.0);
}

TEST_F(Loader, FileCutInsideEachHeaderFieldGivesThatFieldsStatus) {
    REQUIRE_BUNDLED();
    const auto bytes = bundled_bytes();
    TempDir tmp;
    struct Case {
        std::size_t size;
        int status;
    };
    const Case cases[] = {
        {0, 2},     {251, 2},           // title
        {252, 3},   {2651, 3},          // constant names
        {2652, 4},  {2675, 4},          // ss
        {2676, 5},  {2679, 5},          // ncon
        {2680, 7},  {2684, 7},          // AU
        {2688, 8},  {2695, 8},          // EMRAT
        {2696, 9},  {2700, 9},  {2839, 9},  // the 36 triple values
        {2840, 10}, {2843, 10},         // denum
        {2844, 11}, {2855, 11},         // lpt
        {2856, 12}, {8143, 12},         // rest of record 1
        {8144, 13}, {16287, 13},        // record 2
        {16288, TELVA_EPH_LOAD_NO_DATA}, {16288 + 8143, TELVA_EPH_LOAD_NO_DATA},  // no data record
        {16288 + 8144, TELVA_EPH_LOAD_OK},  // one data record is a usable file
    };
    for (const auto &c : cases) {
        const std::string path = tmp.file("cut-" + std::to_string(c.size));
        write_bytes(path, std::vector<char>(bytes.begin(), bytes.begin() + c.size));
        testing::internal::CaptureStdout();
        const int status = Initialize_Ephemeris_64(path.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status) << "file of " << c.size << " bytes";
        EXPECT_EQ(out, "") << "short reads print nothing (" << c.size << " bytes)";
        EXPECT_EQ(telva::ephem::loaded(), c.status == TELVA_EPH_LOAD_OK) << c.size;
    }
}

TEST_F(Loader, MissingFileGivesOneAndTheMessage) {
    TempDir tmp;
    const std::string path = tmp.file("no-such-file");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Initialize_Ephemeris(path.c_str()), TELVA_EPH_LOAD_OPEN_OR_DENUM);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n Unable to open ephemeris file: " + path + ".\n");
    EXPECT_FALSE(telva::ephem::loaded());
}

TEST_F(Loader, OtherEphemerisNumberPrintsBothMessagesAndStaysUsable) {
    REQUIRE_BUNDLED();
    auto bytes = bundled_bytes();
    const std::int32_t denum = 406;
    std::memcpy(bytes.data() + 2840, &denum, 4);
    TempDir tmp;
    const std::string path = tmp.file("de406.bin");
    write_bytes(path, bytes);

    testing::internal::CaptureStdout();
    EXPECT_EQ(Initialize_Ephemeris(path.c_str()), TELVA_EPH_LOAD_OPEN_OR_DENUM);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n Opened wrong file: " + path + " for ephemeris: 405.\n");
    stateType s{};
    Interpolate_State(2455000.0, 3, &s);
    const auto expect = eval_item(data_record(bytes, (2455000 - 2451536) / 32), ipt[0][3],
                                  ipt[1][3], ipt[2][3], 3, 2455000.0);
    EXPECT_NEAR(s.Position[0], expect.pos[0], 1e-3);

    // jpleph uses such a file too.
    telva::ephem::reset_ephemeris_for_tests();
    setEphemeris(path.c_str());
    double pos[3], vel[3];
    testing::internal::CaptureStdout();
    EXPECT_EQ(solarsystem(2455000.0, 4, 0, pos, vel), 0);
    testing::internal::GetCapturedStdout();
}

// A fixture file with valid triples, then one triple spoilt at a time.
TEST_F(Loader, TriplesOutsideTheRecordOrTheWorkingArraysAreRefused) {
    TempDir tmp;
    struct Case {
        const char *what;
        int item;  // 0..11, 12 the librations
        std::array<std::int32_t, 3> triple;
        int status;
    };
    const Case cases[] = {
        {"valid baseline", 4, {0, 0, 0}, TELVA_EPH_LOAD_OK},
        {"start 0", 4, {0, 10, 1}, TELVA_EPH_LOAD_BAD_HEADER},
        {"negative start", 4, {-100, 10, 1}, TELVA_EPH_LOAD_BAD_HEADER},
        {"N = 0", 4, {3, 0, 1}, TELVA_EPH_LOAD_BAD_HEADER},
        {"G = 0", 4, {3, 10, 0}, TELVA_EPH_LOAD_BAD_HEADER},
        {"G < 0", 4, {3, 10, -2}, TELVA_EPH_LOAD_BAD_HEADER},
        {"K x N = 51", 4, {3, 17, 1}, TELVA_EPH_LOAD_BAD_HEADER},
        {"K x N = 48 fits", 4, {3, 16, 1}, TELVA_EPH_LOAD_OK},
        {"nutations K x N = 50 fit", 11, {3, 25, 1}, TELVA_EPH_LOAD_OK},
        {"nutations K x N = 52", 11, {3, 26, 1}, TELVA_EPH_LOAD_BAD_HEADER},
        {"ends on the last double", 10, {1010, 3, 1}, TELVA_EPH_LOAD_OK},
        {"one double past the record", 10, {1011, 3, 1}, TELVA_EPH_LOAD_BAD_HEADER},
        {"granules past the record", 9, {441, 13, 30}, TELVA_EPH_LOAD_BAD_HEADER},
        {"huge G", 9, {441, 13, 2147483647}, TELVA_EPH_LOAD_BAD_HEADER},
        {"huge N", 9, {441, 2147483647, 1}, TELVA_EPH_LOAD_BAD_HEADER},
        {"librations outside", 12, {1000, 10, 4}, TELVA_EPH_LOAD_BAD_HEADER},
        {"librations start beyond", 12, {5000, 1, 1}, TELVA_EPH_LOAD_BAD_HEADER},
    };
    for (const auto &c : cases) {
        Fixture f = Fixture::uniform(5, 1);
        f.add_record(2451536.5, 2451568.5);
        if (c.triple != std::array<std::int32_t, 3>{0, 0, 0}) {
            if (c.item == 12) f.lpt = c.triple;
            else f.ipt[c.item] = c.triple;
        }
        const std::string path = tmp.file("triple.bin");
        f.write(path);
        EXPECT_EQ(Initialize_Ephemeris(path.c_str()), c.status) << c.what;
        double pos[3] = {7, 7, 7}, vel[3] = {7, 7, 7};
        telva::ephem::reset_ephemeris_for_tests();
        setEphemeris(path.c_str());
        const short s = solarsystem(2451550.0, 1, 0, pos, vel);
        EXPECT_EQ(s, c.status == 0 ? 0 : TELVA_EPH_NOT_LOADED) << c.what;
        if (c.status != 0) {
            EXPECT_EQ(pos[0], 7.0) << c.what;
        }
    }
}

TEST_F(Loader, FirstRecordWithoutAPositiveSpanIsRefused) {
    TempDir tmp;
    const double nan = std::nan("");
    const std::array<double, 2> cases[] = {
        {2451536.5, 2451536.5}, {2451568.5, 2451536.5}, {nan, 2451536.5}, {2451536.5, nan},
        {2451536.5, HUGE_VAL}};
    for (const auto &c : cases) {
        Fixture f = Fixture::uniform(5, 1);
        f.add_record(c[0], c[1]);
        const std::string path = tmp.file("span.bin");
        f.write(path);
        EXPECT_EQ(Initialize_Ephemeris(path.c_str()), TELVA_EPH_LOAD_NO_DATA) << c[0] << " " << c[1];
        stateType st{{1, 1, 1}, {1, 1, 1}};
        Interpolate_State(c[0], 0, &st);
        EXPECT_EQ(st.Position[0], 1.0) << "nothing is evaluated without a usable record";
    }
}

// A load, explicit or on first use, good or failed, drops every value kept from the file
// before it: the Earth state of the old file is not served at its date; a failed explicit
// load is tried again by the next request, with the name set at that moment.
TEST_F(Loader, ALoadDropsWhatWasKeptAndAFailedOneIsRetried) {
    REQUIRE_BUNDLED();
    TempDir tmp;
    // Another file over the same dates: the bundled one with the Earth-Moon barycentre moved
    // 1000 km in x in the record that covers d.
    const double d = 2455197.5;
    std::vector<char> bytes = bundled_bytes();
    std::int32_t emb[3];
    std::memcpy(emb, bytes.data() + 2696 + 12 * 2, sizeof emb);
    const std::size_t rec = static_cast<std::size_t>((d - 2451536.5) / 32.0);
    for (int j = 0; j < emb[2]; ++j) {
        const std::size_t off = (2 + rec) * kRecBytes + 8 * static_cast<std::size_t>(emb[0] - 1 + j * 3 * emb[1]);
        double c;
        std::memcpy(&c, bytes.data() + off, 8);
        c += 1000.0;
        std::memcpy(bytes.data() + off, &c, 8);
    }
    const std::string other = tmp.file("other.bin");
    write_bytes(other, bytes);
    const std::string cut = tmp.file("cut.bin");
    write_bytes(cut, std::vector<char>(bytes.begin(), bytes.begin() + 2684));

    const body earth = [] {
        body b{};
        b.number = 3;
        return b;
    }();
    auto earth_x = [&](short expect_status) {
        double tdb, p[3] = {0, 0, 0}, v[3], ph[3], vh[3];
        EXPECT_EQ(get_earth(d, &earth, &tdb, p, v, ph, vh), expect_status);
        return p[0];
    };
    setEphemeris(bundled_path().c_str());
    const double x_bundled = earth_x(0);
    ASSERT_EQ(Initialize_Ephemeris(other.c_str()), TELVA_EPH_LOAD_OK);
    const double x_other = earth_x(0);
    EXPECT_NEAR(x_other - x_bundled, 1000.0 / 149597870.691, 1e-12) << "not the old file's kept state";

    struct Step {
        const char *name_set;  // what setEphemeris gets after the failed load; "" none
        double x;              // the Earth's x that the next request then gives
    };
    const Step steps[] = {{nullptr, x_bundled}, {"", x_bundled}, {"other", x_other}};
    for (const Step &st : steps) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(Initialize_Ephemeris(cut.c_str()), TELVA_EPH_LOAD_SHORT_AU);
        double pos[3], vel[3];
        // Nothing is served from the file loaded before the failed load.
        stateType s{{7, 7, 7}, {7, 7, 7}};
        Interpolate_State(d, 2, &s);
        EXPECT_EQ(s.Position[0], 7.0);
        if (st.name_set == nullptr) {
            // The name set before (the bundled file) is tried again.
        } else if (st.name_set[0] == '\0') {
            setEphemeris(nullptr);  // back to the default search: the bundled file
        } else {
            setEphemeris(other.c_str());
        }
        EXPECT_EQ(solarsystem(d, 3, 0, pos, vel), 0) << "the failed load is retried";
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(earth_x(0), st.x);
        setEphemeris(bundled_path().c_str());
    }
}

}  // namespace
