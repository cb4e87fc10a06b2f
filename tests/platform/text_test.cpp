/*
 * Checks the text helpers against fixed inputs: code page 1252 and UTF-16 to UTF-8, strict UTF-8
 * decoding, line splitting, ASCII upper-casing, the stream-address test and track-number parsing.
 * Each case pins one exact output, so a change to a helper shows up as a single failing line.
 */
#include <gtest/gtest.h>

#include "platform/text/vrl_text.h"

namespace vrl {
namespace {

TEST(Text, Cp1252MapsHighBytesAndKeepsUndefinedOnes) {
  EXPECT_EQ(Cp1252ToUtf8("abc"), "abc");
  EXPECT_EQ(Cp1252ToUtf8("\xE4\xFF"), "\u00E4\u00FF");          // ä ÿ
  EXPECT_EQ(Cp1252ToUtf8("\x80\x9F"), "\u20AC\u0178");          // € Ÿ
  EXPECT_EQ(Cp1252ToUtf8("\x81"), "\u0081");                    // undefined: C1 control
  // Built with an explicit length of three so the embedded NUL actually reaches the converter; a
  // plain literal would end at "a".
  EXPECT_EQ(Cp1252ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Text, Utf16PairsAndLoneSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u"Gr\u00FC\u00DFe"), "Gr\u00FC\u00DFe");
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F3B5"), "\U0001F3B5");
  // A high surrogate with nothing after it becomes one U+FFFD, and so does a low surrogate with no
  // high one before it, after which decoding goes on with the next unit.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\uFFFD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'a'}), "\uFFFDa");
}

TEST(Text, Utf16FromBytesBothOrdersIgnoringOddByte) {
  // The flag picks the byte order, false reading the low byte first and true the high byte first;
  // the fifth byte of the first case has no partner and is dropped.
  EXPECT_EQ(Utf16FromBytes(std::string("A\0B\0C", 5), false), u"AB");
  EXPECT_EQ(Utf16FromBytes(std::string("\0A\0B", 4), true), u"AB");
}

TEST(Text, DecodeUtf8) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"\xC3\xA4", "\u00E4"},
      {"\xE2\x82\xAC", "\u20AC"},
      {"\xF0\x9F\x8E\xB5", "\U0001F3B5"},  // four-byte sequences are accepted
      {"\xC3", std::nullopt},              // cut off
      {"\xE2\x82", std::nullopt},
      {"\x80", std::nullopt},              // stray continuation
      {"\xC3\x41", std::nullopt},          // missing continuation
      {"\xE4rger", std::nullopt},          // single-byte text is not UTF-8
      {"\xF8\x88\x80\x80\x80", std::nullopt},
      {"\xF4\x90\x80\x80", std::nullopt},  // above U+10FFFF
      {"\xC1\x81", "A"},                   // overlong form decodes to its code point
      {"\xED\xA0\x80", "\uFFFD"},          // encoded surrogate
  };
  // A std::nullopt expectation means the whole input is refused, not partly decoded.
  for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
}

TEST(Text, SplitLinesLikeATextFile) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitLines(""), V{});
  EXPECT_EQ(SplitLines("a"), V{"a"});
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (V{"a", "b", "c", "d"}));
  // A final line ending adds no empty line after it, yet "\n" alone still yields one empty line.
  EXPECT_EQ(SplitLines("a\r\n"), V{"a"});
  EXPECT_EQ(SplitLines("a\n\nb\n"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitLines("\n"), V{""});
  EXPECT_EQ(SplitLines("a\n\r"), (V{"a", ""}));  // LF CR is two endings
}

TEST(Text, UpperAsciiTouchesOnlyLetters) {
  EXPECT_EQ(UpperAscii("track.Mp3"), "TRACK.MP3");
  EXPECT_EQ(UpperAscii("\u00e4.flac"), "\u00e4.FLAC");
}

TEST(Text, StreamAddressIsHttpInAnyCaseAtTheStart) {
  const std::pair<const char*, bool> cases[] = {
      {"http://radio.example/live", true}, {"HTTPS://radio.example", true}, {"hTtPx", true},
      {"http", true},  // the four letters are enough, as in the player
      {"htt", false},  {"", false},  {" http://x", false},  {"/music/http.mp3", false},
      {"file:///a.mp3", false},
  };
  for (const auto& [name, address] : cases) EXPECT_EQ(IsStreamAddress(name), address) << name;
}

}  // namespace
}  // namespace vrl

#include "metadata/vrl_tag_text.h"

namespace vrl {
namespace {

TEST(TagText, ParseTrackNumber) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"", 0},       {"5", 5},         {"300", 44},   {"255", 255},  {" 7", 7},
      {"+7", 7},     {"-1", 255},      {"3/12", 3},   {"03/12", 3},  {"300/12", 44},
      {"/12", 0},    {"12a", 12},      {"A1", 0},     {"7 ", 7},     {"1 / 2", 1},
      {"4a/12", 4},  {"x/12", 0},
      {"99999999999999999999999", 255},  // 10^23 - 1 is 255 modulo 256
  };
  // The cases expect the leading digits to be read up to the first other character and the result
  // folded into 0..255, so "300" gives 300 - 256 = 44 and "-1" gives 255.
  for (const Case& c : cases) EXPECT_EQ(ParseTrackNumber(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace vrl
