#pragma once
// Windows Media Audio (Advanced Systems Format) stream information and tags.
//
// Walks the objects of the ASF Header Object: the File Properties (maximum
// bit rate), Stream Properties (channels, sample rate, bytes per second) and
// the two content description objects (tag texts). Created once and reused:
// every Load starts from reset results. Texts are UTF-8.

#include <array>
#include <cstdint>
#include <string>

#include "metadata/formats/vrl_stream_reader.h"

namespace vrl {

struct TWMAInfo {
  bool Valid = false;
  uint64_t FileSize = 0;
  uint32_t MaxBitRate = 0;  // bit/s, from the File Properties
  uint64_t PlayMs = 0;      // the play duration less the preroll; 0 when not given
  uint32_t BytesPerSecond = 0;
  uint8_t Channels = 0;
  uint32_t SampleRate = 0;
  double Duration = 0;   // seconds
  uint32_t BitRate = 0;  // kbit/s
  std::string Title, Artist, Album, Year, Genre, Comment;
  uint8_t Track = 0;
  bool operator==(const TWMAInfo&) const = default;
};

class TWMAfile : public TStreamReader<TWMAInfo> {
 public:
  // A maximum bit rate of 1 to 320,000 bit/s, one or two channels, 8000 to
  // 96,000 Hz and 1 to 40,000 bytes per second.
  bool Valid() const { return info_.Valid; }
  uint64_t FileSize() const { return info_.FileSize; }
  uint8_t Channels() const { return info_.Channels; }
  uint32_t SampleRate() const { return info_.SampleRate; }
  double Duration() const { return info_.Duration; }  // seconds
  uint32_t BitRate() const { return info_.BitRate; }   // kbit/s
  // "Unknown", "Mono" or "Stereo".
  std::string ChannelMode() const;

  const std::string& Title() const { return info_.Title; }
  const std::string& Artist() const { return info_.Artist; }
  const std::string& Album() const { return info_.Album; }
  const std::string& Year() const { return info_.Year; }
  const std::string& Genre() const { return info_.Genre; }
  const std::string& Comment() const { return info_.Comment; }
  uint8_t Track() const { return info_.Track; }  // from the "WM/Track" text

 private:
  enum TextField { kTitle, kArtist, kAlbum, kYear, kGenre, kComment, kTrack, kTextCount };
  // The tag texts as read, before trimming; later ones overwrite earlier ones.
  using Texts = std::array<std::u16string, kTextCount>;

  // Load is false when the file ends before a structure being read is
  // complete (results reset); true otherwise, also for a file that is not
  // valid WMA (results reset, Valid false).
  bool Parse(TByteSource& source) override;
  bool ReadHeader(TByteCursor& c, Texts& texts);
  bool ReadObject(TByteCursor& c, uint64_t start, const uint8_t* guid, Texts& texts);
  static bool ReadContentDescription(TByteCursor& c, Texts& texts);
  static bool ReadExtendedContentDescription(TByteCursor& c, Texts& texts);
  void Finish(const Texts& texts);
};

}  // namespace vrl
