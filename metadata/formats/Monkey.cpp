/*
 * Reads a Monkey's Audio header that sits after any ID3v2 tag. Parse adds up the tag sizes, checks
 * the "MAC " signature and picks the old or new header layout by version. It then derives the
 * total sample count and returns Valid. Duration and BitRate are computed on demand from the
 * stored fields; BitRate spreads the file size, less the tags, over the duration.
 */
#include "metadata/formats/Monkey.h"

#include <algorithm>
#include <cstring>

#include "metadata/formats/vrl_tag_locators.h"

namespace vrl {

namespace {

// Versions from this value on use the descriptor-then-header layout read by ReadNewHeader; lower
// versions use the single header read by ReadOldHeader.
constexpr uint16_t kNewLayoutVersion = 3980;
constexpr uint32_t kHeaderBytesRead = 24;
constexpr uint16_t kFlag8Bit = 1, kFlag24Bit = 8;

}  // namespace

bool TMonkey::Parse(TByteSource& source) {
  const TID3v2Location id3v2 = LocateID3v2(source);
  const TAPELocation ape = LocateAPE(source);
  // A negative APE size counts as 0, so it cannot shrink the tag total.
  info_.TagSize = (LocateID3v1(source).Exists ? 128 : 0) + uint64_t{id3v2.Size} +
                  (ape.Exists ? static_cast<uint64_t>(std::max(static_cast<int32_t>(ape.Size), 0)) : 0);
  info_.FileSize = source.Size();

  TByteCursor c(source, id3v2.Size);
  uint8_t id[4];
  if (!c.Read(id, 4) || std::memcmp(id, "MAC ", 4) != 0) return false;
  info_.Version = c.U16LE();
  bool read = info_.Version < kNewLayoutVersion ? ReadOldHeader(c) : ReadNewHeader(c, id3v2.Size);
  if (!read) return false;
  // Every frame but the last is full. For example, 10 frames of 73728 blocks with 1000 in the last
  // give 9 * 73728 + 1000 = 664552 samples. With no frames, TotalSamples stays 0 and Valid fails.
  if (info_.TotalFrames > 0)
    info_.TotalSamples = uint64_t(info_.TotalFrames - 1) * info_.BlocksPerFrame + info_.FinalFrameBlocks;
  return Valid();
}

bool TMonkey::ReadOldHeader(TByteCursor& c) {
  info_.CompressionLevel = c.U16LE();
  info_.FormatFlags = c.U16LE();
  info_.Channels = c.U16LE();
  info_.SampleRate = c.U32LE();
  c.Skip(8);  // header bytes, terminating bytes
  info_.TotalFrames = c.U32LE();
  info_.FinalFrameBlocks = c.U32LE();
  c.Skip(4);  // peak level
  if (c.Failed()) return false;
  info_.BitsPerSample = 16;
  if (info_.FormatFlags & kFlag8Bit) info_.BitsPerSample = 8;
  // This is checked after the 8-bit flag, so a header with both flags set gives 24 bits.
  if (info_.FormatFlags & kFlag24Bit) info_.BitsPerSample = 24;
  const uint16_t version = info_.Version;
  if (version >= 3950) info_.BlocksPerFrame = 73728 * 4;
  else if (version >= 3900 || (version >= 3800 && info_.CompressionLevel == 4000)) info_.BlocksPerFrame = 73728;
  else info_.BlocksPerFrame = 9216;
  return true;
}

bool TMonkey::ReadNewHeader(TByteCursor& c, uint64_t start) {
  c.Skip(2);  // padding
  uint32_t descriptorBytes = c.U32LE();
  uint32_t headerBytes = c.U32LE();
  c.Skip(5 * 4 + 16);  // seek table, header data, frame data (two words), terminating data, MD5
  if (c.Failed()) return false;
  // The header follows the descriptor, whatever size it states for itself.
  c.Seek(start + descriptorBytes);
  uint8_t h[kHeaderBytesRead] = {};
  // At most 24 bytes are read. A header that states itself shorter leaves the rest of h zero, so
  // the fields stored there read as 0.
  size_t want = std::min(headerBytes, kHeaderBytesRead);
  if (!c.Read(h, want)) return false;
  info_.CompressionLevel = GetU16LE(h);
  info_.FormatFlags = GetU16LE(h + 2);
  info_.BlocksPerFrame = GetU32LE(h + 4);
  info_.FinalFrameBlocks = GetU32LE(h + 8);
  info_.TotalFrames = GetU32LE(h + 12);
  info_.BitsPerSample = GetU16LE(h + 16);
  info_.Channels = GetU16LE(h + 18);
  info_.SampleRate = GetU32LE(h + 20);
  return true;
}

bool TMonkey::Valid() const {
  return info_.BitsPerSample > 0 && info_.SampleRate > 0 && info_.TotalSamples > 0 && info_.Channels > 0;
}

double TMonkey::Duration() const {
  return info_.SampleRate > 0 ? double(info_.TotalSamples) / info_.SampleRate : 0;
}

double TMonkey::BitRate() const {
  double duration = Duration();
  if (!(duration > 0)) return 0;
  // Tags larger than the file give 0 bytes rather than a negative rate.
  double bytes = std::max(0.0, double(info_.FileSize) - double(info_.TagSize));
  return bytes * 8 / duration / 1000;
}

}  // namespace vrl
