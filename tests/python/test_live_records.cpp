// The slots of the module's records: no address is handed out twice while the process
// lives, a freed record stays dead whatever is made after it, and memory stays bounded over
// millions of create/delete cycles.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "python/live_records.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TELVAC_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TELVAC_TEST_SANITIZED 1
#endif
#endif

namespace {

using telva::py::LiveRecords;

long resident_kib() {
    long pages_total = 0, pages_resident = 0;
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    const int n = std::fscanf(f, "%ld %ld", &pages_total, &pages_resident);
    std::fclose(f);
    if (n != 2) return -1;
    return pages_resident * (sysconf(_SC_PAGESIZE) / 1024);
}

template <class R> std::uintptr_t make(LiveRecords &live) {
    return reinterpret_cast<std::uintptr_t>(live.create<R>());
}

TEST(LiveRecordSlots, NoAddressIsHandedOutTwice) {
    LiveRecords live;
    std::unordered_set<std::uintptr_t> seen;
    std::vector<std::uintptr_t> kept;
    // Every kind, freed at once or kept a while, in both tables of records.
    LiveRecords other;
    for (int i = 0; i < 200000; ++i) {
        const std::uintptr_t a = (i % 3 == 0)   ? make<body>(live)
                                 : (i % 3 == 1) ? make<site_info>(live)
                                                : make<cat_entry>(other);
        ASSERT_NE(a, 0u);
        ASSERT_TRUE(seen.insert(a).second) << "address handed out twice after " << i << " records";
        if (i % 7 == 0) {
            kept.push_back(a);
        } else if (i % 3 == 0) {
            ASSERT_TRUE(live.release<body>(a));
        } else if (i % 3 == 1) {
            ASSERT_TRUE(live.release<site_info>(a));
        } else {
            ASSERT_TRUE(other.release<cat_entry>(a));
        }
    }
    EXPECT_EQ(live.size() + other.size(), kept.size());
}

TEST(LiveRecordSlots, AFreedRecordStaysDead) {
    LiveRecords live;
    const std::uintptr_t old_body = make<body>(live);
    const std::uintptr_t old_cat = make<cat_entry>(live);
    ASSERT_TRUE(live.release<body>(old_body));
    ASSERT_TRUE(live.release<cat_entry>(old_cat));
    for (int i = 0; i < 1000; ++i) {
        const std::uintptr_t b = make<body>(live);
        const std::uintptr_t c = make<cat_entry>(live);
        EXPECT_NE(b, old_body);
        EXPECT_NE(c, old_cat);
    }
    EXPECT_EQ(live.find<body>(old_body), nullptr);
    EXPECT_EQ(live.find<cat_entry>(old_cat), nullptr);
    EXPECT_FALSE(live.release<body>(old_body));
    // A fresh record is all zero bytes, also after many records were freed before it.
    const auto *fresh = reinterpret_cast<const unsigned char *>(live.create<cat_entry>());
    ASSERT_NE(fresh, nullptr);
    for (std::size_t i = 0; i < sizeof(cat_entry); ++i) ASSERT_EQ(fresh[i], 0) << "byte " << i;
}

TEST(LiveRecordSlots, TenMillionCyclesKeepMemoryBounded) {
#ifdef TELVAC_TEST_SANITIZED
    // The sanitizers' allocator quarantine holds the table's freed nodes: the count is the
    // point there, the memory bound is checked in the plain build.
    constexpr long kCycles = 1000000;
#else
    constexpr long kCycles = 10000000;
#endif
    LiveRecords live;
    // Warm up the table and the first pages, then measure.
    for (int i = 0; i < 10000; ++i) live.release<cat_entry>(make<cat_entry>(live));
    const long before = resident_kib();
    // Slots are carved upwards inside reserved ranges of 256 MiB; a new range is one never
    // seen before.
    std::uintptr_t last = 0;
    std::unordered_set<std::uintptr_t> ranges;
    for (long i = 0; i < kCycles; ++i) {
        const std::uintptr_t a = make<cat_entry>(live);
        if ((a >> 28) != (last >> 28)) {
            ASSERT_TRUE(ranges.insert(a >> 28).second) << "a range came back after " << i;
        } else {
            ASSERT_GT(a, last) << "addresses grow inside a range";
        }
        last = a;
        ASSERT_TRUE(live.release<cat_entry>(a));
    }
    const long after = resident_kib();
    ASSERT_GT(before, 0);
#ifndef TELVAC_TEST_SANITIZED
    EXPECT_LT(after - before, 4 * 1024) << "resident KiB before " << before << ", after " << after;
#endif
    EXPECT_EQ(live.size(), 0u);
    EXPECT_GE(ranges.size(), kCycles * telva::py::arena::kSlotBytes >> 28);
}

}  // namespace
