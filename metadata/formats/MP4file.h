#pragma once
// MPEG-4 audio files (".MP4", ".M4A": AAC or Apple Lossless): the audio
// track's length, rate, channels and codec, the iTunes-style tags and where
// the first cover picture lies.
//
// The length is what plays: the media duration less the priming that the
// edit list skips, cut to the edit's length; without an edit list the
// "iTunSMPB" tag's sample count, when it fits the media. Created once and
// reused: every Load starts from reset results. Texts are UTF-8.

#include <cstdint>
#include <string>

#include "metadata/formats/vrl_stream_reader.h"
#include "metadata/vrl_replaygain.h"

namespace vrl {

struct TMP4Info {
  uint64_t FileSize = 0;
  bool HasMovie = false;       // a "moov" box was found
  bool HasAudio = false;       // a sound track with a sample description
  std::string Codec;           // "AAC", "ALAC", or the sample entry's four letters
  uint32_t Channels = 0;
  uint32_t SampleRate = 0;
  uint32_t MovieTimescale = 0;
  uint32_t MediaTimescale = 0;
  uint64_t MediaDuration = 0;  // in media time units
  bool HasEdit = false;
  int64_t EditStart = 0;       // media time of the first non-empty edit
  uint64_t EditDuration = 0;   // movie time units, summed over non-empty edits
  uint64_t SmpbPriming = 0, SmpbPadding = 0, SmpbSamples = 0;  // the "iTunSMPB" tag's numbers
  uint64_t MediaDataBytes = 0; // bytes in "mdat" boxes
  std::string Title, Artist, AlbumArtist, Album, Day, Comment, Genre, Tool;
  uint8_t Track = 0;
  // The first "covr" picture: its place in the file; 0 bytes when none.
  uint64_t CoverOffset = 0, CoverSize = 0;
  bool CoverIsPng = false;
  TReplayGain Gain;  // "----" items named replaygain_*
  bool operator==(const TMP4Info&) const = default;
};

class TMP4file : public TStreamReader<TMP4Info> {
 public:
  // A sound track with a rate, channels and a length.
  bool Valid() const;
  const std::string& Codec() const { return info_.Codec; }
  uint32_t Channels() const { return info_.Channels; }
  uint32_t SampleRate() const { return info_.SampleRate; }
  // Samples that play at SampleRate; 0 when unknown.
  uint64_t Samples() const;
  double Duration() const;    // seconds
  uint32_t BitRate() const;   // kbit/s of the media data, whole (halves to even)

  const std::string& Title() const { return info_.Title; }
  // "©ART", or "aART" (the album artist) when there is none.
  const std::string& Artist() const { return info_.Artist.empty() ? info_.AlbumArtist : info_.Artist; }
  const std::string& Album() const { return info_.Album; }
  // The year of "©day" ("2004-05-06" gives 2004).
  std::string Year() const;
  const std::string& Comment() const { return info_.Comment; }
  uint8_t Track() const { return info_.Track; }
  // "©gen", else the name of the "gnre" number.
  const std::string& Genre() const { return info_.Genre; }
  const std::string& EncodedBy() const { return info_.Tool; }  // "©too"
  const TReplayGain& Gain() const { return info_.Gain; }

  uint64_t CoverOffset() const { return info_.CoverOffset; }
  uint64_t CoverSize() const { return info_.CoverSize; }
  bool CoverIsPng() const { return info_.CoverIsPng; }

 private:
  // Load is true when the file holds a "moov" box; false otherwise.
  bool Parse(TByteSource& source) override;
  void Walk(TByteSource& source, uint64_t from, uint64_t to, int depth, bool inSoundTrack);
  void ReadLeaf(TByteSource& source, uint32_t type, uint64_t body, uint64_t end, bool inSoundTrack);
  void ReadTagItem(TByteSource& source, uint32_t type, uint64_t body, uint64_t end);
  bool TrackIsSound(TByteSource& source, uint64_t from, uint64_t to, int depth);
};

}  // namespace vrl
