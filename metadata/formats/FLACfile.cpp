#include "metadata/formats/FLACfile.h"

#include <cmath>
#include <cstring>

#include "metadata/formats/OggVorbis.h"
#include "metadata/vrl_tag_text.h"
#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

constexpr uint8_t kVorbisComment = 4;
constexpr uint8_t kInvalidBlock = 127;
// A wanted key ("ENCODEDBY", "TRACKNUMBER") and its "=" fit in this many bytes.
constexpr size_t kKeyPeek = 12;

}  // namespace

void TFLACfile::Reset() {
  fileSize_ = 0;
  marker_ = false;
  samples_ = 0;
  sampleRate_ = 0;
  channels_ = 0;
  bitsPerSample_ = 0;
  audioOffset_ = 0;
  for (std::string* s :
       {&title_, &artist_, &album_, &trackString_, &date_, &genre_, &comment_, &url_, &encodedBy_})
    s->clear();
  seen_ = 0;
}

bool TFLACfile::LoadFile(const std::string& path) {
  TFileSource source;
  if (!source.Open(path)) {
    Reset();
    return false;
  }
  return Load(source);
}

bool TFLACfile::Load(TByteSource& source) {
  Reset();
  id3v2_.Load(source);
  fileSize_ = source.Size();
  uint64_t start = id3v2_.Exists() ? static_cast<uint64_t>(id3v2_.Size()) : 0;

  // Marker, the first block header (taken to be STREAMINFO) and its body.
  uint8_t head[42] = {};
  source.ReadAt(start, head, sizeof head);
  marker_ = std::memcmp(head, "fLaC", 4) == 0;
  if (!marker_) {
    audioOffset_ = start + sizeof head;
    return false;
  }
  const uint8_t* info = head + 8;
  sampleRate_ = uint32_t(info[10]) << 12 | uint32_t(info[11]) << 4 | info[12] >> 4;
  channels_ = static_cast<uint8_t>(((info[12] >> 1) & 7) + 1);
  bitsPerSample_ = static_cast<uint8_t>(((info[12] & 1) << 4 | info[13] >> 4) + 1);
  samples_ = uint64_t(info[13] & 0x0F) << 32 | GetU32BE(info + 14);

  WalkBlocks(source, start + 8 + GetU24BE(head + 5), (head[4] & 0x80) != 0);
  return Valid();
}

// Every block is skipped by its size, whatever its type; the walk stops after
// the last block, at the invalid type 127, or at a size that runs past the file.
void TFLACfile::WalkBlocks(TByteSource& source, uint64_t position, bool last) {
  while (!last && position < fileSize_) {
    uint8_t h[4];
    if (source.ReadAt(position, h, sizeof h) != sizeof h) break;
    position += sizeof h;
    uint8_t type = h[0] & 0x7F;
    last = (h[0] & 0x80) != 0;
    uint64_t size = GetU24BE(h + 1);
    if (type == kInvalidBlock || position + size > fileSize_) break;
    if (type == kVorbisComment) ReadComments(source, position, position + size);
    position += size;
  }
  audioOffset_ = std::min(position, fileSize_);
}

void TFLACfile::ReadComments(TByteSource& source, uint64_t start, uint64_t end) {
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
    char peek[kKeyPeek];
    size_t peeked = length < kKeyPeek ? length : kKeyPeek;
    c.Read(peek, peeked);
    const char* eq = static_cast<const char*>(std::memchr(peek, '=', peeked));
    if (eq) {
      std::string key = UpperAscii(std::string_view(peek, static_cast<size_t>(eq - peek)));
      static const char* const kKeys[] = {"TITLE", "ARTIST", "ALBUM", "TRACKNUMBER", "DATE",
                                          "GENRE", "COMMENT", "URL", "WWW", "ENCODEDBY"};
      std::string* fields[] = {&title_, &artist_, &album_,  &trackString_, &date_,
                               &genre_, &comment_, &url_, &url_,         &encodedBy_};
      for (size_t k = 0; k < std::size(kKeys); ++k) {
        // "URL" and "WWW" share one field: the first of either wins.
        uint32_t bit = 1u << (k == 8 ? 7 : k);
        if (key != kKeys[k] || (seen_ & bit)) continue;
        seen_ |= bit;
        uint64_t valueStart = c.Tell() - (peeked - static_cast<size_t>(eq - peek) - 1);
        c.Seek(valueStart);
        *fields[k] = DecodeVorbisCommentText(c.ReadBytes(static_cast<size_t>(next - valueStart)));
        break;
      }
    }
    c.Seek(next);
  }
}

uint8_t TFLACfile::Track() const { return ParseTrackNumber(trackString_); }

bool TFLACfile::Valid() const {
  return marker_ && channels_ > 0 && sampleRate_ > 0 && bitsPerSample_ > 0 && samples_ > 0;
}

double TFLACfile::Duration() const {
  return Valid() ? static_cast<double>(samples_) / sampleRate_ : 0;
}

uint32_t TFLACfile::BitRate() const {
  if (!Valid()) return 0;
  double rate = static_cast<double>(fileSize_ - audioOffset_) / 1000 * 8 / Duration();
  return rate >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(std::nearbyint(rate));
}

std::string TFLACfile::ChannelMode() const {
  if (!Valid()) return "";
  switch (channels_) {
    case 1: return "Mono";
    case 2: return "Stereo";
    default: return "Multi Channel";
  }
}

}  // namespace vrl
