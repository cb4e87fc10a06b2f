#pragma once
// Text conversions. Every text the program keeps is UTF-8 in a std::string;
// these functions turn what files store (single-byte code page, UTF-16,
// UTF-8 of unknown quality) into that form.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrl {

// Single-byte tag text: each byte is a Windows-1252 character. Bytes the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control
// with the same number, as the system's conversion does.
std::string Cp1252ToUtf8(std::string_view bytes);

// UTF-16 code units to UTF-8. Surrogate pairs become one character; an
// unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

// UTF-16 stored as bytes, little or big endian. An odd trailing byte is ignored.
std::u16string Utf16FromBytes(std::string_view bytes, bool bigEndian);

// UTF-16 stored as bytes straight to UTF-8, as Utf16ToUtf8(Utf16FromBytes(...))
// without the copy in between.
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian);

// Decodes bytes as UTF-8 (sequences of one to four bytes) and returns the text
// re-encoded, or nothing when the bytes are not valid UTF-8: a stray or missing
// continuation byte, a sequence cut off at the end, or a code point above
// U+10FFFF. Overlong forms decode to their code point; encoded surrogates
// become U+FFFD.
std::optional<std::string> DecodeUtf8(std::string_view bytes);

// Appends the UTF-8 form of one code point (U+FFFD for an invalid one).
void AppendUtf8(std::string& out, char32_t cp);

// Splits text into lines as a text file is read line by line: a line ends at
// CR, LF or CR LF; a last line without an ending counts; text that ends with a
// line ending has no empty line after it.
std::vector<std::string> SplitLines(std::string_view text);

// Calls visit(line) with each line SplitLines would give, in order, as views
// into text; nothing is stored.
template <class Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    visit(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) visit(text.substr(start));
}

// Upper case for the letters a to z only; every other byte stays.
std::string UpperAscii(std::string_view text);

// True when name is a stream address rather than a file path: its first four
// characters are "HTTP" in any case ("https://..." included). The player,
// the playlist readers and the media interface all decide it this way.
bool IsStreamAddress(std::string_view name);

}  // namespace vrl
