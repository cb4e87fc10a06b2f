#pragma once
// Native FLAC stream information and Vorbis comments.
//
// Reads the STREAMINFO block (sample rate, channels, bits per sample, total
// samples) behind an optional ID3v2 tag, walks the other metadata blocks by
// their sizes, reads the VORBIS_COMMENT blocks, and derives duration, average
// bit rate and a channel mode name. Created once and reused: every Load starts
// from reset results. Texts are UTF-8.

#include <cstdint>
#include <string>

#include "metadata/formats/vrl_stream_reader.h"
#include "metadata/vrl_byte_source.h"
#include "metadata/vrl_replaygain.h"

namespace vrl {

struct TFLACInfo {
  uint64_t FileSize = 0;
  bool Marker = false;  // the stream begins with "fLaC"
  uint64_t Samples = 0;  // the full 36-bit count
  uint32_t SampleRate = 0;
  uint8_t Channels = 0;
  uint8_t BitsPerSample = 0;
  uint64_t AudioOffset = 0;  // where the metadata walk ended
  std::string Title, Artist, Album, TrackString, Date, Genre, Comment, Url, EncodedBy;
  TReplayGain Gain;  // REPLAYGAIN_* comments
  bool operator==(const TFLACInfo&) const = default;
};

class TFLACfile : public TStreamReader<TFLACInfo> {
 public:
  uint64_t FileSize() const { return info_.FileSize; }
  uint64_t Samples() const { return info_.Samples; }  // the full 36-bit count
  uint32_t SampleRate() const { return info_.SampleRate; }
  uint8_t Channels() const { return info_.Channels; }
  uint8_t BitsPerSample() const { return info_.BitsPerSample; }
  uint64_t AudioOffset() const { return info_.AudioOffset; }  // where the metadata walk ended

  const std::string& Title() const { return info_.Title; }
  const std::string& Artist() const { return info_.Artist; }
  const std::string& Album() const { return info_.Album; }
  const std::string& TrackString() const { return info_.TrackString; }  // "TRACKNUMBER" as stored
  // "TRACKNUMBER" as a number from 0 to 255 (ParseTrackNumber).
  uint8_t Track() const;
  const std::string& Date() const { return info_.Date; }
  const std::string& Genre() const { return info_.Genre; }
  const std::string& Comment() const { return info_.Comment; }
  const std::string& Url() const { return info_.Url; }  // "URL" or "WWW", whichever comes first
  const std::string& EncodedBy() const { return info_.EncodedBy; }
  const TReplayGain& Gain() const { return info_.Gain; }

  // "fLaC", and a sample rate, channels, bits per sample and samples above 0.
  bool Valid() const;
  double Duration() const;  // seconds; 0 when not valid
  uint32_t BitRate() const;  // average, kbit/s; 0 when not valid
  // "Mono", "Stereo", "Multi Channel"; empty when not valid.
  std::string ChannelMode() const;

 private:
  // Load is true when the stream is valid after the walk (see Valid).
  bool Parse(TByteSource& source) override;
  // seen: one bit per comment field already filled, across all comment blocks.
  void WalkBlocks(TByteSource& source, uint64_t position, bool last, uint32_t& seen);
  void ReadComments(TByteSource& source, uint64_t start, uint64_t end, uint32_t& seen);
  bool TakeGainComment(TByteCursor& c, uint32_t length);
};

}  // namespace vrl
