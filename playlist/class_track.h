#pragma once
// The record of one playlist entry: the file it plays, its tag texts and the
// technical information of its audio stream. A plain data holder.
//
// Tracks are shared by reference (TrackRef): rows, batches in transit, the
// tabset model and the window's current track may all hold the same record,
// and a change made through one holder is seen by all. A track lives until the
// last holder lets go.

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "metadata/vrl_replaygain.h"

namespace vrl {

class Ttrack {
 public:
  // Tag data.
  bool HasTag() const { return hasTag_; }
  const std::string& Artist() const { return artist_; }
  const std::string& Title() const { return title_; }
  const std::string& Album() const { return album_; }
  const std::string& Year() const { return year_; }
  const std::string& Comment() const { return comment_; }
  uint8_t TrackNumber() const { return trackNumber_; }
  const std::string& Genre() const { return genre_; }
  const std::string& Url() const { return url_; }
  const std::string& EncodedBy() const { return encodedBy_; }
  // Technical information.
  const std::string& Bitrate() const { return bitrate_; }
  const std::string& SampleRate() const { return sampleRate_; }
  const std::string& DurationText() const { return durationText_; }
  int32_t Duration() const { return duration_; }
  const std::string& Encoder() const { return encoder_; }
  const std::string& ChannelMode() const { return channelMode_; }
  // What is played: a full path or a stream address.
  const std::string& FileName() const { return fileName_; }
  // A track that is part of a file (an album image with its cue sheet)
  // plays from StartSample up to, not including, EndSample, counted in
  // samples of the file at its own rate. A whole file has neither (-1); an
  // EndSample of -1 with a StartSample means up to the file's end.
  int64_t StartSample() const { return startSample_; }
  int64_t EndSample() const { return endSample_; }
  bool IsPart() const { return startSample_ >= 0; }
  // The sheet a part comes from: the .cue file, or the image itself when the
  // sheet is embedded in it. Saved playlists name it in place of the parts.
  const std::string& SheetPath() const { return sheetPath_; }
  // Loudness gains and peaks from the file's tags (or its stream header);
  // NaN where the file states none.
  const TReplayGain& Gain() const { return gain_; }

  // Setters store the value as given. A track number keeps its low eight bits
  // (300 becomes 44). Nothing keeps Duration and DurationText in step.
  void SetHasTag(bool v) { hasTag_ = v; }
  void SetArtist(std::string v) { artist_ = std::move(v); }
  void SetTitle(std::string v) { title_ = std::move(v); }
  void SetAlbum(std::string v) { album_ = std::move(v); }
  void SetYear(std::string v) { year_ = std::move(v); }
  void SetComment(std::string v) { comment_ = std::move(v); }
  void SetTrackNumber(int64_t v) { trackNumber_ = static_cast<uint8_t>(v & 0xFF); }
  void SetGenre(std::string v) { genre_ = std::move(v); }
  void SetUrl(std::string v) { url_ = std::move(v); }
  void SetEncodedBy(std::string v) { encodedBy_ = std::move(v); }
  void SetBitrate(std::string v) { bitrate_ = std::move(v); }
  void SetSampleRate(std::string v) { sampleRate_ = std::move(v); }
  void SetDurationText(std::string v) { durationText_ = std::move(v); }
  void SetDuration(int32_t v) { duration_ = v; }
  void SetEncoder(std::string v) { encoder_ = std::move(v); }
  void SetChannelMode(std::string v) { channelMode_ = std::move(v); }
  void SetFileName(std::string v) { fileName_ = std::move(v); }
  void SetRange(int64_t start, int64_t end) {
    startSample_ = start;
    endSample_ = end;
  }
  void SetSheetPath(std::string v) { sheetPath_ = std::move(v); }
  void SetGain(const TReplayGain& v) { gain_ = v; }

  bool operator==(const Ttrack&) const = default;

 private:
  bool hasTag_ = false;
  uint8_t trackNumber_ = 0;
  int32_t duration_ = 0;
  int64_t startSample_ = -1, endSample_ = -1;
  std::string artist_, title_, album_, year_, comment_, genre_, url_, encodedBy_;
  std::string bitrate_, sampleRate_, durationText_, encoder_, channelMode_;
  std::string fileName_, sheetPath_;
  TReplayGain gain_;
};

using TrackRef = std::shared_ptr<Ttrack>;

// A batch of track references in order. It refers to tracks; it does not own
// them beyond the shared reference.
using TTrackArray = std::vector<TrackRef>;

// A new, empty track.
inline TrackRef NewTrack() { return std::make_shared<Ttrack>(); }

// The rate a part's range is counted in: its SampleRate, or 44100 when that
// is empty or no number (the cue reader counts in 44100 then too).
inline uint32_t PartRate(const Ttrack& track) {
  const std::string& text = track.SampleRate();
  uint32_t rate = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rate);
  return ec == std::errc() && end == text.data() + text.size() && rate > 0 ? rate : 44100;
}

}  // namespace vrl
