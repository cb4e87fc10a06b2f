/*
 * Reads FLAC carried in Ogg. Parse checks the mapping header in the first packet and unpacks
 * STREAMINFO from fixed offsets in it. It then walks the following header packets until the
 * comment block, and takes the last granule position for the stream's serial. Samples, Duration,
 * BitRate and Valid combine these stored fields later.
 */
#include "metadata/formats/OggFLAC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "metadata/formats/vrl_tag_locators.h"

namespace vrl {

namespace {

constexpr uint8_t kVorbisComment = 4;
// 0x7F "FLAC", version 1.0, the header packet count, "fLaC", the STREAMINFO
// block header and its 34-byte body.
constexpr size_t kMappingHeaderSize = 51;

}  // namespace

bool TOggFLAC::Parse(TByteSource& source) {
  info_.FileSize = source.Size();
  info_.ID3v2Size = LocateID3v2(source).Size;

  TOggPacketCursor cursor(source);
  uint8_t head[kMappingHeaderSize];
  if (!cursor.Start(info_.ID3v2Size) || !cursor.Read(head, sizeof head) || head[0] != 0x7F ||
      std::memcmp(head + 1, "FLAC", 4) != 0 || std::memcmp(head + 9, "fLaC", 4) != 0)
    return false;
  info_.MappingMajor = head[5];
  // The STREAMINFO body starts at 17: 13 bytes of mapping header and "fLaC", followed by the
  // 4-byte block header.
  const uint8_t* streamInfo = head + 17;
  // The 20-bit rate spans bytes 10 to 12. For example, 0x0A, 0xC4, 0x4? gives 0xA000 | 0xC40 | 4 =
  // 0xAC44, which is 44100 Hz.
  info_.SampleRate = uint32_t(streamInfo[10]) << 12 | uint32_t(streamInfo[11]) << 4 | streamInfo[12] >> 4;
  // The channel count less one sits in bits 1 to 3 of byte 12. The bits per sample less one span
  // the low bit of byte 12 and the top nibble of byte 13.
  info_.Channels = static_cast<uint8_t>(((streamInfo[12] >> 1) & 7) + 1);
  info_.BitsPerSample = static_cast<uint8_t>(((streamInfo[12] & 1) << 4 | streamInfo[13] >> 4) + 1);
  // The 36-bit total is the low nibble of byte 13 followed by the next 32 bits.
  info_.StreamInfoSamples = uint64_t(streamInfo[13] & 0x0F) << 32 | GetU32BE(streamInfo + 14);

  // One metadata block per header packet; 0 packets announced means "not
  // said", and the first audio frame (0xFF) or a last-block flag ends them.
  const uint16_t announced = GetU16BE(head + 7);
  const int packets = announced ? std::min<int>(announced, kMaxHeaderPackets) : kMaxHeaderPackets;
  for (int i = 0; i < packets && cursor.NextPacket(); ++i) {
    uint8_t block[4];
    if (!cursor.Read(block, sizeof block) || block[0] == 0xFF) break;
    if ((block[0] & 0x7F) == kVorbisComment) {
      ReadVorbisCommentList(cursor, info_.Comments);
      // Nothing after the comment block is needed, so the walk stops there.
      break;
    }
    if (block[0] & 0x80) break;
  }
  info_.LastGranule = LastOggGranule(source, cursor.Serial());
  return true;
}

uint64_t TOggFLAC::Samples() const {
  // A granule of 0, or -1 when no page was found, falls back to the STREAMINFO total.
  return info_.LastGranule > 0 ? static_cast<uint64_t>(info_.LastGranule) : info_.StreamInfoSamples;
}

double TOggFLAC::Duration() const {
  return info_.SampleRate ? static_cast<double>(Samples()) / info_.SampleRate : 0;
}

uint32_t TOggFLAC::BitRate() const {
  const double duration = Duration();
  if (!(duration > 0)) return 0;
  const double kbps = double(info_.FileSize - info_.ID3v2Size) * 8 / duration / 1000;
  return kbps >= 4e9 ? UINT32_MAX : static_cast<uint32_t>(std::nearbyint(kbps));
}

bool TOggFLAC::Valid() const {
  return info_.MappingMajor == 1 && info_.SampleRate > 0 && info_.Channels > 0 && info_.BitsPerSample > 0 &&
         Samples() > 0;
}

}  // namespace vrl
