// The orbit model against the verification set of its report: every element set of
// SGP4-VER.TLE propagated to every time of tcppver.out, each state within 2e-7 km and km/s,
// and the sets that fail failing at the first time the report's output no longer lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "satellite/geometry.hpp"
#include "satellite/satellite.hpp"
#include "satellite/sgp4.hpp"
#include "satellite/tle.hpp"

using namespace telva::satellite;

namespace {

struct VerificationSet {
    std::string line1, line2;
    double start = 0, stop = 0, step = 0;
};

struct ExpectedState {
    double t;
    double r[3], v[3];
    std::vector<std::string> elements;  // a, e, i, node, argp, nu, M as printed, where given
};

struct ExpectedBlock {
    long number;
    std::vector<ExpectedState> states;
};

std::string verification_dir() {
#ifdef TELVAC_SGP4_VERIFICATION_DIR
    return TELVAC_SGP4_VERIFICATION_DIR;
#else
    return "";
#endif
}

std::vector<VerificationSet> read_sets(const std::string &path) {
    std::ifstream in(path);
    std::vector<VerificationSet> sets;
    std::string line;
    std::string pending;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '1') {
            pending = line;
        } else if (line[0] == '2' && !pending.empty()) {
            VerificationSet s;
            s.line1 = pending;
            s.line2 = line.substr(0, 69);
            std::istringstream rest(line.substr(69));
            rest >> s.start >> s.stop >> s.step;
            sets.push_back(s);
            pending.clear();
        }
    }
    return sets;
}

std::vector<ExpectedBlock> read_expected(const std::string &path) {
    std::ifstream in(path);
    std::vector<ExpectedBlock> blocks;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("xx") != std::string::npos) {
            blocks.push_back({std::stol(line), {}});
            continue;
        }
        std::istringstream fields(line);
        ExpectedState s{};
        if (fields >> s.t >> s.r[0] >> s.r[1] >> s.r[2] >> s.v[0] >> s.v[1] >> s.v[2]) {
            std::string word;
            for (int k = 0; k < 7 && fields >> word; ++k) s.elements.push_back(word);
            if (s.elements.size() != 7) s.elements.clear();
            blocks.back().states.push_back(s);
        }
    }
    return blocks;
}

} // namespace

TEST(Sgp4Verification, EveryStateOfTheReportWithin2e7) {
    const std::string dir = verification_dir();
    if (dir.empty() || !std::ifstream(dir + "/SGP4-VER.TLE")) GTEST_SKIP() << "no verification set";
    const auto sets = read_sets(dir + "/SGP4-VER.TLE");
    const auto blocks = read_expected(dir + "/tcppver.out");
    ASSERT_EQ(sets.size(), 33u);
    ASSERT_EQ(blocks.size(), sets.size());

    size_t compared = 0, elements_compared = 0;
    double worst_r = 0.0, worst_v = 0.0;
    std::map<long, int> failures;  // catalogue number -> status of its first failure
    for (size_t k = 0; k < sets.size(); ++k) {
        ElementSet tle;
        ASSERT_EQ(parse_tle(sets[k].line1, sets[k].line2, false, tle), kTleOk) << sets[k].line1;
        ASSERT_EQ(tle.catalog_number, blocks[k].number);
        Sgp4 model;
        const int init = model.initialise(mean_elements(tle), Gravity::wgs72, OpsMode::improved);
        if (init != kSgp4Ok && init != kSgp4Decayed) {
            // The report's driver prints no state of its own for a set that fails at once.
            failures[tle.catalog_number] = init;
            continue;
        }
        double last = 0.0;
        for (const auto &e : blocks[k].states) {
            State s;
            const int st = model.propagate(e.t, s);
            EXPECT_TRUE(st == kSgp4Ok || st == kSgp4Decayed) << tle.catalog_number << " t=" << e.t << " status " << st;
            for (int i = 0; i < 3; ++i) {
                const double dr = std::fabs(s.r[i] - e.r[i]);
                const double dv = std::fabs(s.v[i] - e.v[i]);
                worst_r = std::max(worst_r, dr);
                worst_v = std::max(worst_v, dv);
                EXPECT_LE(dr, 2e-7) << tle.catalog_number << " t=" << e.t << " r[" << i << "]";
                EXPECT_LE(dv, 2e-7) << tle.catalog_number << " t=" << e.t << " v[" << i << "]";
            }
            ++compared;
            last = e.t;
            if (!e.elements.empty()) {
                // The osculating elements as the report prints them, digit for digit.
                const Osculating o = osculating_elements(s, model.gravity_mu());
                const double d = 180.0 / M_PI;
                char text[200];
                std::snprintf(text, sizeof text, "%14.6f %8.6f %10.5f %10.5f %10.5f %10.5f %10.5f", o.a,
                              o.eccentricity, o.inclination * d, o.node * d, o.argument_of_perigee * d,
                              o.true_anomaly * d, o.mean_anomaly * d);
                std::istringstream words(text);
                std::vector<std::string> mine;
                for (std::string w; words >> w;) mine.push_back(w);
                EXPECT_EQ(mine, e.elements) << tle.catalog_number << " t=" << e.t;
                ++elements_compared;
            }
        }
        // Where the listing stops short of the set's end, the next time fails.
        const double next = last == 0.0 && sets[k].start > 0.0 ? sets[k].start : last + sets[k].step;
        if (last + 1e-9 < sets[k].stop && next <= sets[k].stop + 1e-9) {
            State s;
            const int st = model.propagate(next, s);
            EXPECT_NE(st, kSgp4Ok) << tle.catalog_number << " should fail at t=" << next;
            failures[tle.catalog_number] = st;
        }
    }
    EXPECT_GE(compared, 600u);
    // The sets that fail, each with the algorithm's own code: two decays below the surface
    // (6), mean eccentricities driven out of range by drag (1), a semi-latus rectum gone
    // negative (4), a perturbed eccentricity out of range at the epoch (3), and the long
    // resonance integration of 20413 ending in decay.
    const std::map<long, int> expected = {{20413, kSgp4Decayed}, {22312, kSgp4MeanEccentricity},
                                          {28350, kSgp4MeanEccentricity}, {28872, kSgp4Decayed},
                                          {29141, kSgp4Decayed}, {33333, kSgp4SemiLatusRectum},
                                          {33334, kSgp4PerturbedEccentricity}};
    EXPECT_EQ(failures, expected);
    EXPECT_GE(elements_compared, 600u);
    std::printf("compared %zu states (%zu with their elements); largest differences %.3g km, %.3g km/s\n", compared, elements_compared, worst_r, worst_v);
}

// The format's fields, each decoded from its columns.
TEST(TleFormat, FieldsAndTheirForms) {
    ElementSet t;
    ASSERT_EQ(parse_tle("1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753",
                        "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667", true, t),
              kTleOk);
    EXPECT_EQ(t.catalog_number, 5);
    EXPECT_EQ(t.designator, "58002B");
    EXPECT_EQ(t.epoch_year, 2000);
    EXPECT_DOUBLE_EQ(t.epoch_day, 179.78495062);
    EXPECT_DOUBLE_EQ(t.epoch_jd, 2451722.5);  // 2000-06-27 0h
    EXPECT_NEAR(t.epoch_fraction, 0.78495062, 1e-12);
    EXPECT_DOUBLE_EQ(t.ndot, 0.00000023);
    EXPECT_DOUBLE_EQ(t.bstar, 0.28098e-4);
    EXPECT_DOUBLE_EQ(t.eccentricity, 0.1859667);
    EXPECT_DOUBLE_EQ(t.mean_motion, 10.82419157);
    EXPECT_EQ(t.revolution, 41366);
}

TEST(TleFormat, RefusedWithAReason) {
    const std::string l1 = "1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753";
    const std::string l2 = "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667";
    struct Case {
        std::string a, b;
        bool check;
        int status;
        const char *what;
    };
    std::string bad_sum = l1;
    bad_sum[68] = '4';
    std::string bad_ecc = l2;
    bad_ecc[28] = 'x';
    std::string other = l2;
    other[6] = '6';
    std::string retro = l2;
    retro.replace(8, 8, "194.2682");
    const Case cases[] = {
        {l1, l2, true, kTleOk, "as published"},
        {bad_sum, l2, true, kTleChecksum, "checksum digit off by one"},
        {bad_sum, l2, false, kTleOk, "checksum not asked for"},
        {l1.substr(0, 40), l2, true, kTleLineLength, "line 1 cut short"},
        {l2, l1, true, kTleLineNumber, "lines swapped"},
        {l1, bad_ecc, false, kTleField, "a letter in the eccentricity"},
        {l1, other, false, kTleCatalogNumbers, "line 2 of another satellite"},
        {l1, retro, false, kTleRange, "inclination beyond 180 degrees"},
    };
    for (const auto &c : cases) {
        ElementSet t;
        EXPECT_EQ(parse_tle(c.a, c.b, c.check, t), c.status) << c.what;
    }
}

TEST(TleFormat, AlphaFiveCatalogueNumbers) {
    // A0000 is 100000; the letters skip I and O; Z9999 is 339999.
    const struct {
        const char *digits;
        long number;
    } cases[] = {{"A0000", 100000}, {"H9999", 179999}, {"J0000", 180000}, {"P0001", 230001}, {"Z9999", 339999}};
    for (const auto &c : cases) {
        std::string l1 = "1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  475";
        std::string l2 = "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.8241915741366";
        l1.replace(2, 5, c.digits);
        l2.replace(2, 5, c.digits);
        ElementSet t;
        ASSERT_EQ(parse_tle(l1, l2, false, t), kTleOk) << c.digits;
        EXPECT_EQ(t.catalog_number, c.number) << c.digits;
    }
}

// A deep-space model is a pure function of the time: the same state whatever was asked before.
TEST(Sgp4Model, ResonantOrbitIndependentOfEarlierCalls) {
    ElementSet t;
    ASSERT_EQ(parse_tle("1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
                        "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656", false, t),
              kTleOk);
    Sgp4 model;
    ASSERT_EQ(model.initialise(mean_elements(t), Gravity::wgs72, OpsMode::improved), kSgp4Ok);
    ASSERT_TRUE(model.deep_space());
    State fresh, after;
    ASSERT_EQ(model.propagate(2880.0, fresh), kSgp4Ok);
    State other;
    model.propagate(-5000.0, other);
    model.propagate(100000.0, other);
    ASSERT_EQ(model.propagate(2880.0, after), kSgp4Ok);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fresh.r[i], after.r[i]);
        EXPECT_EQ(fresh.v[i], after.v[i]);
    }
}

// Many satellites at many instants on threads: the same bits as one at a time.
TEST(Sgp4Model, ManyAtOnceAsOneAtATime) {
    const char *sets[][2] = {
        {"1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753",
         "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667"},
        {"1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
         "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"},
        {"1 28872U 05037B   05333.02012661  .25992681  00000-0  24476-3 0  1534",
         "2 28872  96.4736 157.9986 0151000 244.0492 110.6523 16.46015938 10708"},
    };
    std::vector<Satellite> sats;
    for (int copy = 0; copy < 10; ++copy)
        for (const auto &s : sets) {
            ElementSet e;
            ASSERT_EQ(parse_tle(s[0], s[1], false, e), kTleOk);
            e.mean_anomaly = std::fmod(e.mean_anomaly + 37.0 * copy, 360.0);
            sats.emplace_back(e);
        }
    std::vector<const Satellite *> ptrs;
    for (const auto &s : sats) ptrs.push_back(&s);
    std::vector<Instant> instants;
    for (int k = 0; k < 200; ++k) {
        Instant t;
        t.utc_high = 2453700.5;
        t.utc_low = k * 0.01;  // 2005-11-30 onwards, past the decay of 28872
        t.ut1_high = t.utc_high;
        t.ut1_low = t.utc_low + 0.3 / 86400.0;
        t.xp = 0.1;
        t.yp = 0.3;
        instants.push_back(t);
    }
    for (bool fixed : {false, true}) {
        for (int threads : {1, 4, 0}) {
            std::vector<State> states;
            std::vector<int> statuses;
            states_of_many(ptrs, instants, fixed, threads, states, statuses);
            int failed = 0;
            for (size_t i = 0; i < ptrs.size(); ++i)
                for (size_t j = 0; j < instants.size(); ++j) {
                    State one;
                    const int st = ptrs[i]->teme(instants[j].utc_high, instants[j].utc_low, one);
                    const size_t k = i * instants.size() + j;
                    ASSERT_EQ(statuses[k], st);
                    if (st != kSgp4Ok && st != kSgp4Decayed) {
                        ++failed;
                        continue;
                    }
                    if (fixed) one = teme_to_itrs(one, instants[j].ut1_high, instants[j].ut1_low, 0.1, 0.3);
                    ASSERT_EQ(std::memcmp(&one, &states[k], sizeof one), 0) << i << " " << j << " threads " << threads;
                }
            EXPECT_GT(failed, 0);  // the decayed set's failures come back as its statuses
        }
    }
}

// A resonance integration resumed from the instant before gives the bits of one from the
// epoch, whichever way the instants run: away from the epoch, back toward it, across it,
// within one step, by many steps.  A 12-hour (Molniya) and a 24-hour (geostationary) orbit.
TEST(Sgp4Model, ResumedResonanceAsFromTheEpoch) {
    const char *sets[][2] = {
        {"1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
         "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"},
        {"1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
         "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119"},
    };
    const double minutes[] = {0.0, 100.0, 719.0, 720.0, 721.0, 30000.0, 30000.5, 29000.0, 45000.0, 1440.0,
                              -1.0, -720.0, -5000.0, -4000.0, -9000.0, 3.0, -3.0, 200000.0, 200720.0};
    for (const auto &s : sets) {
        ElementSet e;
        ASSERT_EQ(parse_tle(s[0], s[1], false, e), kTleOk);
        const Satellite sat(e);
        ASSERT_TRUE(sat.model().deep_space());
        Resonance resume;
        for (double t : minutes) {
            State fresh, resumed;
            const int a = sat.model().propagate(t, fresh);
            const int b = sat.model().propagate(t, resumed, &resume);
            ASSERT_EQ(a, b) << t;
            ASSERT_EQ(std::memcmp(&fresh, &resumed, sizeof fresh), 0) << s[0] << " at " << t;
        }
        EXPECT_TRUE(resume.kept);
    }
}
