#include "metadata/vrl_tag_text.h"

namespace vrl {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses [blanks][sign]digits at the start of text. Returns the low eight bits
// of the value (taken modulo 256 digit by digit, so long texts cannot
// overflow) and how many characters were used; used == 0 when there are no
// digits.
uint8_t LeadingNumber(std::string_view text, size_t& used) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  size_t digitsStart = i;
  unsigned value = 0;
  while (i < text.size() && IsDigit(text[i])) value = (value * 10 + unsigned(text[i++] - '0')) & 0xFF;
  used = i == digitsStart ? 0 : i;
  return static_cast<uint8_t>(negative ? (256 - value) & 0xFF : value);
}

}  // namespace

uint8_t ParseTrackNumber(std::string_view text) {
  size_t used = 0;
  uint8_t whole = LeadingNumber(text, used);
  if (used != 0 && used == text.size()) return whole;

  std::string_view beforeSlash = text.substr(0, text.find('/'));
  uint8_t n = LeadingNumber(beforeSlash, used);
  if (used != 0 && used == beforeSlash.size()) return n;

  // Leading decimal digits only: no blanks, no sign.
  unsigned value = 0;
  for (size_t i = 0; i < text.size() && IsDigit(text[i]); ++i)
    value = (value * 10 + unsigned(text[i] - '0')) & 0xFF;
  return static_cast<uint8_t>(value);
}


std::string FirstChars(const std::string& utf8, size_t count) {
  size_t i = 0;
  for (size_t seen = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    if (seen++ == count) break;
  }
  return utf8.substr(0, i);
}

}  // namespace vrl
