// Shared helpers of the ephemeris tests: a fresh reader per test, temporary folders, the
// bundled binary ephemeris, small fixture files built in memory, and an independent
// evaluation of a Chebyshev series.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "context/context.hpp"
#include "ephemeris/ephem_read.hpp"
#include "ephemeris/default_file.hpp"
#include "telva.h"

namespace ephem_test {

namespace fs = std::filesystem;

constexpr int kRec = 1018;
constexpr std::size_t kRecBytes = 8144;

inline std::string bundled_path() { return TELVAC_EPHEMERIS_BUILD_PATH; }

inline std::vector<char> read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const fs::path &path, const std::vector<char> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A temporary folder removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "telvac-eph-XXXXXX").string();
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const fs::path &path() const { return path_; }
    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Runs the test in a folder (for the "JPLEPH" default) and returns to the old one after.
class ChangeDir {
public:
    explicit ChangeDir(const fs::path &to) : old_(fs::current_path()) { fs::current_path(to); }
    ~ChangeDir() {
        std::error_code ec;
        fs::current_path(old_, ec);
    }
    ChangeDir(const ChangeDir &) = delete;
    ChangeDir &operator=(const ChangeDir &) = delete;

private:
    fs::path old_;
};

// Every test starts from the state at library load: no name, no file, no record.
class EphemerisTest : public ::testing::Test {
protected:
    void SetUp() override { telva::ephem::reset_ephemeris_for_tests(); }
    void TearDown() override { telva::ephem::reset_ephemeris_for_tests(); }

    // The bundled file, or a skip when the build has not made it.
    std::vector<char> bundled_bytes() {
        auto bytes = read_bytes(bundled_path());
        return bytes;
    }
    bool have_bundled() const { return fs::exists(bundled_path()); }
};

#define REQUIRE_BUNDLED()                                                                      \
    do {                                                                                       \
        if (!have_bundled()) GTEST_SKIP() << "bundled ephemeris missing: " << bundled_path(); \
    } while (0)

// A binary ephemeris file assembled in memory: header record, constants record and data
// records, in the layout that the reader takes in.
struct Fixture {
    std::array<std::array<std::int32_t, 3>, 12> ipt{};
    std::array<std::int32_t, 3> lpt{};
    std::int32_t denum = 405;
    std::array<double, 3> ss{};
    double au = 149597870.691;
    double emrat = 81.30056;
    std::vector<std::array<double, kRec>> records;

    // Every item a one-granule series of n coefficients laid out one after another.
    static Fixture uniform(int n, int g) {
        Fixture f;
        int start = 3;
        for (int i = 0; i < 12; ++i) {
            const int k = i == 11 ? 2 : 3;
            f.ipt[i] = {start, n, g};
            start += k * n * g;
        }
        f.lpt = {start, n, g};
        return f;
    }
    std::array<double, kRec> &add_record(double t_beg, double t_end) {
        records.emplace_back();
        records.back().fill(0.0);
        records.back()[0] = t_beg;
        records.back()[1] = t_end;
        return records.back();
    }
    std::vector<char> bytes() const {
        std::vector<char> out((2 + records.size()) * kRecBytes, '\0');
        auto put = [&](std::size_t off, const void *p, std::size_t n) {
            if (off + n <= out.size()) std::memcpy(out.data() + off, p, n);
        };
        put(2652, ss.data(), 24);
        const std::int32_t ncon = 0;
        put(2676, &ncon, 4);
        put(2680, &au, 8);
        put(2688, &emrat, 8);
        for (int i = 0; i < 12; ++i) put(2696 + 12 * i, ipt[i].data(), 12);
        put(2840, &denum, 4);
        put(2844, lpt.data(), 12);
        const double marker = 12345.0;  // first constant value, so that record 2 is recognisable
        put(kRecBytes, &marker, 8);
        for (std::size_t r = 0; r < records.size(); ++r) put((2 + r) * kRecBytes, records[r].data(), kRecBytes);
        return out;
    }
    void write(const std::string &path) const { write_bytes(path, bytes()); }
};

// Chebyshev polynomial T_k and its derivative at x in [-1, 1], by the trigonometric form
// (independent of the recurrences of the reader).
inline double cheb_t(int k, double x) { return std::cos(k * std::acos(x)); }
inline double cheb_dt(int k, double x) {
    if (x >= 1.0) return static_cast<double>(k) * k;
    if (x <= -1.0) return ((k % 2) ? 1.0 : -1.0) * k * k;
    const double th = std::acos(x);
    return k * std::sin(k * th) / std::sin(th);
}

// One item of a data record evaluated independently: granule j = ceil((t - t0) / sub) - 1
// (the first granule at t0, the earlier one on an inner boundary), position and velocity.
struct Eval {
    std::array<double, 3> pos;
    std::array<double, 3> vel;
    int granule;
    double tc;
};
inline Eval eval_item(const std::array<double, kRec> &rec, int start, int n, int g, int k, double t) {
    const double t0 = rec[0];
    const double span = rec[1] - rec[0];
    const double sub = span / g;
    int j = static_cast<int>(std::ceil((t - t0) / sub)) - 1;
    if (j < 0) j = 0;
    if (j > g - 1) j = g - 1;
    const double seg = t0 + j * sub;
    const double x = 2.0 * (t - seg) / sub - 1.0;
    Eval e{};
    e.granule = j;
    e.tc = x;
    for (int i = 0; i < k; ++i) {
        const double *a = &rec[start - 1 + j * k * n + i * n];
        double p = 0.0, v = 0.0;
        for (int m = 0; m < n; ++m) {
            p += a[m] * cheb_t(m, x);
            v += a[m] * cheb_dt(m, x);
        }
        e.pos[i] = p;
        e.vel[i] = v * 2.0 / (sub * 86400.0);  // d/dx to d/dt, t in seconds
    }
    return e;
}

// Reads data record index (0-based) of a binary ephemeris file.
inline std::array<double, kRec> data_record(const std::vector<char> &file, std::size_t index) {
    std::array<double, kRec> rec{};
    std::memcpy(rec.data(), file.data() + (2 + index) * kRecBytes, kRecBytes);
    return rec;
}

}  // namespace ephem_test
