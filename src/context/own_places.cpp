/*
 * Keeps two tables of function pointers, for places and for events, indexed by a body record's
 * type less 2. A release store pairs with each acquire load, so a caller that sees a pointer also
 * sees what its registrar wrote beforehand.
 */
#include "context/own_places.hpp"

#include <atomic>

namespace telva {

namespace {

constexpr short kFirstOwnType = 2;  // 0 and 1 are the ephemeris's
constexpr short kOwnTypes = 8;
std::atomic<OwnPlace> places[kOwnTypes - kFirstOwnType] = {};
std::atomic<OwnEvents> events[kOwnTypes - kFirstOwnType] = {};

} // namespace

OwnPlace own_place(short type) {
    // Types 2 to 7 use slots 0 to 5; an unregistered slot also yields null.
    if (type < kFirstOwnType || type >= kOwnTypes) return nullptr;
    return places[type - kFirstOwnType].load(std::memory_order_acquire);
}

void register_own_place(short type, OwnPlace place) {
    if (type >= kFirstOwnType && type < kOwnTypes) places[type - kFirstOwnType].store(place, std::memory_order_release);
}

OwnEvents own_events(short type) {
    if (type < kFirstOwnType || type >= kOwnTypes) return nullptr;
    return events[type - kFirstOwnType].load(std::memory_order_acquire);
}

void register_own_events(short type, OwnEvents find) {
    if (type >= kFirstOwnType && type < kOwnTypes) events[type - kFirstOwnType].store(find, std::memory_order_release);
}

} // namespace telva
