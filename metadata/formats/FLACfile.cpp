#include "metadata/formats/FLACfile.h"

#include <cmath>
#include <cstring>

#include "metadata/formats/OggVorbis.h"
#include "metadata/formats/vrl_tag_locators.h"
#include "metadata/vrl_tag_text.h"
#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

constexpr uint8_t kVorbisComment = 4;
constexpr uint8_t kInvalidBlock = 127;
// A wanted key ("ENCODEDBY", "TRACKNUMBER") and its "=" fit in this many bytes.
constexpr size_t kKeyPeek = 12;

}  // namespace

bool TFLACfile::Parse(TByteSource& source) {
  info_.FileSize = source.Size();
  const uint64_t start = LocateID3v2(source).Size;

  // Marker, the first block header (taken to be STREAMINFO) and its body.
  uint8_t head[42] = {};
  source.ReadAt(start, head, sizeof head);
  info_.Marker = std::memcmp(head, "fLaC", 4) == 0;
  if (!info_.Marker) {
    info_.AudioOffset = start + sizeof head;
    return false;
  }
  const uint8_t* info = head + 8;
  info_.SampleRate = uint32_t(info[10]) << 12 | uint32_t(info[11]) << 4 | info[12] >> 4;
  info_.Channels = static_cast<uint8_t>(((info[12] >> 1) & 7) + 1);
  info_.BitsPerSample = static_cast<uint8_t>(((info[12] & 1) << 4 | info[13] >> 4) + 1);
  info_.Samples = uint64_t(info[13] & 0x0F) << 32 | GetU32BE(info + 14);

  uint32_t seen = 0;
  WalkBlocks(source, start + 8 + GetU24BE(head + 5), (head[4] & 0x80) != 0, seen);
  return Valid();
}

// Every block is skipped by its size, whatever its type; the walk stops after
// the last block, at the invalid type 127, or at a size that runs past the file.
void TFLACfile::WalkBlocks(TByteSource& source, uint64_t position, bool last, uint32_t& seen) {
  while (!last && position < info_.FileSize) {
    uint8_t h[4];
    if (source.ReadAt(position, h, sizeof h) != sizeof h) break;
    position += sizeof h;
    uint8_t type = h[0] & 0x7F;
    last = (h[0] & 0x80) != 0;
    uint64_t size = GetU24BE(h + 1);
    if (type == kInvalidBlock || position + size > info_.FileSize) break;
    if (type == kVorbisComment) ReadComments(source, position, position + size, seen);
    position += size;
  }
  info_.AudioOffset = std::min(position, info_.FileSize);
}

// A loudness item ("REPLAYGAIN_TRACK_GAIN=-6.5 dB") is short; longer items
// are other comments and are left to the key peek below.
bool TFLACfile::TakeGainComment(TByteCursor& c, uint32_t length) {
  constexpr uint32_t kGainItemMax = 96;
  if (length > kGainItemMax) return false;
  const uint64_t start = c.Tell();
  const std::string item = c.ReadBytes(length);
  const size_t eq = item.find('=');
  if (eq != std::string::npos &&
      TakeReplayGainItem(std::string_view(item).substr(0, eq), DecodeVorbisCommentText(item.substr(eq + 1)), info_.Gain))
    return true;
  c.Seek(start);
  return false;
}

void TFLACfile::ReadComments(TByteSource& source, uint64_t start, uint64_t end, uint32_t& seen) {
  TByteCursor c(source, start);
  auto fits = [&](uint64_t n) { return c.Ok() && n <= end - std::min(c.Tell(), end); };

  uint32_t vendorLength = c.U32LE();
  if (!fits(vendorLength)) return;
  c.Skip(vendorLength);
  uint32_t count = c.U32LE();
  for (uint32_t i = 0; i < count && fits(4); ++i) {
    uint32_t length = c.U32LE();
    if (!fits(length)) return;
    uint64_t next = c.Tell() + length;
    if (TakeGainComment(c, length)) {
      c.Seek(next);
      continue;
    }
    char peek[kKeyPeek];
    size_t peeked = length < kKeyPeek ? length : kKeyPeek;
    c.Read(peek, peeked);
    const char* eq = static_cast<const char*>(std::memchr(peek, '=', peeked));
    if (eq) {
      std::string key = UpperAscii(std::string_view(peek, static_cast<size_t>(eq - peek)));
      static const char* const kKeys[] = {"TITLE", "ARTIST", "ALBUM", "TRACKNUMBER", "DATE",
                                          "GENRE", "COMMENT", "URL", "WWW", "ENCODEDBY"};
      TFLACInfo& r = info_;
      std::string* fields[] = {&r.Title, &r.Artist,  &r.Album, &r.TrackString, &r.Date,
                               &r.Genre, &r.Comment, &r.Url,   &r.Url,         &r.EncodedBy};
      for (size_t k = 0; k < std::size(kKeys); ++k) {
        // "URL" and "WWW" share one field: the first of either wins.
        uint32_t bit = 1u << (k == 8 ? 7 : k);
        if (key != kKeys[k] || (seen & bit)) continue;
        seen |= bit;
        uint64_t valueStart = c.Tell() - (peeked - static_cast<size_t>(eq - peek) - 1);
        c.Seek(valueStart);
        *fields[k] = DecodeVorbisCommentText(c.ReadBytes(static_cast<size_t>(next - valueStart)));
        break;
      }
    }
    c.Seek(next);
  }
}

uint8_t TFLACfile::Track() const { return ParseTrackNumber(info_.TrackString); }

bool TFLACfile::Valid() const {
  return info_.Marker && info_.Channels > 0 && info_.SampleRate > 0 && info_.BitsPerSample > 0 && info_.Samples > 0;
}

double TFLACfile::Duration() const {
  return Valid() ? static_cast<double>(info_.Samples) / info_.SampleRate : 0;
}

uint32_t TFLACfile::BitRate() const {
  if (!Valid()) return 0;
  double rate = static_cast<double>(info_.FileSize - info_.AudioOffset) / 1000 * 8 / Duration();
  return rate >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(std::nearbyint(rate));
}

std::string TFLACfile::ChannelMode() const {
  if (!Valid()) return "";
  switch (info_.Channels) {
    case 1: return "Mono";
    case 2: return "Stereo";
    default: return "Multi Channel";
  }
}

}  // namespace vrl
