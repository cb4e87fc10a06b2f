#include "playlist_files/vrl_xml_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vrl {

namespace {

constexpr size_t kBlock = 1 << 20;
// Longer tags and comments, or deeper nesting, are left to the full parser;
// they bound what one tag can make the scanner hold.
constexpr size_t kMaxMarkup = 64 << 20;
constexpr size_t kMaxDepth = 256;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }

bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Bytes a value cannot simply keep.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> special{};
  for (unsigned char c : {'\0', '\t', '\n', '\r', '&', '<'}) special[c] = true;
  return special;
}();

bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

char* PutUtf8(char* out, uint32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// "#65", "#x41": the character's number; false for anything else.
bool CharacterReference(std::string_view ref, uint32_t& c) {
  const bool hex = ref.size() > 1 && ref[1] == 'x';
  const std::string_view digits = ref.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > (hex ? 6u : 7u)) return false;
  c = 0;
  for (char d : digits) {
    uint32_t v;
    if (d >= '0' && d <= '9') v = static_cast<uint32_t>(d - '0');
    else if (hex && d >= 'a' && d <= 'f') v = static_cast<uint32_t>(d - 'a' + 10);
    else if (hex && d >= 'A' && d <= 'F') v = static_cast<uint32_t>(d - 'A' + 10);
    else return false;
    c = c * (hex ? 16 : 10) + v;
  }
  return IsXmlChar(c);
}

// The encoding a declaration names is UTF-8, or it names none.
bool DeclaresUtf8(std::string_view declaration) {
  const size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return true;
  if (declaration.find("encoding", at + 1) != std::string_view::npos) return false;
  size_t i = at + 8;
  while (i < declaration.size() && IsSpace(declaration[i])) ++i;
  if (i == declaration.size() || declaration[i] != '=') return false;
  ++i;
  while (i < declaration.size() && IsSpace(declaration[i])) ++i;
  if (i == declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return false;
  const size_t close = declaration.find(declaration[i], i + 1);
  if (close == std::string_view::npos) return false;
  const std::string_view name = declaration.substr(i + 1, close - i - 1);
  return name.size() == 5 && (name[0] | ' ') == 'u' && (name[1] | ' ') == 't' && (name[2] | ' ') == 'f' &&
         name[3] == '-' && name[4] == '8';
}

}  // namespace

TXmlScanner::TXmlScanner(const std::string& path) : file_(std::fopen(path.c_str(), "rb")), buffer_(kBlock) {}

TXmlScanner::~TXmlScanner() {
  if (file_) std::fclose(file_);
}

TXmlScanner::TEvent TXmlScanner::Fail() {
  final_ = Unsupported;
  return Unsupported;
}

bool TXmlScanner::Have(size_t n) {
  while (end_ - pos_ < n) {
    if (eof_ || !file_) return false;
    if (pos_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
    end_ += got;
    if (got == 0) eof_ = true;
  }
  return true;
}

TXmlScanner::TEvent TXmlScanner::Next() {
  if (final_ != Start) return final_;
  if (!file_) return Fail();
  if (!started_) {
    started_ = true;
    if (!SkipProlog()) return Fail();
  }
  if (pendingEnd_) {
    pendingEnd_ = false;
    if (depth_ == 1) rootEnded_ = true;
    return End;
  }
  for (;;) {
    while ((pos_ < end_ || Have(1)) && IsSpace(buffer_[pos_])) ++pos_;
    if (!Have(1)) {
      // The end of the file, or a read error, which the full parser reports.
      if (!rootEnded_ || std::ferror(file_)) return Fail();
      final_ = Done;
      return Done;
    }
    if (buffer_[pos_] != '<' || !Have(2)) return Fail();
    const char second = buffer_[pos_ + 1];
    if (second == '!') {
      if (!SkipComment()) return Fail();
      continue;
    }
    if (second == '?') return Fail();
    const size_t length = TagLength();
    if (length == 0) return Fail();
    return second == '/' ? ReadEnd(length) : ReadStart(length);
  }
}

// A byte order mark and a declaration of UTF-8 (or of no encoding) at the
// very start; anything else starting with "<?" is left to the full parser.
bool TXmlScanner::SkipProlog() {
  if (Have(3) && std::memcmp(&buffer_[pos_], "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
  if (!Have(6) || std::memcmp(&buffer_[pos_], "<?xml", 5) != 0) return true;
  if (!IsSpace(buffer_[pos_ + 5])) return false;
  for (size_t i = 6; i < kMaxMarkup; ++i) {
    if (!Have(i + 2) || buffer_[pos_ + i] == '\0') return false;
    if (buffer_[pos_ + i] == '?' && buffer_[pos_ + i + 1] == '>') {
      if (!DeclaresUtf8(std::string_view(&buffer_[pos_ + 5], i - 5))) return false;
      pos_ += i + 2;
      return true;
    }
  }
  return false;
}

bool TXmlScanner::SkipComment() {
  if (!Have(4) || std::memcmp(&buffer_[pos_], "<!--", 4) != 0) return false;
  for (size_t i = 4; i < kMaxMarkup; ++i) {
    if (!Have(i + 3) || buffer_[pos_ + i] == '\0') return false;
    if (std::memcmp(&buffer_[pos_ + i], "-->", 3) == 0) {
      pos_ += i + 3;
      return true;
    }
  }
  return false;
}

// Quoted values are passed over whole, so a '>' in one does not end the tag.
size_t TXmlScanner::TagLength() {
  size_t i = 1;
  for (;;) {
    if (i >= end_ - pos_ && (i >= kMaxMarkup || !Have(i + 1))) return 0;
    const char c = buffer_[pos_ + i];
    if (c == '>') return i + 1;
    if (c == '\0' || c == '<') return 0;
    if (c != '"' && c != '\'') {
      ++i;
      continue;
    }
    for (++i;;) {
      if (i >= kMaxMarkup || !Have(i + 1)) return 0;
      const char* from = &buffer_[pos_ + i];
      const auto* close = static_cast<const char*>(std::memchr(from, c, end_ - pos_ - i));
      if (close) {
        i += static_cast<size_t>(close - from) + 1;
        break;
      }
      i = end_ - pos_;
    }
  }
}

TXmlScanner::TEvent TXmlScanner::ReadStart(size_t length) {
  if (rootEnded_ || open_.size() >= kMaxDepth) return Fail();
  char* p = &buffer_[pos_ + 1];
  char* const close = &buffer_[pos_ + length - 1];  // the '>'
  if (!IsNameStart(*p)) return Fail();
  char* nameEnd = p + 1;
  while (IsNameChar(*nameEnd)) ++nameEnd;
  name_ = std::string_view(p, static_cast<size_t>(nameEnd - p));
  p = nameEnd;
  attributes_.clear();
  bool empty = false;
  for (;;) {
    const char* before = p;
    while (IsSpace(*p)) ++p;
    if (p == close) break;
    if (*p == '/' && p + 1 == close) {
      empty = true;
      break;
    }
    if (p == before || !IsNameStart(*p)) return Fail();
    char* attributeName = p++;
    while (IsNameChar(*p)) ++p;
    const std::string_view attribute(attributeName, static_cast<size_t>(p - attributeName));
    while (IsSpace(*p)) ++p;
    if (p == close || *p != '=') return Fail();
    ++p;
    while (IsSpace(*p)) ++p;
    if (*p != '"' && *p != '\'') return Fail();
    char* value = ++p;
    auto* valueEnd = static_cast<char*>(std::memchr(value, p[-1], static_cast<size_t>(close - value)));
    if (!valueEnd) return Fail();
    p = valueEnd + 1;
    if (!DecodeValue(value, valueEnd)) return Fail();
    attributes_.push_back({attribute, std::string_view(value, static_cast<size_t>(valueEnd - value))});
  }
  pos_ += length;
  if (empty) {
    depth_ = static_cast<int>(open_.size()) + 1;
    pendingEnd_ = true;
  } else {
    open_.emplace_back(name_);
    depth_ = static_cast<int>(open_.size());
  }
  return Start;
}

TXmlScanner::TEvent TXmlScanner::ReadEnd(size_t length) {
  const char* p = &buffer_[pos_ + 2];
  const char* const close = &buffer_[pos_ + length - 1];
  const char* nameEnd = p;
  while (IsNameChar(*nameEnd)) ++nameEnd;
  const std::string_view name(p, static_cast<size_t>(nameEnd - p));
  while (IsSpace(*nameEnd)) ++nameEnd;
  if (nameEnd != close || open_.empty() || open_.back() != name) return Fail();
  depth_ = static_cast<int>(open_.size());
  open_.pop_back();
  if (open_.empty()) rootEnded_ = true;
  pos_ += length;
  return End;
}

// Tabs and line breaks become spaces (a CR LF pair one), as attribute-value
// normalisation has it; references become the characters they name.
bool TXmlScanner::DecodeValue(char* begin, char*& end) {
  char* in = begin;
  char* out = begin;
  while (in < end) {
    char* run = in;
    while (in < end && !kSpecial[static_cast<unsigned char>(*in)]) ++in;
    if (out != run) std::memmove(out, run, static_cast<size_t>(in - run));
    out += in - run;
    if (in == end) break;
    switch (*in) {
      case '\t':
      case '\n':
        *out++ = ' ';
        ++in;
        break;
      case '\r':
        *out++ = ' ';
        ++in;
        if (in < end && *in == '\n') ++in;
        break;
      case '&': {
        auto* semicolon = static_cast<char*>(std::memchr(in, ';', static_cast<size_t>(std::min<ptrdiff_t>(end - in, 12))));
        if (!semicolon) return false;
        const std::string_view ref(in + 1, static_cast<size_t>(semicolon - in - 1));
        uint32_t c = 0;
        if (ref == "lt") *out++ = '<';
        else if (ref == "gt") *out++ = '>';
        else if (ref == "amp") *out++ = '&';
        else if (ref == "apos") *out++ = '\'';
        else if (ref == "quot") *out++ = '"';
        else if (!ref.empty() && ref[0] == '#' && CharacterReference(ref, c)) out = PutUtf8(out, c);
        else return false;
        in = semicolon + 1;
        break;
      }
      default:  // NUL or '<'
        return false;
    }
  }
  end = out;
  return true;
}

}  // namespace vrl
