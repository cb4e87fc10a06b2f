#pragma once
// Windows Media Audio (Advanced Systems Format) stream information and tags.
//
// Walks the objects of the ASF Header Object: the File Properties (maximum
// bit rate), Stream Properties (channels, sample rate, bytes per second) and
// the two content description objects (tag texts). Created once and reused:
// every Load starts from reset results. Texts are UTF-8.

#include <cstdint>
#include <string>

#include "metadata/vrl_byte_source.h"

namespace vrl {

class TWMAfile {
 public:
  TWMAfile() { Reset(); }

  // False when the file ends before a structure being read is complete
  // (results reset); true otherwise, also for a file that is not valid WMA
  // (results reset, Valid false).
  bool Load(TByteSource& source);
  // Opens the file and calls Load; false when it cannot be opened.
  bool LoadFile(const std::string& path);

  // A maximum bit rate of 1 to 320,000 bit/s, one or two channels, 8000 to
  // 96,000 Hz and 1 to 40,000 bytes per second.
  bool Valid() const { return valid_; }
  uint64_t FileSize() const { return fileSize_; }
  uint8_t Channels() const { return channels_; }
  uint32_t SampleRate() const { return sampleRate_; }
  double Duration() const { return duration_; }  // seconds
  uint32_t BitRate() const { return bitRate_; }   // kbit/s
  // "Unknown", "Mono" or "Stereo".
  std::string ChannelMode() const;

  const std::string& Title() const { return title_; }
  const std::string& Artist() const { return artist_; }
  const std::string& Album() const { return album_; }
  const std::string& Year() const { return year_; }
  const std::string& Genre() const { return genre_; }
  const std::string& Comment() const { return comment_; }
  uint8_t Track() const { return track_; }  // from the "WM/Track" text

 private:
  enum TextField { kTitle, kArtist, kAlbum, kYear, kGenre, kComment, kTrack, kTextCount };

  void Reset();
  bool ReadHeader(TByteCursor& c);
  bool ReadObject(TByteCursor& c, uint64_t start, const uint8_t* guid);
  bool ReadContentDescription(TByteCursor& c);
  bool ReadExtendedContentDescription(TByteCursor& c);
  void Finish();

  bool valid_ = false;
  uint64_t fileSize_ = 0;
  uint32_t maxBitRate_ = 0;
  uint32_t bytesPerSecond_ = 0;
  uint8_t channels_ = 0;
  uint32_t sampleRate_ = 0;
  double duration_ = 0;
  uint32_t bitRate_ = 0;
  std::u16string texts_[kTextCount];
  std::string title_, artist_, album_, year_, genre_, comment_;
  uint8_t track_ = 0;
};

}  // namespace vrl
