// SHA-1 of a byte string, for the "#h" check line of leap-seconds.list (an integrity check
// of the file's numbers, not a security measure).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace telva::civil {

std::array<std::uint32_t, 5> sha1(std::string_view data);

}  // namespace telva::civil
