#include "metadata/formats/APEtag.h"

#include <algorithm>
#include <cstring>

#include "metadata/formats/vrl_tag_locators.h"

namespace vrl {

namespace {

// A key longer than this is kept cut; APEv2 keys have at most 255 characters.
constexpr size_t kMaxKeyKept = 1024;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return std::string(s);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameKey(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// Length of bytes without a UTF-8 sequence that the end cuts off.
size_t WithoutCutSequence(const char* bytes, size_t length) {
  for (size_t back = 1; back <= 4 && back <= length; ++back) {
    const auto c = static_cast<unsigned char>(bytes[length - back]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte: look further back
    const size_t needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return needed > back ? length - back : length;
  }
  return length;
}

// Reads the key that starts at pos up to its zero byte (or the end of the
// source); returns the position after it. Memory stays bounded by kMaxKeyKept.
uint64_t ReadKey(TByteSource& source, uint64_t pos, std::string& key) {
  char chunk[256];
  for (;;) {
    const size_t got = source.ReadAt(pos, chunk, sizeof chunk);
    if (got == 0) return pos;
    const void* zero = std::memchr(chunk, 0, got);
    const size_t used = zero ? static_cast<size_t>(static_cast<const char*>(zero) - chunk) : got;
    key.append(chunk, std::min(used, kMaxKeyKept - std::min(key.size(), kMaxKeyKept)));
    pos += used;
    if (zero) return pos + 1;
  }
}

}  // namespace

void TAPETag::Reset() { *this = TAPETag(); }

bool TAPETag::LoadFile(const std::string& path) {
  Reset();
  TFileSource source;
  return source.Open(path) && Load(source);
}

bool TAPETag::Load(TByteSource& source) {
  Reset();
  const TAPELocation loc = LocateAPE(source);
  if (!loc.Exists) return loc.Readable;
  exists_ = true;
  size_ = static_cast<int32_t>(loc.Size);
  // A size reaching before the start of the file leaves the item list empty.
  if (loc.Size <= loc.TagEnd) ReadItems(source, loc.TagEnd - loc.Size, loc.ItemCount);
  return true;
}

// Items follow one another from the position the footer's size gives. Every
// item moves forward by at least its eight-byte head, so the walk ends at the
// end of the source however large the stated count is.
void TAPETag::ReadItems(TByteSource& source, uint64_t pos, uint32_t count) {
  const uint64_t fileSize = source.Size();
  count = std::min(count, kMaxItems);
  for (uint32_t i = 0; i < count && pos < fileSize; ++i) {
    uint8_t head[8];
    if (source.ReadAt(pos, head, sizeof head) != sizeof head) return;
    const uint32_t valueSize = GetU32LE(head);  // then 32 bits of item flags, unused

    std::string key;
    const uint64_t valuePos = ReadKey(source, pos + sizeof head, key);

    char value[kValueBufferSize] = {};
    const size_t got = source.ReadAt(valuePos, value, std::min<size_t>(valueSize, kValueBufferSize));
    if (got < valueSize) {
      const size_t kept = WithoutCutSequence(value, got);
      std::memset(value + kept, 0, got - kept);
    }
    items_.push_back({Trim(key), Trim(std::string_view(value, kValueBufferSize))});
    pos = valuePos + valueSize;
  }
}

std::string TAPETag::Value(std::string_view key) const {
  for (const Item& item : items_)
    if (SameKey(item.key, key)) return item.value;
  return {};
}

}  // namespace vrl
