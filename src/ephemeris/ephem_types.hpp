// Layout of a binary DE405 ephemeris file, as the reader takes it in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace telva::ephem {

constexpr int kRecordDoubles = 1018;                      // doubles per record (DE405)
constexpr std::size_t kRecordBytes = kRecordDoubles * 8;  // 8144 bytes per record
constexpr int kItems = 12;                                // item triples in the header
constexpr int kWorkDoubles = 50;                          // K x N of one granule at most
constexpr int kRequiredDenum = 405;

// Byte sizes of the header fields of record 1, in file order.
constexpr std::size_t kTitleBytes = 252;
constexpr std::size_t kNamesBytes = 2400;
constexpr std::size_t kRestOfHeaderDoubles = 661;  // completes record 1 after byte 2856

// Items of the file: 0..10 bodies (9 the geocentric Moon, 10 the Sun), 11 the nutations,
// 12 the librations (the triple kept in lpt).
constexpr int kSunItem = 10;
constexpr int kEmbItem = 2;
constexpr int kMoonItem = 9;
constexpr int kNutationItem = 11;
constexpr int kLibrationItem = 12;

// Components per item: two nutation angles, three for everything else.
constexpr int components_of(int item) { return item == kNutationItem ? 2 : 3; }

}  // namespace telva::ephem
