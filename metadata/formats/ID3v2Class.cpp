#include "metadata/formats/ID3v2Class.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

constexpr size_t kHeaderSize = 10;  // tag header and frame header alike
constexpr size_t kID3v1Size = 128;

constexpr std::array<std::string_view, 21> kPictureTypes = {
    "Other",
    "32x32 pixels 'file icon' (PNG only)",
    "Other file icon",
    "Cover (front)",
    "Cover (back)",
    "Leaflet page",
    "Media (e.g. label side of CD)",
    "Lead artist/lead performer/soloist",
    "Artist/performer",
    "Conductor",
    "Band/Orchestra",
    "Composer",
    "Lyricist/text writer",
    "Recording Location",
    "During recording",
    "During performance",
    "Movie/video screen capture",
    "A bright coloured fish",
    "Illustration",
    "Band/artist logotype",
    "Publisher/Studio logotype",
};

bool IsIdChar(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return std::string(s);
}

std::unique_ptr<TTag> CreateFrame(const std::string& id) {
  if (id[0] == 'T') return std::make_unique<TTxxxTag>(id);
  if (id == "WXXX") return std::make_unique<TWXXXTag>(id);
  if (id[0] == 'W') return std::make_unique<TWURLTag>(id);
  if (id == "COMM") return std::make_unique<TCOMMTag>(id);
  if (id == "APIC") return std::make_unique<TAPICTag>(id);
  if (id == "PRIV") return std::make_unique<TPRIVTag>(id);
  return std::make_unique<TUnknownTag>(id);
}

}  // namespace

// Sequential reading of one frame body: never past the body's end nor the
// source's, through a small window so a body is not read byte by byte from
// the source and a large one is not read at all unless asked.
class TFrameReader {
 public:
  TFrameReader(TByteSource& source, uint64_t start, uint64_t size)
      : source_(source), start_(start), size_(size), pos_(start),
        limit_(std::min(start + size, source.Size())) {}

  uint64_t Consumed() const { return pos_ - start_; }
  int64_t Left() const { return static_cast<int64_t>(size_ - Consumed()); }
  // True when the whole body lies inside the source.
  bool Complete() const { return start_ + size_ <= source_.Size(); }

  bool Byte(uint8_t& b) {
    if (pos_ >= limit_) return false;
    if (pos_ < windowStart_ || pos_ >= windowStart_ + windowLength_) {
      windowStart_ = pos_;
      windowLength_ = source_.ReadAt(pos_, window_, static_cast<size_t>(std::min<uint64_t>(sizeof window_, limit_ - pos_)));
      if (windowLength_ == 0) return false;
    }
    b = window_[pos_++ - windowStart_];
    return true;
  }

  // Up to n bytes (fewer at the end of the body or source).
  std::string Bytes(uint64_t n) {
    const uint64_t count = std::min(n, limit_ > pos_ ? limit_ - pos_ : 0);
    std::string out(static_cast<size_t>(count), '\0');
    out.resize(source_.ReadAt(pos_, out.data(), out.size()));
    pos_ += out.size();
    return out;
  }

  // The rest of the body, left in the source.
  TBodyBytes Rest() {
    TBodyBytes rest;
    rest.source_ = &source_;
    rest.offset_ = pos_;
    rest.size_ = static_cast<uint64_t>(std::max<int64_t>(Left(), 0));
    pos_ = start_ + size_;
    return rest;
  }

  // A text of at most budget bytes in the given encoding; a zero byte (or a
  // zero unit) ends it and is consumed. bigEndian reports the byte order a
  // UTF-16 text was read in.
  std::string Text(int64_t budget, uint8_t encoding, bool& bigEndian);

 private:
  std::string SingleByteText(uint64_t stop, uint8_t encoding);
  std::string Utf16Text(uint64_t stop, uint8_t encoding, bool& bigEndian);

  TByteSource& source_;
  const uint64_t start_, size_;
  uint64_t pos_;
  const uint64_t limit_;
  uint8_t window_[512];
  uint64_t windowStart_ = 0;
  size_t windowLength_ = 0;
};

std::string TFrameReader::Text(int64_t budget, uint8_t encoding, bool& bigEndian) {
  if (budget <= 0) return {};
  const uint64_t stop = pos_ + static_cast<uint64_t>(budget);
  if (encoding == kEncodingUtf16 || encoding == kEncodingUtf16BE) return Utf16Text(stop, encoding, bigEndian);
  return SingleByteText(stop, encoding);
}

std::string TFrameReader::SingleByteText(uint64_t stop, uint8_t encoding) {
  std::string bytes;
  uint8_t b;
  while (pos_ < stop && Byte(b) && b != 0) bytes += static_cast<char>(b);
  if (encoding == kEncodingUtf8) {
    // Text that is not UTF-8 after all is shown byte for byte rather than lost.
    if (std::optional<std::string> utf8 = DecodeUtf8(bytes)) return *std::move(utf8);
  }
  return Cp1252ToUtf8(bytes);
}

// Encoding 1 starts little-endian unless its first unit is a byte-order mark;
// encoding 2 is big-endian (ID3v2.4) and has no mark.
std::string TFrameReader::Utf16Text(uint64_t stop, uint8_t encoding, bool& bigEndian) {
  const uint64_t evenStop = pos_ + ((stop - pos_) & ~uint64_t{1});
  bigEndian = encoding == kEncodingUtf16BE;
  std::u16string units;
  bool first = encoding == kEncodingUtf16;
  uint8_t a, b;
  while (pos_ < evenStop && Byte(a) && Byte(b)) {
    if (first) {
      first = false;
      if (a == 0xFF && b == 0xFE) continue;
      if (a == 0xFE && b == 0xFF) {
        bigEndian = true;
        continue;
      }
    }
    const auto unit = static_cast<char16_t>(bigEndian ? a << 8 | b : b << 8 | a);
    if (unit == 0) break;
    units += unit;
  }
  return Utf16ToUtf8(units);
}

std::string TBodyBytes::Copy() const {
  if (!source_) return {};
  std::string out(static_cast<size_t>(size_), '\0');
  out.resize(source_->ReadAt(offset_, out.data(), out.size()));
  return out;
}

std::string_view PictureTypeName(uint8_t type) { return kPictureTypes[type < kPictureTypes.size() ? type : 0]; }

void TEncodingTag::ReadEncoding(TFrameReader& body) {
  uint8_t b;
  if (body.Byte(b)) encoding_ = b <= kEncodingUtf8 ? b : uint8_t{kEncodingOther};
}

std::string TEncodingTag::ReadEncodedText(TFrameReader& body, int64_t budget) {
  return body.Text(budget, encoding_, bigEndian_);
}

bool TTxxxTag::ReadBody(TFrameReader& body) {
  if (body.Left() <= 0) return true;
  ReadEncoding(body);
  text_ = ReadEncodedText(body, body.Left());
  if (Identifier() == "TXXX" && body.Left() > 0) value_ = ReadEncodedText(body, body.Left());
  return true;
}

bool TWURLTag::ReadBody(TFrameReader& body) {
  url_ = Cp1252ToUtf8(body.Bytes(static_cast<uint64_t>(body.Left())));
  return true;
}

bool TWXXXTag::ReadBody(TFrameReader& body) {
  if (body.Left() <= 0) return true;
  ReadEncoding(body);
  description_ = ReadEncodedText(body, body.Left());
  bool unused;
  url_ = body.Text(body.Left(), kEncodingLatin1, unused);
  return true;
}

bool TCOMMTag::ReadBody(TFrameReader& body) {
  if (body.Left() <= 0) return true;
  ReadEncoding(body);
  language_ = body.Bytes(std::min<int64_t>(3, body.Left()));
  description_ = ReadEncodedText(body, body.Left());
  text_ = ReadEncodedText(body, body.Left());
  return true;
}

bool TAPICTag::ReadBody(TFrameReader& body) {
  if (!body.Complete()) return false;
  if (body.Left() <= 0) return true;
  ReadEncoding(body);
  bool unused;
  mimeType_ = body.Text(body.Left() - 2, kEncodingLatin1, unused);
  uint8_t type = 0;
  if (body.Byte(type) && type > 20) type = 0;
  pictureType_ = type;
  description_ = ReadEncodedText(body, body.Left() - 2);
  picture_ = body.Rest();
  return true;
}

bool TPRIVTag::ReadBody(TFrameReader& body) {
  if (!body.Complete()) return false;
  bool unused;
  owner_ = body.Text(body.Left(), kEncodingLatin1, unused);
  data_ = body.Rest();
  return true;
}

bool TUnknownTag::ReadBody(TFrameReader& body) {
  if (!body.Complete()) return false;
  data_ = body.Rest();
  return true;
}

bool TID3v1Tag::ReadBody(TFrameReader& body) {
  const std::string b = body.Bytes(kID3v1Size);
  if (b.size() != kID3v1Size || b.compare(0, 3, "TAG") != 0) return false;
  auto field = [&b](size_t at, size_t n) { return Cp1252ToUtf8(Trim(std::string_view(b).substr(at, n))); };
  title_ = field(3, 30);
  artist_ = field(33, 30);
  album_ = field(63, 30);
  year_ = field(93, 4);
  version11_ = b[125] == 0 && b[126] != 0;
  comment_ = field(97, version11_ ? 28 : 30);
  track_ = version11_ ? static_cast<uint8_t>(b[126]) : 0;
  genre_ = static_cast<uint8_t>(b[127]);
  return true;
}

TID3v2Class::TID3v2Class(const std::string& fileName)
    : stream_(std::make_unique<TUnicodeFileStream>(fileName, TUnicodeFileStream::fmOpenRead |
                                                                 TUnicodeFileStream::fmShareDenyWrite)),
      fileName_(fileName) {
  if (!Load(*stream_))
    throw std::runtime_error("Cannot read the ID3v2 tag of " + fileName + ": a frame runs past the end of the file");
}

void TID3v2Class::Reset() {
  tagFound_ = false;
  tagSize_ = 0;
  version_ = 0;
  id3v1Present_ = false;
  modified_ = false;
  frames_.clear();
}

bool TID3v2Class::Load(TByteSource& source) {
  Reset();
  ReadID3v1(source);

  uint8_t h[kHeaderSize];
  if (source.ReadAt(0, h, kHeaderSize) != kHeaderSize || std::memcmp(h, "ID3", 3) != 0) return true;
  tagFound_ = true;
  const uint32_t headerSize = GetSyncSafe32(h + 6);
  uint64_t tagSize = headerSize;
  version_ = static_cast<uint16_t>(h[3] << 8 | h[4]);
  if (version_ < 0x0300) {
    tagSize_ = headerSize;
    return true;
  }

  uint64_t pos = kHeaderSize;
  if (h[5] & 0x40) {
    // Extended header. In ID3v2.3 its size is plain and leaves out its own
    // four bytes; in ID3v2.4 it is syncsafe and counts them.
    uint8_t e[4] = {};
    source.ReadAt(pos, e, 4);
    const bool v24 = h[3] == 4;
    const uint32_t extSize = v24 ? GetSyncSafe32(e) : GetU32BE(e);
    pos += 4 + (v24 ? std::max<uint32_t>(extSize, 4) - 4 : extSize);
    tagSize += extSize;
  }
  tagSize_ = static_cast<uint32_t>(std::min<uint64_t>(tagSize, UINT32_MAX));

  if (!ReadFrames(source, pos, kHeaderSize + uint64_t{headerSize})) {
    Reset();
    return false;
  }
  return true;
}

bool TID3v2Class::ReadID3v1(TByteSource& source) {
  if (source.Size() < kID3v1Size) return false;
  auto tag = std::make_unique<TID3v1Tag>();
  TFrameReader body(source, source.Size() - kID3v1Size, kID3v1Size);
  if (!tag->ReadBody(body)) return false;
  tag->loaded_ = true;
  frames_.push_back(std::move(tag));
  id3v1Present_ = true;
  return true;
}

// Frames follow one another until an identifier with other characters than
// 0-9 and A-Z (padding, garbage) or the end of the source; the walk goes on
// while the position is below the tag size. Every frame moves it forward by
// at least its header.
bool TID3v2Class::ReadFrames(TByteSource& source, uint64_t pos, uint64_t framesEnd) {
  do {
    uint8_t h[kHeaderSize];
    if (source.ReadAt(pos, h, kHeaderSize) != kHeaderSize) break;
    if (!std::all_of(h, h + 4, IsIdChar)) break;
    const uint64_t bodySize = FrameBodySize(source, h, pos, framesEnd);
    std::unique_ptr<TTag> frame = CreateFrame(std::string(reinterpret_cast<const char*>(h), 4));
    frame->flags_ = GetU16BE(h + 8);
    TFrameReader body(source, pos + kHeaderSize, bodySize);
    if (!frame->ReadBody(body)) return false;
    frame->loaded_ = true;
    frames_.push_back(std::move(frame));
    pos += kHeaderSize + bodySize;
  } while (pos < tagSize_ && frames_.size() < kMaxFrames);
  return true;
}

namespace {

// Whether a frame may end at pos: the end of the frames, a frame header that
// fits in the frames, or padding (ten zero bytes, or zeros up to the end).
// The header's size is checked too, as the smaller syncsafe reading: four
// identifier characters alone turn up inside texts ("ABCD", "1999"), and
// their "size" then reaches far beyond the tag.
bool IsFrameBoundary(TByteSource& source, uint64_t pos, uint64_t framesEnd) {
  if (pos == framesEnd) return true;
  if (pos > framesEnd) return false;
  uint8_t b[kHeaderSize];
  const size_t n = source.ReadAt(pos, b, static_cast<size_t>(std::min<uint64_t>(kHeaderSize, framesEnd - pos)));
  if (n == kHeaderSize && std::all_of(b, b + 4, IsIdChar))
    return GetSyncSafe32(b + 4) <= framesEnd - pos - kHeaderSize;
  return n > 0 && std::all_of(b, b + n, [](uint8_t c) { return c == 0; });
}

}  // namespace

// ID3v2.4 frame sizes are syncsafe; some writers put plain sizes into 2.4
// tags all the same. The plain size is taken only where the syncsafe one does
// not end at a frame boundary and the plain one does.
uint64_t TID3v2Class::FrameBodySize(TByteSource& source, const uint8_t* header, uint64_t pos,
                                    uint64_t framesEnd) const {
  const uint32_t plain = GetU32BE(header + 4);
  if ((version_ >> 8) != 4) return plain;
  const uint32_t syncsafe = GetSyncSafe32(header + 4);
  if (syncsafe == plain) return plain;
  const bool isSyncsafe = ((header[4] | header[5] | header[6] | header[7]) & 0x80) == 0;
  const uint64_t bodyStart = pos + kHeaderSize;
  if (isSyncsafe && IsFrameBoundary(source, bodyStart + syncsafe, framesEnd)) return syncsafe;
  if (IsFrameBoundary(source, bodyStart + plain, framesEnd)) return plain;
  return syncsafe;
}

}  // namespace vrl
