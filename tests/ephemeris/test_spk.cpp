// SPK kernels: a type 2 kernel re-packed from the bundled DE405 records (by the tests' own
// writer, in both byte orders; and a type 3 one with the velocity series) gives the DE
// reader's states, and damaged kernels give named statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "common/constants.hpp"
#include "context/context.hpp"
#include "ephem_test_support.hpp"
#include "ephemeris/daf.hpp"
#include "ephemeris/ephem_read.hpp"
#include "ephemeris/ephemeris.hpp"
#include "ephemeris/spk.hpp"
#include "spk_writer.hpp"
#include "telva_ephem.h"
#include "telva_r.h"

namespace {

using ephem_test::TempDir;

// Lets unique_ptr release a context through the library's own function, so a failed ASSERT that
// leaves a test early doesn't leak it.
struct CtxFree {
    void operator()(telva_context *c) const { telva_context_free(c); }
};
using Ctx = std::unique_ptr<telva_context, CtxFree>;

// Ends the process, naming the case, when a case takes longer than the limit (a loader that
// scans instead of refusing).
constexpr unsigned kCaseSeconds = 20;  // far above any case, also under valgrind
char g_case[256] = "";
extern "C" void on_spk_case_alarm(int) {
    constexpr char kHead[] = "\nkernel case did not finish in time: ";
    (void)!write(2, kHead, sizeof kHead - 1);
    (void)!write(2, g_case, strnlen(g_case, sizeof g_case));
    (void)!write(2, "\n", 1);
    _exit(3);
}
class Watchdog {
public:
    explicit Watchdog(const char *name) {
        std::snprintf(g_case, sizeof g_case, "%s", name);
        std::signal(SIGALRM, on_spk_case_alarm);
        alarm(kCaseSeconds);
    }
    ~Watchdog() { alarm(0); }
};

// Opens a context while holding back what the loader prints. A damaged file still gives a context,
// so callers ask for the load status separately and don't judge by the pointer.
Ctx open_quiet(const std::string &path) {
    testing::internal::CaptureStdout();
    Ctx c(telva_context_new(path.c_str()));
    testing::internal::GetCapturedStdout();
    return c;
}

// The bundled records and the two kernels written from them, once for the whole program.
struct Kernels {
    spk_test::De405 de;
    // The kernels live in this directory, so it has to last as long as the three paths are in use,
    // which is why it is a member here and not a local of the constructor.
    TempDir dir;
    std::string little, big, type3;
    Kernels() {
        de = spk_test::read_de405(ephem_test::bundled_path());
        // Without DE records no kernel is written and the paths stay empty; Spk::SetUp tests the
        // same count and skips before a test can use them.
        if (de.count == 0) return;
        const auto segs = spk_test::segments_from(de, 0, de.count);
        little = dir.file("de405-ltl.bsp");
        big = dir.file("de405-big.bsp");
        spk_test::save(little, spk_test::write_spk(segs, false));
        spk_test::save(big, spk_test::write_spk(segs, true));
        // Type 3 (position and velocity series), big-endian.
        std::vector<spk_test::Segment> segs3;
        // The type 3 segments are derived from the same type 2 ones, so all three kernels describe
        // the same motion.
        for (const auto &seg : segs) segs3.push_back(spk_test::as_type3(seg));
        type3 = dir.file("de405-type3.bsp");
        spk_test::save(type3, spk_test::write_spk(segs3, true));
    }
};

Kernels &kernels() {
    // Built on the first call and kept until the program ends, so the kernels are written once and
    // only if a test asks for them.
    static Kernels k;
    return k;
}

// Dates over the span: every 3.7 days (not a divisor of the record or granule lengths), plus
// the first and last dates and record boundaries.
std::vector<double> sample_dates(double first, double last) {
    std::vector<double> t;
    for (double d = first; d <= last; d += 3.7) t.push_back(d);
    // Every 97th record boundary, 3104 days apart. This loop starts again at the first date, so
    // the list isn't in order and the readers also have to jump back.
    for (double d = first; d <= last; d += 32.0 * 97) t.push_back(d);
    t.push_back(last);
    return t;
}

class Spk : public ephem_test::EphemerisTest {
protected:
    void SetUp() override {
        EphemerisTest::SetUp();
        // The order of the two conditions matters: kernels() reads the bundled file, so it must
        // not be called when that file is missing.
        if (!have_bundled() || kernels().de.count == 0) GTEST_SKIP() << "bundled ephemeris missing";
    }
};

// The largest difference in km of two triples.
double max_diff(const double *a, const double *b) {
    // Takes the largest single component, not the length of the difference vector, which can be up
    // to 1.73 times larger.
    double m = 0.0;
    for (int i = 0; i < 3; ++i) m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

TEST_F(Spk, KernelsOfBothByteOrdersGiveTheDeReadersStates) {
    Ctx de = open_quiet(ephem_test::bundled_path());
    ASSERT_TRUE(de);
    double de_first, de_last;
    ASSERT_EQ(telva_context_span(de.get(), &de_first, &de_last), 0);

    for (const std::string &path : {kernels().little, kernels().big, kernels().type3}) {
        Ctx k = open_quiet(path);
        ASSERT_TRUE(k);
        ASSERT_EQ(telva_context_ephemeris_status(k.get()), TELVA_EPH_LOAD_OK) << path;
        double first, last;
        ASSERT_EQ(telva_context_span(k.get(), &first, &last), 0);
        EXPECT_EQ(first, de_first) << path;
        EXPECT_EQ(last, de_last) << path;
        {
            // The kernel holds the segment type it was written with.
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            telva::ephem::DafFile daf;
            ASSERT_EQ(daf.open(fd), 0);
            for (const auto &sum : daf.summaries()) EXPECT_EQ(sum.type, path == kernels().type3 ? 3 : 2);
            ::close(fd);
        }
        const telva::ephem::DeFile *e = de->reader.file->de();
        ASSERT_NE(e, nullptr);
        const telva::ephem::SpkKernel *spk = k->reader.file->spk();
        ASSERT_NE(spk, nullptr);

        // Items about the barycentre in km and km/s: the DE item against the kernel's chain.
        const int naif[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10};
        double worst_pos = 0.0, worst_vel = 0.0, worst_moon = 0.0, worst_au = 0.0, raw_au = 0.0;
        int worst_item = -1;
        double worst_date = 0.0;
        for (double t : sample_dates(first, last)) {
            ASSERT_EQ(telva::ephem::require_record(e, de->reader.held, t), telva::ephem::Access::ok);
            for (int item = 0; item <= 10; ++item) {
                stateType s{};
                telva::ephem::state_from_held(*e, de->reader.held, t, item, s);
                double p[3], v[3];
                if (item == 9) {
                    // The geocentric Moon: the kernel's Moon less its Earth.
                    double pe[3], ve[3];
                    ASSERT_EQ(spk->barycentric_naif(k->reader.held, t, 301, p, v), telva::ephem::Access::ok);
                    ASSERT_EQ(spk->barycentric_naif(k->reader.held, t, 399, pe, ve), telva::ephem::Access::ok);
                    for (int i = 0; i < 3; ++i) p[i] -= pe[i];
                    worst_moon = std::max(worst_moon, max_diff(p, s.Position));
                    continue;
                }
                ASSERT_EQ(spk->barycentric_naif(k->reader.held, t, naif[item], p, v), telva::ephem::Access::ok)
                    << item << " " << t;
                const double dp = max_diff(p, s.Position);
                if (dp > worst_pos) {
                    worst_pos = dp;
                    worst_item = item;
                    worst_date = t;
                }
                worst_vel = std::max(worst_vel, max_diff(v, s.Velocity));
            }
            // The public path, every target and centre: AU and AU/day, compared in km.
            for (int targ = 0; targ <= 10; ++targ) {
                for (int cent : {10, 11}) {
                    double pd[3], vd[3], pk[3], vk[3];
                    ASSERT_EQ(jpleph_r(de.get(), t, targ, cent, pd, vd), 0);
                    ASSERT_EQ(jpleph_r(k.get(), t, targ, cent, pk, vk), 0) << targ << " " << cent << " " << t;
                    double m = 0.0;
                    for (int i = 0; i < 3; ++i) {
                        // Beyond 1 mm only by the rounding of the AU value itself.
                        const double ulp = std::nextafter(std::fabs(pd[i]), HUGE_VAL) - std::fabs(pd[i]);
                        m = std::max(m, (std::fabs(pk[i] - pd[i]) - ulp) * telva::kKmAu);
                        raw_au = std::max(raw_au, std::fabs(pk[i] - pd[i]) * telva::kKmAu);
                    }
                    worst_au = std::max(worst_au, m);
                }
            }
        }
        std::printf("[ measured ] %s: positions %.3g mm (item %d at %.1f), velocities %.5g mm/s, "
                    "geocentric Moon %.3g mm, jpleph %.3g mm (beyond one AU ulp %.3g mm)\n",
                    path.c_str(), worst_pos * 1e6, worst_item, worst_date, worst_vel * 1e6,
                    worst_moon * 1e6, raw_au * 1e6, worst_au * 1e6);
        EXPECT_LE(worst_pos, 1e-6) << "km; item " << worst_item << " at " << worst_date;
        EXPECT_LE(worst_vel, 1e-9) << "km/s";
        EXPECT_LE(worst_moon, 1e-6) << "km";
        EXPECT_LE(worst_au, 1e-6) << "km";
    }
}

// The default context detects the format as telva_context_new does (setEphemeris and the
// first request; Initialize_Ephemeris).
TEST_F(Spk, SetEphemerisAndInitializeTakeAKernel) {
    // Only names the file; the load, and with it the detection of the format, happens in the
    // solarsystem call that follows.
    setEphemeris(kernels().big.c_str());
    double pos[3], vel[3];
    ASSERT_EQ(solarsystem(2451545.0, 3, 0, pos, vel), 0);
    Ctx de = open_quiet(ephem_test::bundled_path());
    double pd[3], vd[3];
    ASSERT_EQ(solarsystem_r(de.get(), 2451545.0, 3, 0, pd, vd), 0);
    // The 1 mm limit expressed in AU, about 6.7e-15.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pos[i], pd[i], 1e-6 / telva::kKmAu);
    double first, last;
    ASSERT_EQ(telva_context_span(de.get(), &first, &last), 0);
    EXPECT_EQ(ss[0], first);  // the header copies: the span
    EXPECT_EQ(ss[1], last);
    // A kernel has no coefficient triples, so the copy must read 0 and not keep values of a DE
    // file.
    EXPECT_EQ(ipt[0][0], 0);

    // An explicit load replaces the big-endian kernel with the little-endian one, and the next
    // request has to be served from it.
    EXPECT_EQ(Initialize_Ephemeris(kernels().little.c_str()), TELVA_EPH_LOAD_OK);
    EXPECT_EQ(solarsystem(2451545.0, 3, 0, pos, vel), 0);
    // The DE record functions serve DE files only: nothing written for a kernel.
    stateType st{{7, 7, 7}, {7, 7, 7}};
    // The sevens show whether the call wrote anything; a kernel has no DE records for these
    // functions to evaluate.
    Interpolate_State(2451545.0, 3, &st);
    EXPECT_EQ(st.Position[0], 7.0);
    double nut[2] = {7, 7};
    Interpolate_Nutation(2451545.0, 11, nut);
    EXPECT_EQ(nut[0], 7.0);
    // Outside the span and at NaN: the statuses of a DE file.
    EXPECT_EQ(solarsystem(2400000.5, 3, 0, pos, vel), TELVA_EPH_OUT_OF_RANGE);
    EXPECT_EQ(solarsystem(std::nan(""), 3, 0, pos, vel), TELVA_EPH_OUT_OF_RANGE);
}

// Damage, one kind per row, to the little-endian kernel; each gives its named status (and a
// context without an ephemeris), or loads and refuses only the requests the damage reaches.
TEST_F(Spk, DamagedKernelsGiveNamedStatuses) {
    const auto &de = kernels().de;
    const auto segs = spk_test::segments_from(de, 0, 40);  // 40 records: 1960 to 1963
    const std::vector<char> good = spk_test::write_spk(segs, false);
    const std::size_t sum = 1024;  // the summary record
    auto put_int = [](std::vector<char> &b, std::size_t at, std::int32_t v) {
        std::memcpy(b.data() + at, &v, 4);
    };
    auto put_double = [](std::vector<char> &b, std::size_t at, double v) {
        std::memcpy(b.data() + at, &v, 8);
    };
    auto seg_int = [&](int seg, int field) { return sum + (3 + seg * 5) * 8 + 16 + field * 4; };
    auto seg_double = [&](int seg, int field) { return sum + (3 + seg * 5) * 8 + field * 8; };
    std::int32_t last0, begin0;
    std::memcpy(&begin0, good.data() + seg_int(0, 4), 4);
    std::memcpy(&last0, good.data() + seg_int(0, 5), 4);
    const std::size_t dir0 = static_cast<std::size_t>(last0 - 4) * 8;  // segment 0's directory
    const std::size_t rec0 = static_cast<std::size_t>(begin0 - 1) * 8;  // its first record
    const double nan = std::nan("");

    struct Case {
        const char *what;
        std::function<void(std::vector<char> &)> damage;
        int status;  // the loader's status
        int mercury;  // jpleph's status for Mercury in its first record (1959-12-10) when it loads
        int earth;    // ... for the Earth
        long long grow_to = 0;  // when not 0: the file is then made this long (sparse)
    };
    // The first record of segment seg (0 Mercury, 2 the Earth-Moon barycentre, 11 the Earth).
    auto record_of = [&](int seg) {
        std::int32_t begin;
        std::memcpy(&begin, good.data() + seg_int(seg, 4), 4);
        return static_cast<std::size_t>(begin - 1) * 8;
    };
    const int n0 = segs[0].n;  // Mercury's coefficients per component
    const Case cases[] = {
        {"intact", [](std::vector<char> &) {}, 0, 0, 0},
        {"cut inside the file record", [](std::vector<char> &b) { b.resize(700); }, TELVA_EPH_LOAD_DAF_SHORT, 2, 2},
        {"cut inside the summary record", [](std::vector<char> &b) { b.resize(1500); }, TELVA_EPH_LOAD_DAF_SHORT, 2, 2},
        {"cut inside the data", [](std::vector<char> &b) { b.resize(b.size() - 100); }, TELVA_EPH_LOAD_DAF_BAD_ADDRESS, 2, 2},
        {"format word of the other order", [](std::vector<char> &b) { std::memcpy(b.data() + 88, "BIG-IEEE", 8); }, TELVA_EPH_LOAD_DAF_BYTE_ORDER, 2, 2},
        {"no format word", [](std::vector<char> &b) { std::memcpy(b.data() + 88, "VAX-GFLT", 8); }, TELVA_EPH_LOAD_DAF_BYTE_ORDER, 2, 2},
        {"ND 3", [&](std::vector<char> &b) { put_int(b, 8, 3); }, TELVA_EPH_LOAD_DAF_BAD_COUNTS, 2, 2},
        {"NI 60000", [&](std::vector<char> &b) { put_int(b, 12, 60000); }, TELVA_EPH_LOAD_DAF_BAD_COUNTS, 2, 2},
        {"first summary record 1", [&](std::vector<char> &b) { put_int(b, 76, 1); }, TELVA_EPH_LOAD_DAF_BAD_COUNTS, 2, 2},
        {"first summary record past the end", [&](std::vector<char> &b) { put_int(b, 76, 1 << 30); }, TELVA_EPH_LOAD_DAF_SHORT, 2, 2},
        {"no summary record", [&](std::vector<char> &b) { put_int(b, 76, 0); }, TELVA_EPH_LOAD_SPK_NO_BODIES, 2, 2},
        {"summary count 26", [&](std::vector<char> &b) { put_double(b, sum + 16, 26.0); }, TELVA_EPH_LOAD_DAF_BAD_COUNTS, 2, 2},
        {"summary count -1", [&](std::vector<char> &b) { put_double(b, sum + 16, -1.0); }, TELVA_EPH_LOAD_DAF_BAD_COUNTS, 2, 2},
        {"summary count 2.5", [&](std::vector<char> &b) { put_double(b, sum + 16, 2.5); }, TELVA_EPH_LOAD_DAF_BAD_COUNTS, 2, 2},
        {"summary count NaN", [&](std::vector<char> &b) { put_double(b, sum + 16, nan); }, TELVA_EPH_LOAD_DAF_BAD_COUNTS, 2, 2},
        {"summary chain loops", [&](std::vector<char> &b) { put_double(b, sum, 2.0); }, TELVA_EPH_LOAD_DAF_BAD_COUNTS, 2, 2},
        {"next summary record past the end", [&](std::vector<char> &b) { put_double(b, sum, 1e12); }, TELVA_EPH_LOAD_DAF_BAD_COUNTS, 2, 2},
        {"segment begins at 0", [&](std::vector<char> &b) { put_int(b, seg_int(0, 4), 0); }, TELVA_EPH_LOAD_DAF_BAD_ADDRESS, 2, 2},
        {"segment ends past the file", [&](std::vector<char> &b) { put_int(b, seg_int(0, 5), 0x7fffffff); }, TELVA_EPH_LOAD_DAF_BAD_ADDRESS, 2, 2},
        {"segment begins after its end", [&](std::vector<char> &b) { put_int(b, seg_int(0, 4), last0 + 1); }, TELVA_EPH_LOAD_DAF_BAD_ADDRESS, 2, 2},
        {"segment start NaN", [&](std::vector<char> &b) { put_double(b, seg_double(0, 0), nan); }, TELVA_EPH_LOAD_SPK_BAD_SEGMENT, 2, 2},
        {"record size 0", [&](std::vector<char> &b) { put_double(b, dir0 + 16, 0.0); }, TELVA_EPH_LOAD_SPK_BAD_SEGMENT, 2, 2},
        {"record size not 2 + 3n", [&](std::vector<char> &b) { put_double(b, dir0 + 16, 43.0); }, TELVA_EPH_LOAD_SPK_BAD_SEGMENT, 2, 2},
        {"record count huge", [&](std::vector<char> &b) { put_double(b, dir0 + 24, 1e300); }, TELVA_EPH_LOAD_SPK_BAD_SEGMENT, 2, 2},
        {"record count one less", [&](std::vector<char> &b) { double n; std::memcpy(&n, b.data() + dir0 + 24, 8); put_double(b, dir0 + 24, n - 1); }, TELVA_EPH_LOAD_SPK_BAD_SEGMENT, 2, 2},
        {"interval 0", [&](std::vector<char> &b) { put_double(b, dir0 + 8, 0.0); }, TELVA_EPH_LOAD_SPK_BAD_SEGMENT, 2, 2},
        {"interval NaN", [&](std::vector<char> &b) { put_double(b, dir0 + 8, nan); }, TELVA_EPH_LOAD_SPK_BAD_SEGMENT, 2, 2},
        {"10001 summaries", [&](std::vector<char> &b) {
             // 400 more summary records of 25 copies of summary 0 each, chained after record 2.
             const std::size_t records = (b.size() + 1023) / 1024;
             const std::size_t first_new = records + 1;
             b.resize(records * 1024, 0);
             put_double(b, sum, static_cast<double>(first_new));
             for (std::size_t r = 0; r < 400; ++r) {
                 const std::size_t at = b.size();
                 b.resize(at + 1024, 0);
                 put_double(b, at, r + 1 < 400 ? static_cast<double>(first_new + r + 1) : 0.0);
                 put_double(b, at + 16, 25.0);
                 for (std::size_t i = 0; i < 25; ++i) std::memcpy(b.data() + at + (3 + i * 5) * 8, good.data() + sum + 24, 40);
             }
         }, TELVA_EPH_LOAD_DAF_BAD_COUNTS, 2, 2},
        {"every segment of another type", [&](std::vector<char> &b) { for (int s = 0; s < 12; ++s) put_int(b, seg_int(s, 3), 21); }, TELVA_EPH_LOAD_SPK_NO_BODIES, 2, 2},
        // Loads: only the requests the damage reaches fail.
        {"the Earth of another type", [&](std::vector<char> &b) { put_int(b, seg_int(11, 3), 21); }, 0, 0, TELVA_EPH_READ_FAILED},
        {"Earth-Moon barycentre about itself", [&](std::vector<char> &b) { put_int(b, seg_int(2, 1), 3); }, 0, 0, TELVA_EPH_READ_FAILED},
        {"a coefficient NaN", [&](std::vector<char> &b) { put_double(b, rec0 + 16, nan); }, 0, TELVA_EPH_READ_FAILED, 0},
        {"a radius 0", [&](std::vector<char> &b) { put_double(b, rec0 + 8, 0.0); }, 0, TELVA_EPH_READ_FAILED, 0},
        {"a record's midpoint moved away", [&](std::vector<char> &b) { put_double(b, rec0, 0.0); }, 0, TELVA_EPH_READ_FAILED, 0},
        // Finite coefficients whose state overflows, as the DE file's hostile rows: refused.
        {"a coefficient 1e308", [&](std::vector<char> &b) { put_double(b, rec0 + 24, 1e308); }, 0,
         TELVA_EPH_READ_FAILED, 0},
        {"a coefficient -1e308", [&](std::vector<char> &b) { put_double(b, rec0 + 24, -1e308); }, 0,
         TELVA_EPH_READ_FAILED, 0},
        {"every coefficient of a record 1e308", [&](std::vector<char> &b) {
             for (int i = 0; i < 3 * n0; ++i) put_double(b, rec0 + 16 + 8 * i, 1e308);
         }, 0, TELVA_EPH_READ_FAILED, 0},
        {"the Earth's two links 1e308 each", [&](std::vector<char> &b) {
             put_double(b, record_of(2) + 16, 1e308);
             put_double(b, record_of(11) + 16, 1e308);
         }, 0, 0, TELVA_EPH_READ_FAILED},
        // A summary record that names itself as the next one, in a sparse file of 64 GiB:
        // refused at the first record revisited, not after reading the whole file.  (An empty
        // one adds no summaries, so only the revisit can stop the chain.)
        {"summary record points to itself, 64 GiB sparse", [&](std::vector<char> &b) { put_double(b, sum, 2.0); },
         TELVA_EPH_LOAD_DAF_BAD_COUNTS, 2, 2, 64LL << 30},
        {"an empty summary record points to itself, 64 GiB sparse", [&](std::vector<char> &b) {
             const std::size_t at = (b.size() + 1023) / 1024 * 1024;
             b.resize(at + 1024, 0);
             const double self = static_cast<double>(at / 1024 + 1);
             put_double(b, sum, self);
             put_double(b, at, self);  // its count (at + 16) stays 0
         }, TELVA_EPH_LOAD_DAF_BAD_COUNTS, 2, 2, 64LL << 30},
        {"two summary records point to each other", [&](std::vector<char> &b) {
             const std::size_t at = (b.size() + 1023) / 1024 * 1024;
             b.resize(at + 1024, 0);
             put_double(b, sum, static_cast<double>(at / 1024 + 1));
             put_double(b, at, 2.0);
         }, TELVA_EPH_LOAD_DAF_BAD_COUNTS, 2, 2},
    };
    TempDir tmp;
    for (const Case &c : cases) {
        std::vector<char> bytes = good;
        c.damage(bytes);
        const std::string path = tmp.file("damaged.bsp");
        spk_test::save(path, bytes);
        if (c.grow_to != 0) {
            ASSERT_EQ(::truncate(path.c_str(), c.grow_to), 0) << c.what;
        }
        Watchdog dog(c.what);
        Ctx k = open_quiet(path);
        ASSERT_TRUE(k) << c.what;
        EXPECT_EQ(telva_context_ephemeris_status(k.get()), c.status) << c.what;
        double pos[3] = {7, 7, 7}, vel[3] = {7, 7, 7};
        EXPECT_EQ(jpleph_r(k.get(), 2436915.0, 0, 11, pos, vel), c.mercury) << c.what;
        if (c.mercury != 0) {
            EXPECT_EQ(pos[0], 7.0) << c.what << ": nothing written on failure";
        }
        EXPECT_EQ(jpleph_r(k.get(), 2436915.0, 2, 11, pos, vel), c.earth) << c.what;
        // The default context's loader reports the same status.
        testing::internal::CaptureStdout();
        const int status = Initialize_Ephemeris(path.c_str());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status) << c.what;
    }
}

// Type 2 series of up to the longest record accepted (302 doubles: 100 coefficients per
// component) and type 3 ones of up to 50: the same data padded with zero coefficients gives
// the same states, bit for bit, as the data with its own number of terms.
TEST_F(Spk, SeriesOfUpToTheLongestRecordGiveTheStatesOfFewerTerms) {
    const auto &de = kernels().de;
    const auto segs = spk_test::segments_from(de, 0, 6);
    TempDir tmp;
    const std::string plain = tmp.file("plain.bsp");
    spk_test::save(plain, spk_test::write_spk(segs, false));
    Ctx ref = open_quiet(plain);
    ASSERT_TRUE(ref);
    double first, last;
    ASSERT_EQ(telva_context_span(ref.get(), &first, &last), 0);

    struct Case {
        int terms;
        int type;
    };
    const Case cases[] = {{50, 2}, {51, 2}, {60, 2}, {99, 2}, {100, 2}, {49, 3}, {50, 3}};
    for (const Case &c : cases) {
        std::vector<spk_test::Segment> padded;
        for (const auto &seg : segs) {
            const auto p = spk_test::with_terms(seg, c.terms);
            padded.push_back(c.type == 3 ? spk_test::as_type3(p) : p);
        }
        ASSERT_LE(padded[0].rsize(), 302) << c.terms;
        const std::string path = tmp.file("padded.bsp");
        spk_test::save(path, spk_test::write_spk(padded, false));
        Ctx k = open_quiet(path);
        ASSERT_TRUE(k);
        ASSERT_EQ(telva_context_ephemeris_status(k.get()), TELVA_EPH_LOAD_OK) << c.terms << " terms";
        Ctx ref3;
        if (c.type == 3) {
            // Type 3 against type 3 of its own number of terms (its velocity series differ
            // from the derivative in the last bits).
            std::vector<spk_test::Segment> own;
            for (const auto &seg : segs) own.push_back(spk_test::as_type3(seg));
            const std::string p3 = tmp.file("own3.bsp");
            spk_test::save(p3, spk_test::write_spk(own, false));
            ref3 = open_quiet(p3);
            ASSERT_TRUE(ref3);
        }
        telva_context *r = c.type == 3 ? ref3.get() : ref.get();
        int compared = 0;
        for (double t = first; t <= last; t += 1.37) {
            for (int targ = 0; targ <= 10; ++targ) {
                double pr[3], vr[3], pk[3], vk[3];
                ASSERT_EQ(jpleph_r(r, t, targ, 11, pr, vr), 0);
                ASSERT_EQ(jpleph_r(k.get(), t, targ, 11, pk, vk), 0) << c.terms << " terms, " << targ << " at " << t;
                for (int i = 0; i < 3; ++i) {
                    ASSERT_EQ(pk[i], pr[i]) << c.terms << " terms, type " << c.type << ", " << targ << " at " << t;
                    ASSERT_EQ(vk[i], vr[i]) << c.terms << " terms, type " << c.type << ", " << targ << " at " << t;
                }
                ++compared;
            }
        }
        EXPECT_GT(compared, 1000) << c.terms;
    }
}

}  // namespace

// Positions alone (the integrator's forces need no velocities of the perturbers): every
// source (the DE file; kernels of types 2 and 3) gives, for any set of the bodies whose
// velocities are asked, the positions of the full states bit for bit, those velocities bit
// for bit, and a velocity of 0 for the others; the Earth and the Moon, which a DE file makes
// from the same two series, alike whichever of them asks for its velocity.
TEST_F(Spk, PositionsAloneAreThoseOfTheFullStates) {
    Ctx de = open_quiet(ephem_test::bundled_path());
    Ctx little = open_quiet(kernels().little);
    Ctx type3 = open_quiet(kernels().type3);
    ASSERT_TRUE(de && little && type3);
    const int bodies[11] = {0, 1, 2, 9, 3, 4, 5, 6, 7, 8, 10};
    const unsigned masks[] = {0u, 1u << 10, 1u << 2, 1u << 3, 0x2AAu, ~0u};
    for (telva_context *c : {de.get(), little.get(), type3.get()}) {
        const auto &file = c->reader.file;
        ASSERT_TRUE(file);
        int compared = 0;
        for (double t : sample_dates(file->first_date(), file->last_date())) {
            telva::ephem::HeldRecord h;
            stateType full[11];
            ASSERT_EQ(file->states(h, t, 0.0, bodies, 11, full), telva::ephem::Access::ok) << t;
            for (unsigned mask : masks) {
                stateType part[11];
                ASSERT_EQ(file->states(h, t, 0.0, bodies, 11, part, mask), telva::ephem::Access::ok) << t;
                for (int i = 0; i < 11; ++i) {
                    EXPECT_EQ(std::memcmp(part[i].Position, full[i].Position, sizeof full[i].Position), 0)
                        << "body " << bodies[i] << " at " << t << ", mask " << mask;
                    const double zero[3] = {0.0, 0.0, 0.0};
                    const double *want = (mask >> i) & 1u ? full[i].Velocity : zero;
                    EXPECT_EQ(std::memcmp(part[i].Velocity, want, sizeof zero), 0)
                        << "body " << bodies[i] << " at " << t << ", mask " << mask;
                }
                ++compared;
            }
            // One body alone: the bits it has among the others.
            stateType sun;
            ASSERT_EQ(file->states(h, t, 0.0, &bodies[10], 1, &sun, 1u), telva::ephem::Access::ok);
            EXPECT_EQ(std::memcmp(&sun, &full[10], sizeof sun), 0) << t;
        }
        EXPECT_GT(compared, 10000);
    }
}
