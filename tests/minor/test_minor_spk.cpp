// Minor bodies written as SPK kernels (telva_minor_write_spk): the kernel read back through
// the library's own SPK reader gives the bodies' integrated orbits, about the Sun and about
// the barycentre, and the calls that cannot write a kernel say why and leave no file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "context/context.hpp"
#include "ephemeris/ephem_test_support.hpp"
#include "ephemeris/ephemeris.hpp"
#include "ephemeris/shared_file.hpp"
#include "ephemeris/spk.hpp"
#include "telva_minor.h"

namespace {

// Lets a unique_ptr give a body back to the library that made it. unique_ptr skips the deleter for
// a null pointer, so a creation call that failed and returned null leaves nothing to free.
struct BodyDeleter {
    void operator()(telva_minor_body *b) const { telva_minor_free(b); }
};
using BodyPtr = std::unique_ptr<telva_minor_body, BodyDeleter>;

constexpr double kAuKm = 149597870.691;  // the AU of the bundled DE405 file

// Looks a body up by its exact name in the bundled JSON list. The elements are copied out by
// value, so they stay usable after the file's own array is freed.
telva_minor_elements bundled(const char *name) {
    const std::string path = std::string(TELVAC_SOURCE_DIR) + "/data/minor_bodies.json";
    telva_minor_file f;
    EXPECT_EQ(telva_minor_read_file(path.c_str(), TELVA_MINOR_FORMAT_AUTO, &f), 0);
    telva_minor_elements out{};
    for (size_t i = 0; i < f.n; ++i)
        if (std::strcmp(f.elements[i].name, name) == 0) out = f.elements[i];
    telva_minor_file_free(&f);
    // With no matching name the zeroed elements remain and q is 0, so a misspelt or dropped entry
    // is reported here under its name.
    EXPECT_GT(out.q, 0.0) << name;
    return out;
}

// A body of no number on the two-body orbit (a kernel needs no ephemeris file for it).
telva_minor_elements unnumbered() {
    telva_minor_elements el{};
    std::snprintf(el.name, sizeof el.name, "2024 AB12");
    el.epoch_tdb = 2460000.5;
    el.q = 1.1;
    el.e = 0.4;
    el.i = 7.0;
    el.node = 30.0;
    el.peri = 60.0;
    // Perihelion comes 100 days after the epoch, inside the spans of the kernels written from this
    // body, so they cover the fastest part of its orbit.
    el.tp = 2460100.5;
    el.H = el.G = el.M1 = el.K1 = NAN;
    return el;
}

// Holds an open descriptor together with the reader built on it. The unique_ptr member rules out
// copying and the declared destructor suppresses moving, so the descriptor has one owner and is
// closed once.
struct Kernel {
    int fd = -1;
    std::unique_ptr<const telva::ephem::SpkKernel> k;
    int status = 0;
    explicit Kernel(const std::string &path) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // If the file can't be opened, k stays null and status stays 0; if the reader refuses the
        // file, k is null and status is what it reported. Callers therefore test k before using
        // it.
        if (fd >= 0) k = telva::ephem::SpkKernel::open(fd, status, false);
    }
    ~Kernel() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// Writes the same three bodies into two kernels, one per centre, then compares both with
// telva_minor_state on a grid of dates. The bodies cover a numbered one, a comet and an unnumbered
// one, with perturbed and two-body orbits.
TEST(MinorSpk, TheLibraryReaderGivesTheIntegratedOrbitsBackWithinAMetre) {
    ephem_test::TempDir dir;
    const telva_minor_elements ceres = bundled("Ceres"), encke = bundled("2P/Encke");
    int st = 0;
    BodyPtr a(telva_minor_from_elements(&ceres, TELVA_MINOR_PERTURBED, nullptr, &st));
    BodyPtr b(telva_minor_from_elements(&encke, TELVA_MINOR_PERTURBED, nullptr, &st));
    const telva_minor_elements other = unnumbered();
    BodyPtr c(telva_minor_from_elements(&other, TELVA_MINOR_TWO_BODY, nullptr, &st));
    ASSERT_TRUE(a && b && c);
    // Raw pointers only: the BodyPtr objects above keep ownership and have to outlive the list.
    telva_minor_body *list[] = {a.get(), b.get(), c.get()};
    // Four years either side of Encke's perihelion of 2023 October 22.
    const double t0 = 2458800.5, t1 = 2461700.5;
    // Ceres, minor planet 1, gets 2000000 + 1. The other two have no such number and get 90000001
    // plus their place in the list, so places 1 and 2 give 90000002 and 90000003.
    const long ids[] = {2000001, 90000002, 90000003};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(telva_minor_spk_id(list[i], static_cast<size_t>(i)), ids[i]);

    const std::string helio = dir.file("helio.bsp"), bary = dir.file("bary.bsp");
    char why[256];
    ASSERT_EQ(telva_minor_write_spk(helio.c_str(), list, 3, t0, t1, TELVA_MINOR_SPK_SUN, why, sizeof why), 0) << why;
    ASSERT_EQ(telva_minor_write_spk(bary.c_str(), list, 3, t0, t1, TELVA_MINOR_SPK_BARYCENTRE, why, sizeof why), 0) << why;

    Kernel kh(helio), kb(bary);
    ASSERT_TRUE(kh.k && kb.k) << kh.status << " " << kb.status;
    EXPECT_EQ(kh.k->targets(), std::vector<int>({2000001, 90000002, 90000003}));
    // Exact equality is fair here. SPK times are seconds from J2000, and t0 lies 7255.5 days after
    // it, which is 626875200 s, a whole number that a double holds without rounding.
    EXPECT_EQ(kh.k->first_date(), t0);
    EXPECT_EQ(kh.k->last_date(), t1);

    // The Sun's barycentric state (AU) from the file the bodies were integrated on.
    telva::Context &ctx = telva::default_context();
    // Has to succeed before ctx.reader.file is dereferenced on the next line.
    ASSERT_TRUE(telva::ephem::file_for_request(ctx.reader));
    const auto &eph = *ctx.reader.file;
    // The caller owns this record and passes it to every eph.state call in the loop; hold_first
    // prepares it before the first of them.
    telva::ephem::HeldRecord held;
    eph.hold_first(held);

    telva::ephem::HeldRecord h, hb;  // a held record per kernel
    double worst_helio[3] = {0, 0, 0}, worst_bary[3] = {0, 0, 0}, worst_v = 0.0;
    // 4001 points make 4000 steps of 0.725 day over the 2900 days. The last point is t1 itself, so
    // both ends of the span are read as well as the inside.
    const int n = 4001;
    for (int j = 0; j < n; ++j) {
        const double t = t0 + (t1 - t0) * j / (n - 1);
        stateType sun;
        ASSERT_EQ(eph.state(held, t, 0.0, 10, sun), telva::ephem::Access::ok);
        for (int i = 0; i < 3; ++i) {
            double p[3], v[3], kp[3], kv[3], bp[3], bv[3];
            ASSERT_EQ(telva_minor_state(list[i], t, p, v), 0);
            // Starts at a value that is no centre used here, so the check for 10 can't pass unless
            // the reader sets it. The second call then has to change 10 to 0.
            int centre = -1;
            ASSERT_EQ(kh.k->target_state(h, t, ids[i], kp, kv, centre), telva::ephem::Access::ok) << t;
            EXPECT_EQ(centre, 10);
            ASSERT_EQ(kb.k->target_state(hb, t, ids[i], bp, bv, centre), telva::ephem::Access::ok) << t;
            EXPECT_EQ(centre, 0);
            double dh = 0, db = 0, dv = 0;
            for (int k = 0; k < 3; ++k) {
                // telva_minor_state gives AU and AU per day about the Sun, the kernel gives km and
                // km/s. Hence the factor kAuKm for positions, and kAuKm / 86400 for velocities.
                dh += std::pow(kp[k] - p[k] * kAuKm, 2);
                // The barycentric position is the heliocentric one plus the Sun's own.
                // sun.Position is added without a factor, so it enters this sum in kilometres.
                db += std::pow(bp[k] - (p[k] * kAuKm + sun.Position[k]), 2);
                dv += std::pow(kv[k] - v[k] * kAuKm / 86400.0, 2);
            }
            // fmax keeps the largest miss for each body: km times 1e3 gives metres, and below km/s
            // times 1e6 gives mm/s. The velocity figure is a single one for all three bodies,
            // taken from the heliocentric kernel.
            worst_helio[i] = std::fmax(worst_helio[i], std::sqrt(dh) * 1e3);
            worst_bary[i] = std::fmax(worst_bary[i], std::sqrt(db) * 1e3);
            worst_v = std::fmax(worst_v, std::sqrt(dv) * 1e6);
        }
    }
    for (int i = 0; i < 3; ++i) {
        std::printf("[ spk ] %d: largest miss %.3f m about the Sun, %.3f m about the barycentre\n",
                    static_cast<int>(ids[i]), worst_helio[i], worst_bary[i]);
        EXPECT_LT(worst_helio[i], 1.0) << ids[i];
        EXPECT_LT(worst_bary[i], 1.0) << ids[i];
    }
    std::printf("[ spk ] largest velocity miss %.4f mm/s\n", worst_v);
    EXPECT_LT(worst_v, 0.1);
    // Outside the span the reader refuses the date.
    double p[3], v[3];
    int centre;
    // One day past the end is a date error for a target the kernel has. The next call turns it
    // round, a valid date with a target the kernel lacks, and must give a different result.
    EXPECT_EQ(kh.k->target_state(h, t1 + 1.0, 2000001, p, v, centre), telva::ephem::Access::out_of_range);
    EXPECT_EQ(kh.k->target_state(h, t0, 2000002, p, v, centre), telva::ephem::Access::read_failed);
}

TEST(MinorSpk, CallsThatCannotWriteAKernelSayWhyAndLeaveNoFile) {
    ephem_test::TempDir dir;
    const telva_minor_elements ceres = bundled("Ceres");
    int st = 0;
    BodyPtr a(telva_minor_from_elements(&ceres, TELVA_MINOR_PERTURBED, nullptr, &st));
    // The same elements under another force model still carry the number 1, so listing both bodies
    // asks for target 2000001 twice.
    BodyPtr twin(telva_minor_from_elements(&ceres, TELVA_MINOR_TWO_BODY, nullptr, &st));
    ASSERT_TRUE(a && twin);
    telva_minor_body *one[] = {a.get()};
    telva_minor_body *two[] = {a.get(), twin.get()};
    telva_minor_body *null_body[] = {nullptr};
    // Most cases below aim at this path, so a failed call that truncated or replaced its target
    // would show up as changed text.
    const std::string kept = dir.file("kept.bsp");
    { std::ofstream(kept) << "an earlier file"; }
    const std::string missing_dir = dir.file("no/such/dir/k.bsp");
    const std::string a_dir = dir.file("");

    struct Case {
        const char *what;
        const char *path;
        telva_minor_body *const *bodies;
        size_t n;
        double t0, t1;
        int centre;
        int status;
        const char *words;  // in the reason
    };
    // The rows are departures from the valid call at the end of the test. Bad arguments give
    // TELVA_MINOR_BAD_ARGUMENT, dates the ephemeris doesn't cover give TELVA_MINOR_OUT_OF_RANGE,
    // and file system errors come back as a negated errno.
    const Case cases[] = {
        {"t0 == t1", kept.c_str(), one, 1, 2460000.5, 2460000.5, 10, TELVA_MINOR_BAD_ARGUMENT, "t0 before t1"},
        {"t0 > t1", kept.c_str(), one, 1, 2460100.5, 2460000.5, 10, TELVA_MINOR_BAD_ARGUMENT, "t0 before t1"},
        {"NaN date", kept.c_str(), one, 1, NAN, 2460000.5, 10, TELVA_MINOR_BAD_ARGUMENT, "finite"},
        {"no bodies", kept.c_str(), one, 0, 2460000.5, 2460100.5, 10, TELVA_MINOR_BAD_ARGUMENT, "no bodies"},
        {"null list", kept.c_str(), nullptr, 1, 2460000.5, 2460100.5, 10, TELVA_MINOR_BAD_ARGUMENT, "null"},
        {"null body", kept.c_str(), null_body, 1, 2460000.5, 2460100.5, 10, TELVA_MINOR_BAD_ARGUMENT, "null"},
        {"null path", nullptr, one, 1, 2460000.5, 2460100.5, 10, TELVA_MINOR_BAD_ARGUMENT, "null"},
        {"centre 399", kept.c_str(), one, 1, 2460000.5, 2460100.5, 399, TELVA_MINOR_BAD_ARGUMENT, "centre"},
        {"one number twice", kept.c_str(), two, 2, 2460000.5, 2460100.5, 10, TELVA_MINOR_BAD_ARGUMENT, "2000001"},
        // 2100: past the bundled file's last date.
        {"span past the file", kept.c_str(), one, 1, 2460000.5, 2488070.0, 10, TELVA_MINOR_OUT_OF_RANGE, "Ceres"},
        {"span before the file", kept.c_str(), one, 1, 2415020.5, 2460000.5, 0, TELVA_MINOR_OUT_OF_RANGE, "Ceres"},
        {"missing folder", missing_dir.c_str(), one, 1, 2460000.5, 2460100.5, 10, -ENOENT, "no/such/dir"},
        {"a folder", a_dir.c_str(), one, 1, 2460000.5, 2460100.5, 10, -EISDIR, ""},
    };
    for (const Case &c : cases) {
        // Prefilled so that a call which never wrote its reason is caught: "unset" doesn't contain
        // "centre" or "t0 before t1", for instance.
        char why[256] = "unset";
        const int rc = telva_minor_write_spk(c.path, c.bodies, c.n, c.t0, c.t1, c.centre, why, sizeof why);
        EXPECT_EQ(rc, c.status) << c.what << ": " << why;
        EXPECT_NE(std::strstr(why, c.words), nullptr) << c.what << ": " << why;
        EXPECT_GT(std::strlen(why), 0u) << c.what;
        // Read again after each case, so a damaged file is blamed on the call that did it.
        std::ifstream in(kept);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "an earlier file") << c.what;
    }
    // Nothing but the earlier file is left in the folder (no temporary file).
    std::vector<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>({"kept.bsp"}));
    // A successful writing replaces it.
    char why[256];
    ASSERT_EQ(telva_minor_write_spk(kept.c_str(), one, 1, 2460000.5, 2460100.5, 10, why, sizeof why), 0) << why;
    Kernel k(kept);
    ASSERT_TRUE(k.k) << k.status;
    EXPECT_EQ(k.k->targets(), std::vector<int>({2000001}));
}

// A body read back from a written kernel: the same states as the body written, and the
// statuses of kernels and targets it cannot use.
TEST(MinorSpk, ABodyFromAKernelGivesTheStatesWrittenAndRefusesWhatItCannotRead) {
    ephem_test::TempDir dir;
    const telva_minor_elements ceres = bundled("Ceres");
    int st = 0;
    BodyPtr a(telva_minor_from_elements(&ceres, TELVA_MINOR_PERTURBED, nullptr, &st));
    ASSERT_TRUE(a);
    telva_minor_body *one[] = {a.get()};
    const std::string path = dir.file("ceres.bsp"), text = dir.file("text.bsp");
    { std::ofstream(text) << "not a kernel\n"; }
    char why[256];
    // Written about the barycentre on purpose. telva_minor_state answers about the Sun, so the
    // body read back agrees with the original only if the Sun's position is taken out again.
    ASSERT_EQ(telva_minor_write_spk(path.c_str(), one, 1, 2459000.5, 2460500.5, TELVA_MINOR_SPK_BARYCENTRE, why, sizeof why), 0) << why;
    BodyPtr b(telva_minor_from_spk(path.c_str(), 2000001, "Ceres", 1, ceres.H, ceres.G, nullptr, &st));
    ASSERT_TRUE(b) << st;
    double first, last;
    // The kernel body's span is exactly the one asked for when writing, with no margin at either
    // end.
    telva_minor_kept_span(b.get(), &first, &last);
    EXPECT_EQ(first, 2459000.5);
    EXPECT_EQ(last, 2460500.5);
    double worst = 0.0;
    // 7.3 days is no whole number of days, so the time of day shifts from sample to sample. The
    // loop takes 206 dates, the last about 3.5 days before the end of the span.
    for (double t = 2459000.5; t <= 2460500.5; t += 7.3) {
        double p[3], v[3], q[3], w[3];
        ASSERT_EQ(telva_minor_state(a.get(), t, p, v), 0);
        ASSERT_EQ(telva_minor_state(b.get(), t, q, w), 0);
        worst = std::fmax(worst, std::sqrt(std::pow(p[0] - q[0], 2) + std::pow(p[1] - q[1], 2) + std::pow(p[2] - q[2], 2)));
    }
    // AU to metres; the limit of 1 m is about 6.7e-12 AU.
    EXPECT_LT(worst * kAuKm * 1e3, 1.0);
    double p[3], v[3];
    // 100 days past the end of the kernel. The body refuses the date and does not extrapolate, and
    // telva_minor_explain then turns the same date and status into words, using the name given to
    // telva_minor_from_spk.
    EXPECT_EQ(telva_minor_state(b.get(), 2460600.5, p, v), TELVA_MINOR_OUT_OF_RANGE);
    telva_minor_explain(b.get(), 2460600.5, TELVA_MINOR_OUT_OF_RANGE, why, sizeof why);
    EXPECT_STREQ(why, "Ceres: the date 2024-10-17 lies outside its kernel's span 2020-05-31 .. 2024-07-09");

    struct Case {
        const char *what;
        const char *path;
        long target;
        int status;
    };
    const std::string absent = dir.file("absent.bsp");
    // A path that yields no readable kernel gives TELVA_MINOR_NO_EPHEMERIS. A null path, or a
    // target the kernel doesn't hold, is the caller's mistake and gives TELVA_MINOR_BAD_ARGUMENT.
    const Case cases[] = {
        {"null path", nullptr, 2000001, TELVA_MINOR_BAD_ARGUMENT},
        {"no such file", absent.c_str(), 2000001, TELVA_MINOR_NO_EPHEMERIS},
        {"not a kernel", text.c_str(), 2000001, TELVA_MINOR_NO_EPHEMERIS},
        {"a folder", dir.path().c_str(), 2000001, TELVA_MINOR_NO_EPHEMERIS},
        {"no such target", path.c_str(), 2000002, TELVA_MINOR_BAD_ARGUMENT},
        {"target beyond 32 bits", path.c_str(), 1L << 40, TELVA_MINOR_BAD_ARGUMENT},
    };
    for (const Case &c : cases) {
        int s = -1;
        BodyPtr none(telva_minor_from_spk(c.path, c.target, nullptr, 0, NAN, NAN, nullptr, &s));
        EXPECT_FALSE(none) << c.what;
        EXPECT_EQ(s, c.status) << c.what;
    }
}

// A body read from a kernel asked from eight threads at once: each date the same bits as
// asked alone.
TEST(MinorSpk, AKernelBodyAnswersEightThreadsAtOnceWithTheSameBits) {
    ephem_test::TempDir dir;
    const telva_minor_elements other = unnumbered();
    int st = 0;
    BodyPtr a(telva_minor_from_elements(&other, TELVA_MINOR_TWO_BODY, nullptr, &st));
    ASSERT_TRUE(a);
    telva_minor_body *one[] = {a.get()};
    const std::string path = dir.file("k.bsp");
    char why[256];
    ASSERT_EQ(telva_minor_write_spk(path.c_str(), one, 1, 2459000.5, 2461000.5, TELVA_MINOR_SPK_SUN, why, sizeof why), 0) << why;
    // The unnumbered body stood first in the list, so its target is 90000001.
    BodyPtr b(telva_minor_from_spk(path.c_str(), 90000001, nullptr, 0, NAN, NAN, nullptr, &st));
    ASSERT_TRUE(b) << st;
    constexpr int kDates = 400;
    // Reference answers, filled by one thread before the others start and only read afterwards.
    // The last date, 2459000.5 + 5 * 399 = 2460995.5, is still inside the kernel's span.
    std::vector<std::array<double, 6>> alone(kDates);
    for (int i = 0; i < kDates; ++i)
        ASSERT_EQ(telva_minor_state(b.get(), 2459000.5 + 5.0 * i, alone[i].data(), alone[i].data() + 3), 0);
    // One counter per thread: each thread writes its own element, so the counting needs no lock.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads are starting.
        threads.emplace_back([&, t] {
            for (int k = 0; k < kDates; ++k) {
                // 7 and 400 share no factor, so k * 7 runs through all 400 dates once. The offset
                // separates the threads: thread 0 starts 0, 7, 14 and thread 1 starts 53, 60, 67.
                const int i = (k * 7 + t * 53) % kDates;  // each thread its own order
                std::array<double, 6> s{};
                // Compared without a tolerance: any difference in the six numbers counts, as does
                // a failed call.
                if (telva_minor_state(b.get(), 2459000.5 + 5.0 * i, s.data(), s.data() + 3) != 0 || s != alone[i])
                    ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    // The counters may be read only after every thread has been joined.
    for (auto &th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
}
