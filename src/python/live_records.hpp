// The records the module has made for scripts and not yet freed.  A handle that parses with
// the right type string is honoured only when it names one of these, of that type; anything
// else (never made, already freed, the null address) is refused before memory is touched.
// Records are carved from address ranges reserved for them alone and no address is handed
// out twice while the process lives, so a freed handle can never name a later record.
// Nothing here knows about Python.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <unordered_map>

#include "telva.h"

namespace telva::py {

enum class RecordKind : unsigned char { body, site_info, cat_entry };

template <class R> struct RecordTraits;
template <> struct RecordTraits<body> {
    static constexpr RecordKind kind = RecordKind::body;
    static constexpr const char *type = "_body_p";
};
template <> struct RecordTraits<site_info> {
    static constexpr RecordKind kind = RecordKind::site_info;
    static constexpr const char *type = "_site_info_p";
};
template <> struct RecordTraits<cat_entry> {
    static constexpr RecordKind kind = RecordKind::cat_entry;
    static constexpr const char *type = "_cat_entry_p";
};

// Every record slot of the process: one size, carved in address order from ranges reserved
// with mmap; a page whose slots have all been handed out and freed goes back to the system
// (madvise MADV_DONTNEED), a range whose slots have all been freed is left reserved with no
// access, so memory stays bounded while addresses are never reused.  Thread-safe.
namespace arena {
constexpr std::size_t kSlotBytes = 128;
// A zeroed slot never handed out before, or nullptr when no range can be reserved.
void *allocate() noexcept;
// Gives back a slot from allocate(); the slot is not reused.
void release(void *slot) noexcept;
} // namespace arena

class LiveRecords {
public:
    LiveRecords() = default;
    LiveRecords(const LiveRecords &) = delete;
    LiveRecords &operator=(const LiveRecords &) = delete;
    ~LiveRecords() {
        for (const auto &entry : records_) arena::release(reinterpret_cast<void *>(entry.first));
    }

    // A new record of type R with every byte zero, or nullptr when memory runs out.
    template <class R> R *create() noexcept {
        static_assert(sizeof(R) <= arena::kSlotBytes && alignof(R) <= alignof(std::max_align_t),
                      "a record fits one slot");
        void *slot = arena::allocate();
        if (!slot) return nullptr;
        R *record = new (slot) R();  // value-initialised: all bytes zero
        try {
            records_.emplace(reinterpret_cast<std::uintptr_t>(record), RecordTraits<R>::kind);
        } catch (...) {
            arena::release(slot);
            return nullptr;
        }
        return record;
    }

    // The live record of type R at address, or nullptr.
    template <class R> R *find(std::uintptr_t address) const {
        auto it = records_.find(address);
        if (it == records_.end() || it->second != RecordTraits<R>::kind) return nullptr;
        return reinterpret_cast<R *>(address);
    }

    // Frees the live record of type R at address; false (and nothing freed) if there is none.
    template <class R> bool release(std::uintptr_t address) {
        auto it = records_.find(address);
        if (it == records_.end() || it->second != RecordTraits<R>::kind) return false;
        records_.erase(it);
        arena::release(reinterpret_cast<void *>(address));
        return true;
    }

    std::size_t size() const { return records_.size(); }

private:
    std::unordered_map<std::uintptr_t, RecordKind> records_;  // live records by address
};

// The module's records, for the life of the process.
LiveRecords &live_records();

} // namespace telva::py
