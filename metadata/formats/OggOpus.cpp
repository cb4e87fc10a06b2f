/*
 * Reads Ogg Opus. Parse takes the 19-byte identification header, the OpusTags packet when it comes
 * next, and the last granule position for the stream's serial. Samples, Duration, BitRate and
 * Valid derive from these, always counting at 48 kHz.
 */
#include "metadata/formats/OggOpus.h"

#include <cmath>
#include <cstring>

#include "metadata/formats/vrl_tag_locators.h"

namespace vrl {

bool TOggOpus::Parse(TByteSource& source) {
  info_.FileSize = source.Size();
  info_.ID3v2Size = LocateID3v2(source).Size;

  TOggPacketCursor cursor(source);
  uint8_t head[19];
  if (!cursor.Start(info_.ID3v2Size) || !cursor.Read(head, sizeof head) || std::memcmp(head, "OpusHead", 8) != 0)
    return false;
  info_.Version = head[8];
  info_.Channels = head[9];
  info_.PreSkip = GetU16LE(head + 10);
  info_.InputSampleRate = GetU32LE(head + 12);
  info_.OutputGain = static_cast<int16_t>(GetU16LE(head + 16));

  uint8_t tags[8];
  // A missing or different second packet leaves the comments empty, but Load still succeeds.
  if (cursor.NextPacket() && cursor.Read(tags, sizeof tags) && std::memcmp(tags, "OpusTags", 8) == 0)
    ReadVorbisCommentList(cursor, info_.Comments);
  info_.LastGranule = LastOggGranule(source, cursor.Serial());
  return true;
}

int64_t TOggOpus::Samples() const {
  // For example, a last granule of 480312 with a pre-skip of 312 gives 480000 samples, 10 s at 48
  // kHz. A granule no larger than the pre-skip, including -1, gives 0.
  return info_.LastGranule > info_.PreSkip ? info_.LastGranule - info_.PreSkip : 0;
}

uint32_t TOggOpus::BitRate() const {
  const double duration = Duration();
  if (!(duration > 0)) return 0;
  const double kbps = double(info_.FileSize - info_.ID3v2Size) * 8 / duration / 1000;
  return kbps >= 4e9 ? UINT32_MAX : static_cast<uint32_t>(std::nearbyint(kbps));
}

// Versions 0 to 15 share major version 0 in the upper nibble, and only those are accepted.
bool TOggOpus::Valid() const { return info_.Version < 16 && info_.Channels > 0 && Samples() > 0; }

std::string TOggOpus::ChannelMode() const { return ChannelModeOfCount(info_.Channels); }

}  // namespace vrl
