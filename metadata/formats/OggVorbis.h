#pragma once
// Ogg Vorbis stream information and Vorbis comments.
//
// Reads the identification header (channels, sample rate, nominal bit rate),
// the comment header (vendor string and comments) and the granule position of
// the last page, and derives duration, average bit rate, an encoder version
// text and a channel mode name. Created once and reused: every Load starts
// from reset results. Texts are UTF-8.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/formats/vrl_ogg_packets.h"
#include "metadata/formats/vrl_stream_reader.h"

namespace vrl {

struct TOggVorbisInfo {
  uint64_t FileSize = 0;
  uint32_t ID3v2Size = 0;
  uint8_t Channels = 0;
  uint32_t SampleRate = 0;
  uint16_t BitRateNominal = 0;  // kbit/s
  int64_t Samples = 0;          // granule position of the last page
  TVorbisComments Comments;
  bool operator==(const TOggVorbisInfo&) const = default;
};

class TOggVorbis : public TStreamReader<TOggVorbisInfo> {
 public:
  uint64_t FileSize() const { return info_.FileSize; }
  uint32_t ID3v2Size() const { return info_.ID3v2Size; }
  uint8_t Channels() const { return info_.Channels; }
  uint32_t SampleRate() const { return info_.SampleRate; }
  uint16_t BitRateNominal() const { return info_.BitRateNominal; }  // kbit/s
  int64_t Samples() const { return info_.Samples; }  // granule position of the last page
  const std::string& Vendor() const { return info_.Comments.Vendor; }

  const std::string& Title() const { return info_.Comments.Title; }
  // "ARTIST", or "PERFORMER" when that is empty.
  const std::string& Artist() const { return info_.Comments.Artist.empty() ? info_.Comments.Performer : info_.Comments.Artist; }
  const std::string& Album() const { return info_.Comments.Album; }
  uint8_t Track() const { return info_.Comments.Track; }
  const std::string& TrackString() const { return info_.Comments.TrackString; }
  const std::string& Date() const { return info_.Comments.Date; }
  const std::string& Genre() const { return info_.Comments.Genre; }
  // "COMMENT", or "DESCRIPTION" when that is empty.
  const std::string& Comment() const { return info_.Comments.Comment.empty() ? info_.Comments.Description : info_.Comments.Comment; }
  const std::string& Url() const { return info_.Comments.Url; }  // "WWW"
  const std::string& EncodedBy() const { return info_.Comments.EncodedBy; }
  const TReplayGain& Gain() const { return info_.Comments.Gain; }

  double Duration() const;  // seconds
  uint16_t BitRate() const;  // average, kbit/s
  // Channels 1, 2 or 6, a sample rate, more than 0.1 s and a bit rate.
  bool Valid() const;
  // "Unknown", "Mono", "Stereo" or "Multichannel".
  std::string ChannelMode() const;
  // The encoder release named by the vendor string, else the vendor string.
  std::string Encoder() const;

 private:
  // Load is true when both the identification header and the page structure
  // were recognised; false otherwise (results reset, or with what was read).
  bool Parse(TByteSource& source) override;
  void ReadComments(TByteSource& source, uint64_t firstPage);
  void ReadLastGranule(TByteSource& source);

  std::vector<uint8_t> tail_;  // reused buffer for the last-page search
};

}  // namespace vrl
