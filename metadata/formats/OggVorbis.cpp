#include "metadata/formats/OggVorbis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "metadata/formats/vrl_tag_locators.h"
#include "metadata/vrl_tag_text.h"
#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

constexpr size_t kPageHeaderSize = 27;
constexpr size_t kItemCap = 250;  // bytes of a comment item that are looked at
// The last page is looked for in the final 272 windows of 241 bytes: they
// cover the largest page there can be (27 + 255 + 255 * 255 = 65,307 bytes).
constexpr uint64_t kTailSpan = 272 * 241;
constexpr uint64_t kTailGap = 10;

struct VendorVersion {
  const char* vendor;
  const char* version;
};

// Vendor strings as the named encoder releases write them.
constexpr VendorVersion kVendorVersions[] = {
    {"Xiphophorus libVorbis I 20000508", "1.0 beta 1 or beta 2"},
    {"Xiphophorus libVorbis I 20001031", "1.0 beta 3"},
    {"Xiphophorus libVorbis I 20010225", "1.0 beta 4"},
    {"Xiphophorus libVorbis I 20010615", "1.0 rc1"},
    {"Xiphophorus libVorbis I 20010813", "1.0 rc2"},
    {"Xiphophorus libVorbis I 20010816 (gtune 1)", "1.0 RC2 GT1"},
    {"Xiphophorus libVorbis I 20011014 (GTune 2)", "1.0 RC2 GT2"},
    {"Xiphophorus libVorbis I 20011217", "1.0 rc3"},
    {"Xiphophorus libVorbis I 20011231", "1.0 rc3"},
    {"Xiph.Org libVorbis I 20020717", "1.0"},
    {"Xiph.Org/Sjeng.Org libVorbis I 20020717 (GTune 3, beta 1)", "1.0 GT3b1"},
    {"Xiph.Org libVorbis I 20030308", "Post 1.0 CVS"},
    {"Xiph.Org libVorbis I 20030909 (1.0.1)", "1.0.1"},
    {"Xiph.Org libVorbis I 20030909", "1.0.1"},
    {"Xiph.Org/Sjeng.Org libVorbis I 20030909 (GTune 3, beta 2) EXPERIMENTAL",
     "Experimental GT3b2"},
    {"Xiph.Org libVorbis I 20031230 (1.0.1)", "Post 1.0.1 CVS"},
    {"Xiph.Org/Sjeng.Org libVorbis I 20031230 (GTune 3, beta 2)", "GT3b2"},
    // aoTuV beta 2 writes two blanks before the parenthesis.
    {"AO; aoTuV b2 [20040420]  (based on Xiph.Org's 1.0.1)", "1.0.1 aoTuV beta 2"},
    {"Xiph.Org libVorbis I 20040629", "1.1"},
    {"Xiph.Org libVorbis I 20040920", "1.1 with impulse_trigger_profile"},
    {"AO; aoTuV b3 [20041120] (based on Xiph.Org's libVorbis)", "1.1 aoTuV beta 3"},
};

std::string_view TrimControl(std::string_view s) {
  while (!s.empty() && static_cast<uint8_t>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<uint8_t>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// Round half to even, with out-of-range values pinned to the target's range.
int64_t RoundEven(double x, int64_t hi) {
  if (!(x > 0)) return 0;
  if (x >= static_cast<double>(hi)) return hi;
  return static_cast<int64_t>(std::nearbyint(x));
}

struct OggPage {
  uint64_t dataStart = 0;
  uint8_t flags = 0;
  uint32_t serial = 0;
  uint8_t segments = 0;
  uint8_t lacing[255] = {};
  uint64_t DataEnd() const {
    uint64_t end = dataStart;
    for (unsigned i = 0; i < segments; ++i) end += lacing[i];
    return end;
  }
};

bool ReadPage(TByteSource& source, uint64_t at, OggPage& page) {
  uint8_t h[kPageHeaderSize];
  if (source.ReadAt(at, h, sizeof h) != sizeof h || std::memcmp(h, "OggS", 4) != 0) return false;
  page.flags = h[5];
  page.serial = GetU32LE(h + 14);
  page.segments = h[26];
  if (source.ReadAt(at + kPageHeaderSize, page.lacing, page.segments) != page.segments) return false;
  page.dataStart = at + kPageHeaderSize + page.segments;
  return true;
}

// The bytes of the packets of one logical stream, in order, across page
// boundaries: a packet goes on over segments of 255 bytes and continues on the
// next page of the same stream. Every step moves forward in the file, so a
// walk ends at the end of the file whatever the pages say.
class OggPacketCursor {
 public:
  explicit OggPacketCursor(TByteSource& source) : source_(source) {}

  // The first packet that begins on the page at offset.
  bool Start(uint64_t offset) {
    if (!ReadPage(source_, offset, page_)) return false;
    serial_ = page_.serial;
    EnterPage();
    return true;
  }

  // Copies n bytes of the current packet; false when the packet (or the
  // file) ends first. got tells how many were copied.
  bool Read(void* out, size_t n, size_t* got = nullptr) {
    uint64_t left = n;
    bool ok = Consume(static_cast<uint8_t*>(out), left);
    if (got) *got = n - static_cast<size_t>(left);
    return ok;
  }
  bool Skip(uint64_t n) { return Consume(nullptr, n); }  // n is a copy

  // Moves to the start of the packet after the current one.
  bool NextPacket() {
    uint64_t all = UINT64_MAX;
    Consume(nullptr, all);
    if (broken_) return false;
    ++segment_;
    used_ = 0;
    packetEnded_ = false;
    if (segment_ >= page_.segments) return NextPage(false);
    return true;
  }

 private:
  void EnterPage() {
    segment_ = 0;
    used_ = 0;
    pos_ = page_.dataStart;
  }

  // The next page of this stream; a continued packet needs the page to say so.
  bool NextPage(bool continued) {
    do {
      do {
        if (!ReadPage(source_, page_.DataEnd(), page_)) return Break();
      } while (page_.serial != serial_);
      if (continued && !(page_.flags & 1)) return Break();
    } while (page_.segments == 0);
    EnterPage();
    return true;
  }

  bool Break() {
    broken_ = true;
    return false;
  }

  // Consumes up to n bytes (n counts down what is left).
  bool Consume(uint8_t* out, uint64_t& n) {
    while (n > 0) {
      if (broken_ || packetEnded_) return false;
      if (segment_ >= page_.segments) {
        if (!NextPage(true)) return false;
        continue;
      }
      uint32_t avail = page_.lacing[segment_] - used_;
      if (avail == 0) {
        if (page_.lacing[segment_] < 255) {
          packetEnded_ = true;
          return false;
        }
        ++segment_;
        used_ = 0;
        continue;
      }
      size_t take = static_cast<size_t>(std::min<uint64_t>(avail, n));
      if (out) {
        if (source_.ReadAt(pos_, out, take) != take) return Break();
        out += take;
      }
      used_ += static_cast<uint32_t>(take);
      pos_ += take;
      n -= take;
    }
    return true;
  }

  TByteSource& source_;
  OggPage page_;
  uint32_t serial_ = 0;
  unsigned segment_ = 0;
  uint32_t used_ = 0;  // bytes of the current segment already consumed
  uint64_t pos_ = 0;
  bool packetEnded_ = false;
  bool broken_ = false;
};

}  // namespace

std::string DecodeVorbisCommentText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    uint8_t lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // A lead byte of 0xF0 and up starts four bytes; otherwise bit 5 decides
    // between three and two, continuation bytes included as leads.
    size_t length = lead >= 0xF0 ? 4 : (lead & 0x20) ? 3 : 2;
    if (i + length > bytes.size()) break;
    char32_t cp = length == 4 ? (lead & 0x07u) : length == 3 ? (lead & 0x0Fu) : (lead & 0x1Fu);
    bool good = true;
    for (size_t k = 1; k < length; ++k) {
      uint8_t c = static_cast<uint8_t>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) {
        good = false;
        break;
      }
      cp = cp << 6 | (c & 0x3Fu);
    }
    if (!good) break;
    AppendUtf8(out, cp);
    i += length;
  }
  return out;
}

bool TOggVorbis::Parse(TByteSource& source) {
  info_.FileSize = source.Size();
  info_.ID3v2Size = LocateID3v2(source).Size;

  OggPacketCursor cursor(source);
  if (!cursor.Start(info_.ID3v2Size)) return false;
  uint8_t id[30];
  if (!cursor.Read(id, sizeof id) || id[0] != 1 || std::memcmp(id + 1, "vorbis", 6) != 0) return false;
  info_.Channels = id[11];
  info_.SampleRate = GetU32LE(id + 12);
  // A negative nominal bit rate means "not set".
  int32_t nominal = static_cast<int32_t>(GetU32LE(id + 20));
  info_.BitRateNominal = nominal > 0 ? static_cast<uint16_t>(nominal / 1000) : 0;

  ReadComments(source, info_.ID3v2Size);
  ReadLastGranule(source);
  return true;
}

void TOggVorbis::ReadComments(TByteSource& source, uint64_t firstPage) {
  OggPacketCursor cursor(source);
  uint8_t head[7];
  if (!cursor.Start(firstPage) || !cursor.NextPacket() || !cursor.Read(head, sizeof head) ||
      head[0] != 3 || std::memcmp(head + 1, "vorbis", 6) != 0)
    return;

  // The vendor string, then as many comments as the count after it says.
  uint64_t items = 1;
  for (uint64_t n = 0; n < items; ++n) {
    uint8_t lengthBytes[4];
    if (!cursor.Read(lengthBytes, 4)) return;
    uint32_t length = GetU32LE(lengthBytes);
    char buffer[kItemCap] = {};
    size_t take = std::min<size_t>(length, kItemCap);
    size_t got = 0;
    bool complete = cursor.Read(buffer, take, &got) && cursor.Skip(length - take);
    // The item is text up to its first zero byte; a cut-off item keeps what
    // was there.
    std::string_view item(buffer, strnlen(buffer, got));
    StoreComment(TrimControl(item));
    if (!complete) return;
    if (n == 0) {
      uint8_t countBytes[4];
      if (!cursor.Read(countBytes, 4)) return;
      items += GetU32LE(countBytes);
    }
  }
}

void TOggVorbis::StoreComment(std::string_view item) {
  size_t eq = item.find('=');
  if (eq == std::string_view::npos) {
    if (!info_.VendorSet) {
      info_.Vendor = std::string(item);
      info_.VendorSet = true;
    }
    return;
  }
  std::string key = UpperAscii(item.substr(0, eq));
  std::string value = DecodeVorbisCommentText(TrimControl(item.substr(eq + 1)));
  TOggVorbisInfo& i = info_;
  std::string* field = key == "TITLE"         ? &i.Title
                       : key == "ARTIST"      ? &i.Artist
                       : key == "ALBUM"       ? &i.Album
                       : key == "TRACKNUMBER" ? &i.TrackString
                       : key == "DATE"        ? &i.Date
                       : key == "GENRE"       ? &i.Genre
                       : key == "COMMENT"     ? &i.Comment
                       : key == "PERFORMER"   ? &i.Performer
                       : key == "DESCRIPTION" ? &i.Description
                       : key == "WWW"         ? &i.Url
                       : key == "ENCODEDBY"   ? &i.EncodedBy
                                              : nullptr;
  if (!field) return;
  *field = std::move(value);
  if (field == &i.TrackString) i.Track = ParseTrackNumber(i.TrackString);
}

void TOggVorbis::ReadLastGranule(TByteSource& source) {
  // Page starts are looked for from 10 bytes before the end backwards over
  // the last 272 windows; nothing found leaves the sample count at 0.
  if (info_.FileSize < 4 + kTailGap) return;
  uint64_t last = info_.FileSize - kTailGap;
  uint64_t first = last > kTailSpan ? last - kTailSpan : 0;
  std::vector<uint8_t>& tail = tail_;
  tail.resize(static_cast<size_t>(info_.FileSize - first));
  tail.resize(source.ReadAt(first, tail.data(), tail.size()));
  for (uint64_t p = last + 1; p-- > first;) {
    size_t at = static_cast<size_t>(p - first);
    if (at + 4 > tail.size() || std::memcmp(tail.data() + at, "OggS", 4) != 0) continue;
    uint8_t granule[8] = {};
    source.ReadAt(p + 6, granule, sizeof granule);
    info_.Samples = static_cast<int64_t>(GetU64LE(granule));
    return;
  }
}

double TOggVorbis::Duration() const {
  if (info_.Samples > 0) return info_.SampleRate > 0 ? double(info_.Samples) / info_.SampleRate : 0;
  if (info_.BitRateNominal > 0 && info_.Channels > 0)
    return double(info_.FileSize - info_.ID3v2Size) / info_.BitRateNominal / info_.Channels / 125 * 2;
  return 0;
}

uint16_t TOggVorbis::BitRate() const {
  double duration = Duration();
  if (!(duration > 0)) return 0;
  // Kept in 16 bits like the nominal rate.
  return static_cast<uint16_t>(RoundEven(double(info_.FileSize - info_.ID3v2Size) / duration / 125, INT64_MAX));
}

bool TOggVorbis::Valid() const {
  return (info_.Channels == 1 || info_.Channels == 2 || info_.Channels == 6) && info_.SampleRate > 0 &&
         Duration() > 0.1 && BitRate() != 0;
}

std::string TOggVorbis::ChannelMode() const {
  switch (info_.Channels) {
    case 0: return "Unknown";
    case 1: return "Mono";
    case 2: return "Stereo";
    default: return "Multichannel";
  }
}

std::string TOggVorbis::Encoder() const {
  for (const VendorVersion& v : kVendorVersions)
    if (info_.Vendor == v.vendor) return v.version;
  return info_.Vendor;
}

}  // namespace vrl
