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

#include "metadata/vrl_byte_source.h"

namespace vrl {

// The text of a Vorbis comment value (Ogg and FLAC): UTF-8 sequences of one to
// four bytes are decoded; at the first sequence that is cut off or has a bad
// continuation byte decoding ends and the text decoded so far is kept.
std::string DecodeVorbisCommentText(std::string_view bytes);

class TOggVorbis {
 public:
  TOggVorbis() { Reset(); }

  // True when both the identification header and the page structure were
  // recognised; false otherwise (results reset, or with what was read).
  bool Load(TByteSource& source);
  // Opens the file and calls Load; false when it cannot be opened.
  bool LoadFile(const std::string& path);

  uint64_t FileSize() const { return fileSize_; }
  uint32_t ID3v2Size() const { return id3v2Size_; }
  uint8_t Channels() const { return channels_; }
  uint32_t SampleRate() const { return sampleRate_; }
  uint16_t BitRateNominal() const { return bitRateNominal_; }  // kbit/s
  int64_t Samples() const { return samples_; }  // granule position of the last page
  const std::string& Vendor() const { return vendor_; }

  const std::string& Title() const { return title_; }
  // "ARTIST", or "PERFORMER" when that is empty.
  const std::string& Artist() const { return artist_.empty() ? performer_ : artist_; }
  const std::string& Album() const { return album_; }
  uint8_t Track() const { return track_; }
  const std::string& TrackString() const { return trackString_; }
  const std::string& Date() const { return date_; }
  const std::string& Genre() const { return genre_; }
  // "COMMENT", or "DESCRIPTION" when that is empty.
  const std::string& Comment() const { return comment_.empty() ? description_ : comment_; }
  const std::string& Url() const { return url_; }  // "WWW"
  const std::string& EncodedBy() const { return encodedBy_; }

  double Duration() const;  // seconds
  uint16_t BitRate() const;  // average, kbit/s
  // Channels 1, 2 or 6, a sample rate, more than 0.1 s and a bit rate.
  bool Valid() const;
  // "Unknown", "Mono", "Stereo" or "Multichannel".
  std::string ChannelMode() const;
  // The encoder release named by the vendor string, else the vendor string.
  std::string Encoder() const;

 private:
  void Reset();
  uint32_t FindID3v2Size(TByteSource& source) const;
  void ReadComments(TByteSource& source, uint64_t firstPage);
  void StoreComment(std::string_view item);
  void ReadLastGranule(TByteSource& source);

  uint64_t fileSize_ = 0;
  uint32_t id3v2Size_ = 0;
  uint8_t channels_ = 0;
  uint32_t sampleRate_ = 0;
  uint16_t bitRateNominal_ = 0;
  int64_t samples_ = 0;
  bool vendorSet_ = false;
  std::string vendor_;
  std::string title_, artist_, performer_, album_, trackString_, date_, genre_;
  std::string comment_, description_, url_, encodedBy_;
  uint8_t track_ = 0;
  std::vector<uint8_t> tail_;  // reused buffer for the last-page search
};

}  // namespace vrl
