// The evaluators against an independent evaluation of the same coefficients, the granule
// rules, and the small cases of one-coefficient and one-term series.
#include "ephem_test_support.hpp"

namespace {

using namespace ephem_test;

class Interpolation : public EphemerisTest {};

// Gives the size of an item's values, used to scale the tolerances: the absolute coefficients
// summed over all granules and components, divided by their number g x k. A Chebyshev polynomial
// stays within -1 and 1, so the n absolute coefficients of one series bound its value, and this is
// the mean of those bounds. start counts doubles from 1, hence the - 1.
double coeff_scale(const std::array<double, kRec> &rec, int start, int n, int g, int k) {
    double s = 0.0;
    for (int i = 0; i < g * k * n; ++i) s += std::fabs(rec[start - 1 + i]);
    return s / (g * k);
}

// Every item at dates 0.7 days apart through the file, plus each granule boundary of every
// tenth record and the dates just beside them.
TEST_F(Interpolation, AgreesWithAPlainChebyshevSum) {
    REQUIRE_BUNDLED();
    const auto bytes = bundled_bytes();
    ASSERT_EQ(Initialize_Ephemeris(bundled_path().c_str()), 0);
    // Two header records precede the data records, so they are taken off the count.
    const std::size_t n_records = bytes.size() / kRecBytes - 2;
    std::vector<double> dates;
    for (double t = ss[0]; t <= ss[1]; t += 0.7) dates.push_back(t);
    for (std::size_t r = 0; r < n_records; r += 10) {
        // Steps of 4 days reach the boundaries of eight granules in a 32-day record, and with them
        // those of items with 1, 2 or 4 granules.
        const double t0 = ss[0] + 32.0 * r;
        for (int j = 0; j <= 8; ++j) {
            dates.push_back(t0 + 4.0 * j);
            dates.push_back(t0 + 4.0 * j + 1e-7);
            dates.push_back(t0 + 4.0 * j - 1e-7);
        }
    }
    double worst_pos = 0.0, worst_vel = 0.0;
    int checked = 0;
    for (double t : dates) {
        // The dates placed 1e-7 day beside the first and last boundaries can fall outside the
        // file, so they are dropped here.
        if (t < ss[0] || t > ss[1]) continue;
        // A date on a record boundary belongs to the record that ends there: 32 days after ss[0]
        // gives ceil(1) = 1 and so index 0, while 32.5 days gives 2 and index 1. The start of the
        // file gives 0 and must stay there, because r is unsigned and 0 - 1 would wrap round.
        std::size_t r = static_cast<std::size_t>(std::ceil((t - ss[0]) / 32.0));
        r = r == 0 ? 0 : r - 1;
        const auto rec = data_record(bytes, r);
        for (int item = 0; item <= 12; ++item) {
            const int start = item == 12 ? lpt[0] : ipt[0][item];
            const int n = item == 12 ? lpt[1] : ipt[1][item];
            const int g = item == 12 ? lpt[2] : ipt[2][item];
            // Nutations have two components and every other item three. A wrong k would shift
            // every granule after the first.
            const int k = item == 11 ? 2 : 3;
            const Eval e = eval_item(rec, start, n, g, k, t);
            const double scale = coeff_scale(rec, start, n, g, k);
            double p[3] = {0, 0, 0};
            if (item <= 10) {
                stateType st{};
                Interpolate_State(t, item, &st);
                Interpolate_Position(t, item, p);
                // The derivative of the Chebyshev polynomial of degree m is at most m squared in
                // size, which n x n covers. The factor 2 g / (32 x 86400) turns a rate per unit of
                // normalised time into a rate per second.
                const double vscale = scale * n * n * 2.0 * g / (32.0 * 86400.0);
                for (int i = 0; i < 3; ++i) {
                    ASSERT_NEAR(st.Position[i], e.pos[i], 1e-13 * scale) << "item " << item << " t " << t;
                    ASSERT_NEAR(p[i], e.pos[i], 1e-13 * scale) << "item " << item << " t " << t;
                    ASSERT_NEAR(st.Velocity[i], e.vel[i], 1e-13 * vscale) << "item " << item << " t " << t;
                    worst_pos = std::max(worst_pos, std::fabs(st.Position[i] - e.pos[i]) / scale);
                    worst_vel = std::max(worst_vel, std::fabs(st.Velocity[i] - e.vel[i]) / vscale);
                }
            } else if (item == 11) {
                Interpolate_Nutation(t, 11, p);
                for (int i = 0; i < 2; ++i) ASSERT_NEAR(p[i], e.pos[i], 1e-13 * scale) << "nutation t " << t;
            } else {
                Interpolate_Libration(t, 12, p);
                for (int i = 0; i < 3; ++i) ASSERT_NEAR(p[i], e.pos[i], 1e-13 * scale) << "libration t " << t;
            }
            ++checked;
        }
    }
    RecordProperty("worst_relative_position", std::to_string(worst_pos));
    RecordProperty("worst_relative_velocity", std::to_string(worst_vel));
    // Guards against a loop that checks too little: 13 items are counted per date, so more than
    // 15384 dates must have been compared.
    EXPECT_GT(checked, 200000);
}

// Granule 1 holds a_0 = 100, granule 2 a_0 = 200, both a_1 = 1 km: the value tells which
// granule served a date and at which normalised time.
TEST_F(Interpolation, GranuleBoundariesBelongToTheEarlierGranule) {
    TempDir tmp;
    Fixture f = Fixture::uniform(2, 2);
    // The coefficients have to be set through this reference before f.write puts the record on
    // disk.
    auto &rec = f.add_record(2451536.5, 2451568.5);
    const int c = f.ipt[0][0] - 1;  // Mercury, components x y z, N = 2, G = 2
    rec[c + 0] = 100.0;
    rec[c + 1] = 1.0;
    // A granule takes K x N = 3 x 2 = 6 doubles, so offset 6 is a_0 of x in the second granule.
    rec[c + 6] = 200.0;
    rec[c + 7] = 1.0;
    const int cn = f.ipt[11][0] - 1;  // nutations: K = 2
    rec[cn + 0] = 10.0;
    rec[cn + 1] = 1.0;
    // With K = 2 a granule is only 4 doubles long, so the second one begins at offset 4.
    rec[cn + 4] = 20.0;
    rec[cn + 5] = 1.0;
    const std::string path = tmp.file("granules.bin");
    f.write(path);
    ASSERT_EQ(Initialize_Ephemeris(path.c_str()), 0);
    struct Case {
        double t;
        double x;    // expected Mercury x (km)
        double nut;  // expected first nutation angle
    };
    // The expected value is a_0 + Tc. At the inner boundary the earlier granule gives 100 + 1 =
    // 101, whereas the later one would give 200 - 1 = 199, so a wrong choice can't pass.
    const Case cases[] = {
        {2451536.5, 99.0, 9.0},     // the record's start: first granule at Tc = -1
        {2451544.5, 100.0, 10.0},   // middle of the first granule
        {2451552.5, 101.0, 11.0},   // inner boundary: the earlier granule at Tc = +1
        {2451560.5, 200.0, 20.0},   // middle of the second granule
        {2451568.5, 201.0, 21.0},   // the record's end: last granule at Tc = +1
    };
    for (const auto &cs : cases) {
        stateType st{};
        Interpolate_State(cs.t, 0, &st);
        EXPECT_DOUBLE_EQ(st.Position[0], cs.x) << cs.t;
        double p[3];
        Interpolate_Position(cs.t, 0, p);
        EXPECT_DOUBLE_EQ(p[0], cs.x) << cs.t;
        double nut[2];
        Interpolate_Nutation(cs.t, 11, nut);
        EXPECT_DOUBLE_EQ(nut[0], cs.nut) << cs.t;
        // a_1 = 1 km over a granule of 16 days: 2 G / (32 x 86400) km/s.
        EXPECT_DOUBLE_EQ(st.Velocity[0], 2.0 * 2.0 / (32.0 * 86400.0)) << cs.t;
    }
}

// With a_1 = 1 as the only coefficient the position is the normalised time itself, and the
// velocity is its constant rate. At 2451540.0, 3.5 days into the record, that is 2 x 3.5 / 32 - 1
// = -0.78125.
TEST_F(Interpolation, OneTermSeriesGivesTcAndItsRate) {
    TempDir tmp;
    Fixture f = Fixture::uniform(5, 1);
    auto &rec = f.add_record(2451536.5, 2451568.5);
    rec[f.ipt[3][0] - 1 + 1] = 1.0;  // Mars x: only a_1 = 1 km
    const std::string path = tmp.file("a1.bin");
    f.write(path);
    ASSERT_EQ(Initialize_Ephemeris(path.c_str()), 0);
    for (double t : {2451536.5, 2451540.0, 2451552.5, 2451567.25, 2451568.5}) {
        const double tc = 2.0 * (t - 2451536.5) / 32.0 - 1.0;
        stateType st{};
        Interpolate_State(t, 3, &st);
        EXPECT_DOUBLE_EQ(st.Position[0], tc) << t;
        EXPECT_DOUBLE_EQ(st.Velocity[0], 2.0 / (32.0 * 86400.0)) << t;
        // The other components have zero coefficients, so they must come out as exactly zero; a
        // value here would mean that components are mixed up.
        EXPECT_EQ(st.Position[1], 0.0);
        EXPECT_EQ(st.Velocity[2], 0.0);
        double p[3];
        Interpolate_Position(t, 3, p);
        EXPECT_DOUBLE_EQ(p[0], tc) << t;
    }
}

// The shortest series, N = 1, has no a_1 to read. An evaluator that always used the second
// coefficient would pick up the next component's a_0, which is why x, y and z differ by 10 and the
// granules by 1.
TEST_F(Interpolation, OneCoefficientSeriesIsConstant) {
    TempDir tmp;
    Fixture f = Fixture::uniform(1, 4);
    auto &rec = f.add_record(2451536.5, 2451568.5);
    const int c = f.ipt[5][0] - 1;  // Saturn: granules of 3 doubles (x, y, z)
    for (int j = 0; j < 4; ++j) {
        rec[c + 3 * j + 0] = 10.0 + j;
        rec[c + 3 * j + 1] = 20.0 + j;
        rec[c + 3 * j + 2] = 30.0 + j;
    }
    const std::string path = tmp.file("n1.bin");
    f.write(path);
    ASSERT_EQ(Initialize_Ephemeris(path.c_str()), 0);
    for (int j = 0; j < 4; ++j) {
        // Four granules split the record into 8-day pieces, and 3 days in is clear of their
        // boundaries. For j = 2 the date is 2451555.5 and the expected position is 12, 22, 32.
        const double t = 2451536.5 + 8.0 * j + 3.0;
        stateType st{};
        Interpolate_State(t, 5, &st);
        double p[3];
        Interpolate_Position(t, 5, p);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(st.Position[i], 10.0 * (i + 1) + j) << "granule " << j;
            EXPECT_EQ(st.Velocity[i], 0.0);
            EXPECT_EQ(p[i], 10.0 * (i + 1) + j) << "granule " << j << ": a_0 alone";
        }
    }
}

TEST_F(Interpolation, TargetsOutsideTheirRangePrintAndWriteNothing) {
    REQUIRE_BUNDLED();
    ASSERT_EQ(Initialize_Ephemeris(bundled_path().c_str()), 0);
    const double t = 2451545.0;
    const std::string state_msg = "\n This function does not compute nutations or librations.\n";
    // State and position accept items 0 to 10. The list takes the first values above that range
    // and negative ones, which must be refused before they can index the triples.
    for (int target : {11, 12, 13, -1, -1000}) {
        // The sevens mark the output: if they are still there after the call, nothing was written.
        stateType st{{7, 7, 7}, {7, 7, 7}};
        testing::internal::CaptureStdout();
        Interpolate_State(t, target, &st);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), state_msg) << target;
        EXPECT_EQ(st.Position[0], 7.0);
        EXPECT_EQ(st.Velocity[2], 7.0);
        double p[3] = {7, 7, 7};
        testing::internal::CaptureStdout();
        Interpolate_Position(t, target, p);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), state_msg) << target;
        EXPECT_EQ(p[0], 7.0);
    }
    // Only item 11 is accepted, so its two neighbours are tried along with a negative number.
    for (int target : {10, 12, -1}) {
        double p[3] = {7, 7, 7};
        testing::internal::CaptureStdout();
        Interpolate_Nutation(t, target, p);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n This function only computes nutations.\n");
        EXPECT_EQ(p[0], 7.0);
    }
    // Only item 12 is accepted here; 11 makes sure that a nutation request isn't answered by the
    // libration function.
    for (int target : {11, 13, 0}) {
        double p[3] = {7, 7, 7};
        testing::internal::CaptureStdout();
        Interpolate_Libration(t, target, p);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n This function only computes librations.\n");
        EXPECT_EQ(p[0], 7.0);
    }
}

// Depends on the fixture starting with no ephemeris loaded, so this test must not load one itself.
// Each call has to return without touching its output.
TEST_F(Interpolation, NothingIsWrittenBeforeAFileIsLoaded) {
    stateType st{{7, 7, 7}, {7, 7, 7}};
    Interpolate_State(2451545.0, 2, &st);
    EXPECT_EQ(st.Position[0], 7.0);
    double p[3] = {7, 7, 7};
    Interpolate_Libration(2451545.0, 12, p);
    EXPECT_EQ(p[0], 7.0);
    Read_Coefficients(0.0);  // no file: nothing happens
    // A begin date of 0 is how the reader shows that it holds no record.
    EXPECT_EQ(telva::ephem::held_record().t_beg, 0.0);
}

}  // namespace
