// The module's table of live records, and the slots they live in.
#include "python/live_records.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <mutex>

namespace telva::py {
namespace arena {
namespace {

constexpr std::size_t kRangeBytes = std::size_t{256} << 20;  // one reserved range, 256 MiB

// The slots handed out from one reserved range, page by page.
struct Arena {
    std::mutex lock;
    std::size_t page = 4096;
    char *range = nullptr;  // the range being carved
    char *next = nullptr;   // its next slot never handed out
    char *end = nullptr;
    // Live slots per page and per range (by start address); an entry goes when it reaches zero
    // behind the carving point.
    std::unordered_map<std::uintptr_t, unsigned> live_in_page;
    std::unordered_map<std::uintptr_t, std::size_t> live_in_range;
};

Arena &the_arena() {
    static Arena a;
    return a;
}

std::uintptr_t page_of(const Arena &a, const void *p) {
    return reinterpret_cast<std::uintptr_t>(p) & ~(static_cast<std::uintptr_t>(a.page) - 1);
}

std::uintptr_t range_of(const void *p) {
    return reinterpret_cast<std::uintptr_t>(p) & ~(static_cast<std::uintptr_t>(kRangeBytes) - 1);
}

// A range with no live slot left and nothing more to carve keeps its addresses reserved but
// gives back every page and page table (the mapping is replaced by one with no access).
void retire_range(std::uintptr_t start) {
    void *p = reinterpret_cast<void *>(start);
    (void)mmap(p, kRangeBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED,
               -1, 0);
}

// A page whose slots have all been handed out and freed goes back to the system, once.
void release_page_if_dead(Arena &a, std::uintptr_t page) {
    auto it = a.live_in_page.find(page);
    if (it == a.live_in_page.end() || it->second != 0) return;
    const std::uintptr_t next = reinterpret_cast<std::uintptr_t>(a.next);
    if (next >= page && next < page + a.page) return;  // still being carved
    a.live_in_page.erase(it);
    (void)madvise(reinterpret_cast<void *>(page), a.page, MADV_DONTNEED);
}

// Reserves a new range aligned to its size, so that range_of finds it from any slot.
bool new_range(Arena &a) {
    const std::size_t span = 2 * kRangeBytes;
    void *p = mmap(nullptr, span, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    const std::uintptr_t raw = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t start = (raw + kRangeBytes - 1) & ~(static_cast<std::uintptr_t>(kRangeBytes) - 1);
    // The unaligned ends stay reserved with no access, never given to anyone.
    if (start > raw) (void)mprotect(p, start - raw, PROT_NONE);
    const std::uintptr_t tail = start + kRangeBytes;
    if (raw + span > tail) (void)mprotect(reinterpret_cast<void *>(tail), raw + span - tail, PROT_NONE);
    a.range = reinterpret_cast<char *>(start);
    a.next = a.range;
    a.end = a.range + kRangeBytes;
    return true;
}

} // namespace

void *allocate() noexcept {
    Arena &a = the_arena();
    std::lock_guard<std::mutex> guard(a.lock);
    if (!a.range) {
        const long ps = sysconf(_SC_PAGESIZE);
        if (ps > 0) a.page = static_cast<std::size_t>(ps);
    }
    try {
        if (a.next == a.end) {
            char *old = a.range;
            if (!new_range(a)) return nullptr;
            if (old) {
                // The old range's last page, and the whole range, may be free already.
                const std::uintptr_t r = reinterpret_cast<std::uintptr_t>(old);
                release_page_if_dead(a, r + kRangeBytes - a.page);
                if (a.live_in_range.find(r) == a.live_in_range.end()) retire_range(r);
            }
        }
        void *slot = a.next;
        const std::uintptr_t page = page_of(a, slot);
        // Carving leaves the page before: give it back if its slots are all freed.
        if (slot != a.range && reinterpret_cast<std::uintptr_t>(slot) == page)
            release_page_if_dead(a, page - a.page);
        ++a.live_in_page[page];
        ++a.live_in_range[range_of(slot)];
        a.next += kSlotBytes;
        return slot;
    } catch (...) {
        return nullptr;
    }
}

void release(void *slot) noexcept {
    if (!slot) return;
    Arena &a = the_arena();
    std::lock_guard<std::mutex> guard(a.lock);
    const std::uintptr_t page = page_of(a, slot);
    auto pit = a.live_in_page.find(page);
    if (pit != a.live_in_page.end() && --pit->second == 0) release_page_if_dead(a, page);
    const std::uintptr_t range = range_of(slot);
    auto rit = a.live_in_range.find(range);
    if (rit != a.live_in_range.end() && --rit->second == 0) {
        a.live_in_range.erase(rit);
        if (reinterpret_cast<std::uintptr_t>(a.range) != range) retire_range(range);
    }
}

} // namespace arena

LiveRecords &live_records() {
    static LiveRecords records;
    return records;
}

} // namespace telva::py
