#pragma once
// FLAC inside Ogg: stream information and its comments.
//
// The first packet of the stream is the mapping header: 0x7F "FLAC", the
// mapping version, the number of header packets that follow, then "fLaC" and
// the STREAMINFO block (sample rate, channels, bits per sample, total
// samples). Each following header packet is one FLAC metadata block; the
// VORBIS_COMMENT block carries the tags, read by the Ogg rules (the same
// fields and the same merge as Ogg Vorbis). The length is the granule
// position of the stream's last page, which counts what is there to play;
// STREAMINFO's total stands in when no page gives one. Created once and
// reused: every Load starts from reset results. Texts are UTF-8.

#include <cstdint>
#include <string>

#include "metadata/formats/vrl_ogg_packets.h"
#include "metadata/formats/vrl_stream_reader.h"

namespace vrl {

struct TOggFLACInfo {
  uint64_t FileSize = 0;
  uint32_t ID3v2Size = 0;
  uint8_t MappingMajor = 0;
  uint32_t SampleRate = 0;
  uint8_t Channels = 0;
  uint8_t BitsPerSample = 0;
  uint64_t StreamInfoSamples = 0;  // the 36-bit total; 0 when unknown
  int64_t LastGranule = -1;        // -1 when no page gave one
  TVorbisComments Comments;
  bool operator==(const TOggFLACInfo&) const = default;
};

class TOggFLAC : public TStreamReader<TOggFLACInfo> {
 public:
  // Header packets after the first that are walked at most (a mapping header
  // may leave the count open).
  static constexpr int kMaxHeaderPackets = 64;

  uint32_t SampleRate() const { return info_.SampleRate; }
  uint8_t Channels() const { return info_.Channels; }
  uint8_t BitsPerSample() const { return info_.BitsPerSample; }
  // Samples per channel that play: the last granule position, else the
  // STREAMINFO total; 0 when neither is known.
  uint64_t Samples() const;
  double Duration() const;   // seconds; 0 without a rate or a length
  // Average over the file, whole kbit/s (halves to even); 0 without a length.
  uint32_t BitRate() const;
  // Mapping version 1, a rate, channels, bits per sample and a length.
  bool Valid() const;
  // "Unknown", "Mono", "Stereo" or "Multichannel", as for the other Ogg streams.
  std::string ChannelMode() const { return ChannelModeOfCount(info_.Channels); }
  const std::string& Encoder() const { return info_.Comments.Vendor; }

  const TVorbisComments& Comments() const { return info_.Comments; }
  // REPLAYGAIN_* items of the comment packet.
  const TReplayGain& Gain() const { return info_.Comments.Gain; }
  const std::string& Title() const { return info_.Comments.Title; }
  // "ARTIST", or "PERFORMER" when that is empty.
  const std::string& Artist() const {
    return info_.Comments.Artist.empty() ? info_.Comments.Performer : info_.Comments.Artist;
  }
  const std::string& Album() const { return info_.Comments.Album; }
  uint8_t Track() const { return info_.Comments.Track; }
  const std::string& Date() const { return info_.Comments.Date; }
  const std::string& Genre() const { return info_.Comments.Genre; }
  // "COMMENT", or "DESCRIPTION" when that is empty.
  const std::string& Comment() const {
    return info_.Comments.Comment.empty() ? info_.Comments.Description : info_.Comments.Comment;
  }
  const std::string& Url() const { return info_.Comments.Url; }
  const std::string& EncodedBy() const { return info_.Comments.EncodedBy; }

 private:
  // Load is true when the first packet is a FLAC mapping header holding a
  // whole STREAMINFO block; false otherwise (results reset or partly filled).
  bool Parse(TByteSource& source) override;
};

}  // namespace vrl
