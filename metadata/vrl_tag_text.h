#pragma once
// Small conversions shared by the tag readers.

#include <cstdint>
#include <string>
#include <string_view>

namespace vrl {

// The track number of a tag text, as a number from 0 to 255. A whole number
// (leading blanks and a sign allowed) keeps its low eight bits ("300" gives
// 44). Any other text gives the number before the first "/" ("3/12" gives 3),
// else its leading decimal digits ("12a" gives 12), else 0 ("A1", "").
uint8_t ParseTrackNumber(std::string_view text);

// The first count characters of UTF-8 text (all of it when shorter).
std::string FirstChars(const std::string& utf8, size_t count);

}  // namespace vrl
