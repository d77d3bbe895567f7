// The records the module has made for scripts and not yet freed.  A handle that parses with
// the right type string is honoured only when it names one of these, of that type; anything
// else (never made, already freed, the null address) is refused before memory is touched.
// Nothing here knows about Python.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <variant>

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

class LiveRecords {
public:
    // A new record of type R with every byte zero, or nullptr when memory runs out.
    template <class R> R *create() noexcept {
        try {
            auto record = std::make_unique<R>(); // value-initialised: all bytes zero
            R *raw = record.get();
            records_.emplace(reinterpret_cast<std::uintptr_t>(raw), Slot{std::move(record)});
            return raw;
        } catch (...) {
            return nullptr;
        }
    }

    // The live record of type R at address, or nullptr.
    template <class R> R *find(std::uintptr_t address) const {
        auto it = records_.find(address);
        if (it == records_.end()) return nullptr;
        auto *owner = std::get_if<std::unique_ptr<R>>(&it->second);
        return owner ? owner->get() : nullptr;
    }

    // Frees the live record of type R at address; false (and nothing freed) if there is none.
    template <class R> bool release(std::uintptr_t address) {
        auto it = records_.find(address);
        if (it == records_.end() || !std::holds_alternative<std::unique_ptr<R>>(it->second)) {
            return false;
        }
        records_.erase(it);
        return true;
    }

    std::size_t size() const { return records_.size(); }

private:
    using Slot = std::variant<std::unique_ptr<body>, std::unique_ptr<site_info>,
                              std::unique_ptr<cat_entry>>;
    std::unordered_map<std::uintptr_t, Slot> records_;
};

// The module's records, for the life of the process.
LiveRecords &live_records();

} // namespace telva::py
