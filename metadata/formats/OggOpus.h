#pragma once
// Ogg Opus stream information and its comments (OpusTags).
//
// Reads the identification header (channels, pre-skip, the input sample rate,
// output gain), the comment header (vendor string and comments, the same
// fields as Ogg Vorbis) and the granule position of the stream's last page.
// Opus always decodes at 48 kHz: the length in samples is that granule
// position less the pre-skip, which is exactly what plays. Created once and
// reused: every Load starts from reset results. Texts are UTF-8.

#include <cstdint>
#include <string>

#include "metadata/formats/vrl_ogg_packets.h"
#include "metadata/formats/vrl_stream_reader.h"

namespace vrl {

struct TOggOpusInfo {
  uint64_t FileSize = 0;
  uint32_t ID3v2Size = 0;
  uint8_t Version = 0;
  uint8_t Channels = 0;
  uint16_t PreSkip = 0;           // 48 kHz samples
  uint32_t InputSampleRate = 0;   // the source's rate; 0 when not given
  int16_t OutputGain = 0;         // dB in Q7.8
  int64_t LastGranule = -1;       // -1 when no page gave one
  TVorbisComments Comments;
  bool operator==(const TOggOpusInfo&) const = default;
};

class TOggOpus : public TStreamReader<TOggOpusInfo> {
 public:
  static constexpr uint32_t kOutputRate = 48000;

  uint8_t Channels() const { return info_.Channels; }
  uint16_t PreSkip() const { return info_.PreSkip; }
  int16_t OutputGain() const { return info_.OutputGain; }
  // The input sample rate the header names, else the 48 kHz decoded.
  uint32_t SampleRate() const { return info_.InputSampleRate ? info_.InputSampleRate : kOutputRate; }
  // 48 kHz samples that play: last granule position - pre-skip; 0 when unknown.
  int64_t Samples() const;
  double Duration() const { return double(Samples()) / kOutputRate; }  // seconds
  // Average over the file, whole kbit/s (halves to even); 0 without a length.
  uint32_t BitRate() const;
  // A known header version (major 0), channels and a length.
  bool Valid() const;
  // "Unknown", "Mono", "Stereo" or "Multichannel".
  std::string ChannelMode() const;
  const std::string& Encoder() const { return info_.Comments.Vendor; }

  const TVorbisComments& Comments() const { return info_.Comments; }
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
  // R128_* gains (turned to the ReplayGain reference) and REPLAYGAIN_* items.
  // The header's output gain is not in them: decoders apply it themselves.
  const TReplayGain& Gain() const { return info_.Comments.Gain; }

 private:
  // Load is true when the first packet is an Opus identification header of
  // at least 19 bytes; false otherwise (results reset or partly filled).
  bool Parse(TByteSource& source) override;
};

}  // namespace vrl
