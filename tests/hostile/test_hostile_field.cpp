// Hostile field-index files: a good index written, then cut, extended, of another version, of
// the other byte order or damaged inside, each read with telva_minor_field_read in a child
// process under a time limit.  Each must be refused with the status of the table and a reason
// that names the path, never read beyond its end, crash or hang; the good file reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "hostile_files_support.hpp"
#include "telva_minor.h"

namespace {

using namespace hostile_files;

// Limit for each child process, so one hanging case fails by itself and the later cases still run.
constexpr unsigned kCaseSeconds = 20;

// A small index: three asteroids on two-body orbits over two days.
std::string good_index(const TempDir &dir) {
    telva_context *ctx = telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH);
    // Zeroed first, so a field that the loop below leaves unset reaches the builder as zero and
    // not as stack garbage.
    telva_minor_elements el[3] = {};
    const double q[3] = {2.549, 2.132, 1.133}, e[3] = {0.0786, 0.2300, 0.2227}, inc[3] = {10.59, 34.93, 10.83};
    for (int k = 0; k < 3; ++k) {
        std::snprintf(el[k].name, sizeof el[k].name, "body %d", k + 1);
        el[k].number = k + 1;
        el[k].epoch_tdb = 2459800.5;
        el[k].q = q[k];
        el[k].e = e[k];
        el[k].i = inc[k];
        // The three orbits are spread apart: nodes at 80, 120 and 160 degrees, perihelia at 73,
        // 173 and 273, and perihelion times 90 days apart, the last at 2459780.5, still before the
        // epoch.
        el[k].node = 80.0 + 40.0 * k;
        el[k].peri = 73.0 + 100.0 * k;
        el[k].tp = 2459600.5 + 90.0 * k;
        el[k].H = 3.3 + k;
        el[k].G = 0.12;
        el[k].M1 = el[k].K1 = NAN;
    }
    int st = -1;
    telva_minor_field_index *idx = telva_minor_field_build(ctx, el, 3, TELVA_MINOR_TWO_BODY, 2459800.5, 2459802.5,
                                                           nullptr, 1, &st);
    EXPECT_NE(idx, nullptr) << st;
    const std::string path = dir.file("good.fidx");
    char why[256];
    // EXPECT and not ASSERT, because gtest's fatal checks need a function returning void and this
    // one returns the bytes. The caller's size check stops the test if no usable file came out.
    EXPECT_EQ(telva_minor_field_write(idx, path.c_str(), why, sizeof why), 0) << why;
    telva_minor_field_free(idx);
    telva_context_free(ctx);
    return get(path);
}

// Overwrites sizeof(T) bytes at a byte offset, through memcpy because the offset need not be
// aligned for T. Callers name T where a literal would give another width, as in
// poke<std::uint32_t>(s, 16, 2). The whole value must lie inside s.
template <typename T>
void poke(std::string &s, std::size_t at, T v) {
    std::memcpy(&s[at], &v, sizeof v);
}

// Swaps the outer bytes inwards over half the width, so 0x01020304 becomes 0x04030201.
template <typename T>
T byte_swapped(T v) {
    unsigned char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    for (std::size_t k = 0; k < sizeof v / 2; ++k) std::swap(b[k], b[sizeof v - 1 - k]);
    std::memcpy(&v, b, sizeof v);
    return v;
}

// The same header as it reads on a machine of the other byte order: each number of the
// header reversed byte by byte.
std::string other_byte_order(std::string s) {
    // The first 16 bytes stay as they are, so the file is still recognised and the refusal has to
    // come from the byte order.
    for (std::size_t at = 16; at < 32; at += 4) {
        std::uint32_t v;
        std::memcpy(&v, &s[at], 4);
        poke(s, at, byte_swapped(v));
    }
    // Ten 8-byte values, at 32 to 104. Doubles among them are moved as integers too, since only
    // their bytes matter here.
    for (std::size_t at = 32; at < 112; at += 8) {
        std::uint64_t v;
        std::memcpy(&v, &s[at], 8);
        poke(s, at, byte_swapped(v));
    }
    return s;
}

// Sizes in bytes of the header and of one body's elements, so three bodies end at 128 + 3 * 228 =
// 812. The offsets in the table below rest on these and must follow any change of the file layout.
constexpr std::size_t kHeader = 128, kElements = 228;

// spoil takes its string by value, so each case damages its own copy of the good bytes. It is a
// plain function pointer, so the lambdas in the table can't capture.
struct Case {
    const char *name;
    std::string (*spoil)(std::string);
    int status;           // of telva_minor_field_read
    const char *reason;   // a part of the reason
};

const Case kCases[] = {
    {"good", [](std::string s) { return s; }, 0, ""},
    {"empty", [](std::string) { return std::string(); }, TELVA_MINOR_FIELD_BAD_FILE, "shorter than its header"},
    {"header_cut", [](std::string s) { return s.substr(0, 100); }, TELVA_MINOR_FIELD_BAD_FILE, "shorter than its header"},
    {"cut_in_elements", [](std::string s) { return s.substr(0, kHeader + kElements + 7); }, TELVA_MINOR_FIELD_BAD_FILE,
     "cut short"},
    {"last_byte_cut", [](std::string s) { return s.substr(0, s.size() - 1); }, TELVA_MINOR_FIELD_BAD_FILE, "cut short"},
    {"extended", [](std::string s) { return s + "x"; }, TELVA_MINOR_FIELD_BAD_FILE, "extended"},
    {"not_an_index", [](std::string s) { s[3] = 'X'; return s; }, TELVA_MINOR_FIELD_BAD_FILE, "not a field index"},
    {"next_version", [](std::string s) { poke<std::uint32_t>(s, 16, 2); return s; }, TELVA_MINOR_FIELD_VERSION,
     "version 2"},
    {"other_byte_order", other_byte_order, TELVA_MINOR_FIELD_BYTE_ORDER, "other byte order"},
    {"mark_damaged", [](std::string s) { poke<std::uint32_t>(s, 20, 0x01020305u); return s; },
     TELVA_MINOR_FIELD_BAD_FILE, "damaged header"},
    {"bodies_beyond_the_file", [](std::string s) { poke<std::uint64_t>(s, 32, 1ull << 40); return s; },
     TELVA_MINOR_FIELD_BAD_FILE, "damaged header"},
    {"size_field_lies", [](std::string s) { poke<std::uint64_t>(s, 104, 99); return s; }, TELVA_MINOR_FIELD_BAD_FILE,
     "damaged header"},
    {"window_reversed", [](std::string s) { poke<double>(s, 56, 2459900.5); return s; }, TELVA_MINOR_FIELD_BAD_FILE,
     "damaged header"},
    {"slice_zero", [](std::string s) { poke<double>(s, 88, 0.0); return s; }, TELVA_MINOR_FIELD_BAD_FILE,
     "damaged header"},
    {"segments_out_of_order",
     [](std::string s) {
         // Three 8-byte values, one for each body, follow the elements, so the segment counts
         // begin at 836 and this entry is at 844.
         const std::size_t at = kHeader + 3 * kElements + 3 * 8 + 8;  // the first body's end
         poke<std::uint64_t>(s, at, 0);
         return s;
     },
     TELVA_MINOR_FIELD_BAD_FILE, "segment counts"},
    {"coefficient_not_finite",
     [](std::string s) {
         // Four 8-byte counts from 836 put the first coefficient at 868; this is the sixth double
         // from there, at 908.
         poke<double>(s, kHeader + 3 * kElements + 3 * 8 + 4 * 8 + 5 * 8, NAN);
         return s;
     },
     TELVA_MINOR_FIELD_BAD_FILE, "not finite"},
    {"pad_not_whole",
     [](std::string s) {
         // The second body's value, at 812 + 8 = 820.
         poke<double>(s, kHeader + 3 * kElements + 8, 1.5);
         return s;
     },
     TELVA_MINOR_FIELD_BAD_FILE, "damaged pad"},
    {"cone_negative",
     [](std::string s) {
         // The file ends with a float, so its last four bytes are found from the size and not from
         // a fixed offset.
         poke<float>(s, s.size() - 4, -1.0f);
         return s;
     },
     TELVA_MINOR_FIELD_BAD_FILE, "damaged cone"},
};

TEST(HostileField, DamagedIndexFilesAreRefusedWithTheirReason) {
    TempDir dir;
    const std::string good = good_index(dir);
    // The spoilers index and cut at fixed offsets, so an empty or truncated good file must stop
    // the test here.
    ASSERT_GT(good.size(), kHeader);
    for (const Case &c : kCases) {
        const std::string path = dir.file(std::string(c.name) + ".fidx");
        put(path, c.spoil(good));
        // The verdict comes back as a number because a gtest failure recorded in the child would
        // not reach the parent's results.
        const int got = in_child(kCaseSeconds, [&] {
            int st = -1;
            char why[512] = "";
            telva_minor_field_index *idx = telva_minor_field_read(path.c_str(), 1, &st, why, sizeof why);
            // The undamaged row shows that the refusals come from the damage and not from a reader
            // that refuses everything.
            if (c.status == 0) {
                const bool ok = idx && st == 0 && telva_minor_field_count(idx) == 3;
                telva_minor_field_free(idx);
                return ok ? 0 : 50;
            }
            if (idx) return 51;
            if (st != c.status) return 52;
            const std::string w = why;
            // Both parts are needed: the path tells which file was refused, the reason shows that
            // the intended check caught it and not another one with the same status.
            if (w.find(path) == std::string::npos || w.find(c.reason) == std::string::npos) return 53;
            return 0;
        }, c.name);
        EXPECT_EQ(got, 0) << c.name << ": 50 not read back, 51 accepted, 52 another status, 53 the reason lacks the path or "
                          << c.reason;
    }
}

// A name that is not a file: refused as a file with the path (-errno), before any content.
TEST(HostileField, NamesThatAreNoIndexFile) {
    TempDir dir;
    const std::string missing = dir.file("none.fidx");
    // Starts at 0 so that the check for a negative status passes only if the reader has set it.
    int st = 0;
    char why[512] = "";
    EXPECT_EQ(telva_minor_field_read(missing.c_str(), 1, &st, why, sizeof why), nullptr);
    EXPECT_LT(st, 0);
    EXPECT_NE(std::string(why).find(missing), std::string::npos) << why;
    // The directory exists, so this refusal can't rest on the name being missing.
    EXPECT_EQ(telva_minor_field_read(dir.path().c_str(), 1, &st, why, sizeof why), nullptr);
    EXPECT_LT(st, 0);
}

}  // namespace
