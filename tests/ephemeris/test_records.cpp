// Record positioning: which record is held after a request, how many reads it cost, and the
// requests that the file cannot answer.
#include "ephem_test_support.hpp"

namespace {

using namespace ephem_test;

constexpr double kFirst = 2436912.5;  // first date of the bundled file
constexpr double kSpan = 32.0;
constexpr int kRecords = 1143;

// Start date of record i, counted from 0, and also the end of record i - 1, so kRecords is a valid
// argument that gives the end of the last record. The dates are whole multiples of half a day,
// which doubles hold exactly, so they can be compared with EXPECT_EQ.
double rec_beg(int i) { return kFirst + kSpan * i; }

// Starts each test from a known position: SetUp requests a date in record 0, so that record is
// held and the read count is 1. The counts in the tests are running totals from there.
class Records : public EphemerisTest {
protected:
    void SetUp() override {
        EphemerisTest::SetUp();
        if (!have_bundled()) GTEST_SKIP() << "bundled ephemeris missing";
        setEphemeris(bundled_path().c_str());
        ASSERT_EQ(request(rec_beg(0) + 1.0), 0);
    }
    // Asks for the Sun at t and returns the status; the held record is then inspected.
    int request(double t) {
        double pos[3], vel[3];
        return jpleph(t, 10, 11, pos, vel);
    }
    // Checks both ends of the held record and the total number of reads since loading, not the
    // reads of the last request alone.
    void expect_held(int index, long long reads, const char *what) {
        const auto h = telva::ephem::held_record();
        EXPECT_EQ(h.t_beg, rec_beg(index)) << what;
        EXPECT_EQ(h.t_end, rec_beg(index + 1)) << what;
        EXPECT_EQ(h.reads, reads) << what;
    }
};

// The count goes up by one however far the request jumps, so records must be reached by computing
// their position, not by stepping through those between. Each step depends on the record left by
// the one before, so the order matters.
TEST_F(Records, NextPreviousAndKAheadEachCostOneRead) {
    expect_held(0, 1, "after loading");
    ASSERT_EQ(request(rec_beg(1) + 3.0), 0);
    expect_held(1, 2, "the next record");
    ASSERT_EQ(request(rec_beg(0) + 10.0), 0);
    expect_held(0, 3, "the previous record");
    ASSERT_EQ(request(rec_beg(10) + 0.25), 0);
    expect_held(10, 4, "ten records ahead");
    ASSERT_EQ(request(rec_beg(3) + 31.0), 0);
    expect_held(3, 5, "seven records back");
    ASSERT_EQ(request(rec_beg(3) + 16.0), 0);
    expect_held(3, 5, "inside the held record: no read");
    // Unlike a request, this call reads even when the held record already covers the date, which
    // takes the count from 5 to 6.
    Read_Coefficients(rec_beg(3) + 16.0);
    expect_held(3, 6, "Read_Coefficients rereads the held record");
}

// A boundary date lies in two records, and the answer depends on the one held. If the held record
// touches the date, it serves it without a read. Otherwise a move forward takes the record that
// ends there and a move back the one that begins there: from record 9, rec_beg(11) gives record
// 10, and from record 10, rec_beg(4) gives record 4.
TEST_F(Records, ExactBoundaries) {
    ASSERT_EQ(request(rec_beg(10) + 1.0), 0);
    const long long r = telva::ephem::held_record().reads;
    ASSERT_EQ(request(rec_beg(10)), 0);
    expect_held(10, r, "the start of the held record is served by it");
    ASSERT_EQ(request(rec_beg(11)), 0);
    expect_held(10, r, "the end of the held record is served by it");
    ASSERT_EQ(request(rec_beg(9)), 0);
    expect_held(9, r + 1, "one span before the start: the record that begins there");
    ASSERT_EQ(request(rec_beg(11)), 0);
    expect_held(10, r + 2, "one span after the end: the record that ends there");
    ASSERT_EQ(request(rec_beg(4)), 0);
    expect_held(4, r + 3, "six spans before the start: the record that begins there");
    ASSERT_EQ(request(rec_beg(kRecords)), 0);
    expect_held(kRecords - 1, r + 4, "the last date of the file");
    ASSERT_EQ(request(rec_beg(0)), 0);
    expect_held(0, r + 5, "the first date of the file");
}

TEST_F(Records, DatesTheFileCannotAnswerFailAndLeaveTheRecord) {
    ASSERT_EQ(request(rec_beg(5) + 1.0), 0);
    // The first two dates miss the file by 1e-6 day, which a double of this size still resolves.
    // The huge, infinite and NaN ones must be refused before a record index is computed from them.
    const double bad[] = {rec_beg(0) - 1e-6, rec_beg(kRecords) + 1e-6, rec_beg(0) - 1e9, 1e300,
                          -1e300, std::nan(""), HUGE_VAL, -HUGE_VAL, 0.0};
    for (double t : bad) {
        double pos[3] = {7, 7, 7}, vel[3] = {7, 7, 7};
        EXPECT_EQ(solarsystem(t, 3, 0, pos, vel), TELVA_EPH_OUT_OF_RANGE) << t;
        EXPECT_EQ(pos[0], 7.0) << t;
        EXPECT_EQ(vel[2], 7.0) << t;
        stateType st{{7, 7, 7}, {7, 7, 7}};
        Interpolate_State(t, 2, &st);
        EXPECT_EQ(st.Position[0], 7.0) << t;
        double nut[2] = {7, 7};
        Interpolate_Nutation(t, 11, nut);
        EXPECT_EQ(nut[0], 7.0) << t;
        Read_Coefficients(t);
        // The total stays at 2, one read for loading and one for record 5, whichever function was
        // given the bad date.
        expect_held(5, 2, "a refused date reads nothing");
    }
    ASSERT_EQ(request(rec_beg(6) + 1.0), 0);
    expect_held(6, 3, "still usable");
}

// Records that do not follow each other, and a file that shrinks after it was opened.
TEST_F(Records, DamagedDataRecordsFailWithReadStatus) {
    TempDir tmp;
    Fixture f = Fixture::uniform(3, 1);
    f.add_record(1000.0, 1032.0);
    f.add_record(1032.0, 1064.0);
    f.add_record(1100.0, 1132.0);  // should have been 1064 .. 1096
    const std::string path = tmp.file("damaged.bin");
    f.write(path);
    // SetUp has already loaded the bundled file, so the reader is reset before it is given the
    // fixture.
    telva::ephem::reset_ephemeris_for_tests();
    setEphemeris(path.c_str());
    double pos[3] = {7, 7, 7}, vel[3];
    EXPECT_EQ(solarsystem(1040.0, 1, 0, pos, vel), 0);
    // Records are located by the first one's span: (1070 - 1000) / 32 is 2.19, which leads to the
    // third record. Its own dates begin at 1100 and don't cover 1070, so the read is rejected.
    EXPECT_EQ(solarsystem(1070.0, 1, 0, pos, vel), TELVA_EPH_READ_FAILED);
    const auto h = telva::ephem::held_record();
    EXPECT_EQ(h.t_beg, 0.0) << "no record is held after a bad read";
    pos[0] = 7;
    EXPECT_EQ(solarsystem(1070.0, 1, 0, pos, vel), TELVA_EPH_READ_FAILED) << "and no stale one";
    EXPECT_EQ(pos[0], 7.0);
    EXPECT_EQ(solarsystem(1010.0, 1, 0, pos, vel), 0) << "a good record is found again";
    // Three records of 32 days from 1000 put the last date at 1096.
    EXPECT_EQ(solarsystem(1096.0, 1, 0, pos, vel), TELVA_EPH_READ_FAILED)
        << "the file's last date by its first span, but the record there does not cover it";

    // The file is cut after loading: the read of the third record comes up short.
    fs::resize_file(path, 2 * kRecBytes + 2 * kRecBytes + 100);
    // Two header records and two data records are left whole, plus 100 bytes of the third. Date
    // 1080 needs that third record and fails, while 1050 lies in the second and still works.
    EXPECT_EQ(solarsystem(1080.0, 1, 0, pos, vel), TELVA_EPH_READ_FAILED);
    EXPECT_EQ(solarsystem(1050.0, 1, 0, pos, vel), 0);
}

}  // namespace
