#pragma once
// Text of unknown encoding (a cue sheet written by a rip tool on some
// system): recognised as UTF-8 or UTF-16 by a byte order mark, as UTF-8 by
// its validity, otherwise by a character set detector over the whole text,
// and converted to UTF-8.

#include <string>
#include <string_view>

namespace vrl {

// The text as UTF-8, in this order:
// - a UTF-8 byte order mark: UTF-8 after the mark;
// - a UTF-16 byte order mark (either byte order): UTF-16;
// - valid UTF-8 (plain ASCII included): taken as it is;
// - otherwise the character set the detector finds over the whole text;
// - when it finds none, or its answer cannot be converted: the system's code
//   page, UTF-8, with each invalid byte replaced by U+FFFD.
// The result is always valid UTF-8. Any thread.
std::string UnknownTextToUtf8(std::string_view bytes);

// bytes in the named character set (an iconv name, "WINDOWS-1251") as UTF-8;
// false when the set is unknown or the bytes are not valid in it.
bool ConvertToUtf8(std::string_view bytes, const char* charset, std::string& out);

// bytes as UTF-8 with each byte that does not start a valid sequence
// replaced by U+FFFD.
std::string LenientUtf8(std::string_view bytes);

}  // namespace vrl
