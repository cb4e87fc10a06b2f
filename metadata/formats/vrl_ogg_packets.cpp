#include "metadata/formats/vrl_ogg_packets.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "metadata/formats/vrl_tag_locators.h"
#include "metadata/vrl_tag_text.h"
#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

constexpr size_t kItemCap = 250;  // bytes of a comment item that are looked at

std::string_view TrimControl(std::string_view s) {
  while (!s.empty() && static_cast<uint8_t>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<uint8_t>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

}  // namespace

uint64_t TOggPage::DataEnd() const {
  uint64_t end = dataStart;
  for (unsigned i = 0; i < segments; ++i) end += lacing[i];
  return end;
}

bool ReadOggPage(TByteSource& source, uint64_t at, TOggPage& page) {
  uint8_t h[TOggPage::kHeaderSize];
  if (source.ReadAt(at, h, sizeof h) != sizeof h || std::memcmp(h, "OggS", 4) != 0) return false;
  page.flags = h[5];
  page.granule = static_cast<int64_t>(GetU64LE(h + 6));
  page.serial = GetU32LE(h + 14);
  page.segments = h[26];
  if (source.ReadAt(at + TOggPage::kHeaderSize, page.lacing, page.segments) != page.segments) return false;
  page.dataStart = at + TOggPage::kHeaderSize + page.segments;
  return true;
}

bool TOggPacketCursor::Start(uint64_t offset) {
  if (!ReadOggPage(source_, offset, page_)) return false;
  serial_ = page_.serial;
  EnterPage();
  return true;
}

bool TOggPacketCursor::Read(void* out, size_t n, size_t* got) {
  uint64_t left = n;
  bool ok = Consume(static_cast<uint8_t*>(out), left);
  if (got) *got = n - static_cast<size_t>(left);
  return ok;
}

bool TOggPacketCursor::NextPacket() {
  uint64_t all = UINT64_MAX;
  Consume(nullptr, all);
  if (broken_) return false;
  ++segment_;
  used_ = 0;
  packetEnded_ = false;
  if (segment_ >= page_.segments) return NextPage(false);
  return true;
}

void TOggPacketCursor::EnterPage() {
  segment_ = 0;
  used_ = 0;
  pos_ = page_.dataStart;
}

// The next page of this stream; a continued packet needs the page to say so.
bool TOggPacketCursor::NextPage(bool continued) {
  do {
    do {
      if (!ReadOggPage(source_, page_.DataEnd(), page_)) return Break();
    } while (page_.serial != serial_);
    if (continued && !(page_.flags & 1)) return Break();
  } while (page_.segments == 0);
  EnterPage();
  return true;
}

bool TOggPacketCursor::Break() {
  broken_ = true;
  return false;
}

// Consumes up to n bytes (n counts down what is left).
bool TOggPacketCursor::Consume(uint8_t* out, uint64_t& n) {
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

void TVorbisComments::Store(std::string_view item) {
  size_t eq = item.find('=');
  if (eq == std::string_view::npos) {
    if (!VendorSet) {
      Vendor = std::string(item);
      VendorSet = true;
    }
    return;
  }
  std::string key = UpperAscii(item.substr(0, eq));
  std::string value = DecodeVorbisCommentText(TrimControl(item.substr(eq + 1)));
  if (TakeReplayGainItem(key, value, Gain)) return;
  std::string* field = key == "TITLE"         ? &Title
                       : key == "ARTIST"      ? &Artist
                       : key == "ALBUM"       ? &Album
                       : key == "TRACKNUMBER" ? &TrackString
                       : key == "DATE"        ? &Date
                       : key == "GENRE"       ? &Genre
                       : key == "COMMENT"     ? &Comment
                       : key == "PERFORMER"   ? &Performer
                       : key == "DESCRIPTION" ? &Description
                       : key == "WWW"         ? &Url
                       : key == "ENCODEDBY"   ? &EncodedBy
                                              : nullptr;
  if (!field) return;
  *field = std::move(value);
  if (field == &TrackString) Track = ParseTrackNumber(TrackString);
}

void ReadVorbisCommentList(TOggPacketCursor& cursor, TVorbisComments& comments) {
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
    comments.Store(TrimControl(item));
    if (!complete) return;
    if (n == 0) {
      uint8_t countBytes[4];
      if (!cursor.Read(countBytes, 4)) return;
      items += GetU32LE(countBytes);
    }
  }
}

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

}  // namespace vrl

namespace vrl {

TOggCodec FindOggCodec(TByteSource& source) {
  TOggPacketCursor cursor(source);
  uint8_t head[8] = {};
  size_t got = 0;
  if (!cursor.Start(LocateID3v2(source).Size)) return TOggCodec::Unknown;
  cursor.Read(head, sizeof head, &got);
  if (got >= 7 && head[0] == 1 && std::memcmp(head + 1, "vorbis", 6) == 0) return TOggCodec::Vorbis;
  if (got == 8 && std::memcmp(head, "OpusHead", 8) == 0) return TOggCodec::Opus;
  if (got >= 5 && head[0] == 0x7F && std::memcmp(head + 1, "FLAC", 4) == 0) return TOggCodec::Flac;
  return TOggCodec::Unknown;
}

int64_t LastOggGranule(TByteSource& source, uint32_t serial) {
  // The largest page there can be: 27 + 255 + 255 * 255 bytes.
  constexpr uint64_t kSpan = 65536;
  const uint64_t size = source.Size();
  const uint64_t first = size > kSpan ? size - kSpan : 0;
  std::vector<uint8_t> tail(static_cast<size_t>(size - first));
  tail.resize(source.ReadAt(first, tail.data(), tail.size()));
  for (size_t at = tail.size(); at-- > 0;) {
    if (at + TOggPage::kHeaderSize > tail.size() || std::memcmp(tail.data() + at, "OggS", 4) != 0) continue;
    const uint8_t* h = tail.data() + at;
    const int64_t granule = static_cast<int64_t>(GetU64LE(h + 6));
    if (GetU32LE(h + 14) == serial && granule != -1) return granule;
  }
  return -1;
}

}  // namespace vrl
