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

#include "metadata/formats/ID3v2.h"
#include "metadata/vrl_byte_source.h"

namespace vrl {

class TFLACfile {
 public:
  TFLACfile() { Reset(); }

  // True when the stream is valid after the walk (see Valid).
  bool Load(TByteSource& source);
  // Opens the file and calls Load; false when it cannot be opened.
  bool LoadFile(const std::string& path);

  uint64_t FileSize() const { return fileSize_; }
  uint64_t Samples() const { return samples_; }  // the full 36-bit count
  uint32_t SampleRate() const { return sampleRate_; }
  uint8_t Channels() const { return channels_; }
  uint8_t BitsPerSample() const { return bitsPerSample_; }
  uint64_t AudioOffset() const { return audioOffset_; }  // where the metadata walk ended

  const std::string& Title() const { return title_; }
  const std::string& Artist() const { return artist_; }
  const std::string& Album() const { return album_; }
  const std::string& TrackString() const { return trackString_; }  // "TRACKNUMBER" as stored
  // "TRACKNUMBER" as a number from 0 to 255 (ParseTrackNumber).
  uint8_t Track() const;
  const std::string& Date() const { return date_; }
  const std::string& Genre() const { return genre_; }
  const std::string& Comment() const { return comment_; }
  const std::string& Url() const { return url_; }  // "URL" or "WWW", whichever comes first
  const std::string& EncodedBy() const { return encodedBy_; }

  // "fLaC", and a sample rate, channels, bits per sample and samples above 0.
  bool Valid() const;
  double Duration() const;  // seconds; 0 when not valid
  uint32_t BitRate() const;  // average, kbit/s; 0 when not valid
  // "Mono", "Stereo", "Multi Channel"; empty when not valid.
  std::string ChannelMode() const;

 private:
  void Reset();
  void WalkBlocks(TByteSource& source, uint64_t position, bool last);
  void ReadComments(TByteSource& source, uint64_t start, uint64_t end);

  TID3v2 id3v2_;
  uint64_t fileSize_ = 0;
  bool marker_ = false;
  uint64_t samples_ = 0;
  uint32_t sampleRate_ = 0;
  uint8_t channels_ = 0;
  uint8_t bitsPerSample_ = 0;
  uint64_t audioOffset_ = 0;
  std::string title_, artist_, album_, trackString_, date_, genre_, comment_, url_, encodedBy_;
  uint32_t seen_ = 0;  // one bit per comment field already filled
};

}  // namespace vrl
