#pragma once
// The record of one playlist entry: the file it plays, its tag texts and the
// technical information of its audio stream. A plain data holder.
//
// Tracks are shared by reference (TrackRef): rows, batches in transit, the
// tabset model and the window's current track may all hold the same record.
// Once shared, a record is never changed: whoever edits a track fills a copy
// and swaps it in for the old one, so a holder on another thread (the
// autosave writer) always reads a whole record. A track lives until the last
// holder lets go.
//
// The record is kept small, since a playlist may hold a million of them:
// texts that repeat across tracks (everything but the title and the file's
// own name) live once in the shared TTextPool and the record keeps their
// ids; the path is kept as its folder, shared the same way, and its name.

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "metadata/vrl_replaygain.h"
#include "playlist/vrl_text_pool.h"

namespace vrl {

class Ttrack {
 public:
  // Tag data.
  bool HasTag() const { return hasTag_; }
  const std::string& Artist() const { return Pooled(artist_); }
  const std::string& Title() const { return title_; }
  const std::string& Album() const { return Pooled(album_); }
  const std::string& Year() const { return Pooled(year_); }
  const std::string& Comment() const { return Pooled(comment_); }
  uint8_t TrackNumber() const { return trackNumber_; }
  const std::string& Genre() const { return Pooled(genre_); }
  const std::string& Url() const { return Pooled(url_); }
  const std::string& EncodedBy() const { return Pooled(encodedBy_); }
  // Technical information.
  const std::string& Bitrate() const { return Pooled(bitrate_); }
  const std::string& SampleRate() const { return Pooled(sampleRate_); }
  const std::string& DurationText() const { return Pooled(durationText_); }
  int32_t Duration() const { return duration_; }
  const std::string& Encoder() const { return Pooled(encoder_); }
  const std::string& ChannelMode() const { return Pooled(channelMode_); }
  // What is played: a full path or a stream address. Put together on each
  // call; keep the result, not a view of it.
  std::string FileName() const;
  // FileName split after its last path separator: the folder with its
  // trailing separator ("" without one) and the rest. Both stay valid as
  // long as the record.
  const std::string& FolderPart() const { return Pooled(folder_); }
  const std::string& NamePart() const { return name_; }
  // A track that is part of a file (an album image with its cue sheet)
  // plays from StartSample up to, not including, EndSample, counted in
  // samples of the file at its own rate. A whole file has neither (-1); an
  // EndSample of -1 with a StartSample means up to the file's end.
  int64_t StartSample() const { return startSample_; }
  int64_t EndSample() const { return endSample_; }
  bool IsPart() const { return startSample_ >= 0; }
  // The sheet a part comes from: the .cue file, or the image itself when the
  // sheet is embedded in it. Saved playlists name it in place of the parts.
  const std::string& SheetPath() const { return Pooled(sheetPath_); }
  // Loudness gains and peaks from the file's tags (or its stream header);
  // NaN where the file states none.
  const TReplayGain& Gain() const { return gain_; }

  // Setters store the value as given (a text equal to one kept already is
  // stored as that one). A track number keeps its low eight bits
  // (300 becomes 44). Nothing keeps Duration and DurationText in step.
  void SetHasTag(bool v) { hasTag_ = v; }
  void SetArtist(std::string v) { artist_ = Pool().Intern(v); }
  void SetTitle(std::string v);
  void SetAlbum(std::string v) { album_ = Pool().Intern(v); }
  void SetYear(std::string v) { year_ = Pool().Intern(v); }
  void SetComment(std::string v) { comment_ = Pool().Intern(v); }
  void SetTrackNumber(int64_t v) { trackNumber_ = static_cast<uint8_t>(v & 0xFF); }
  void SetGenre(std::string v) { genre_ = Pool().Intern(v); }
  void SetUrl(std::string v) { url_ = Pool().Intern(v); }
  void SetEncodedBy(std::string v) { encodedBy_ = Pool().Intern(v); }
  void SetBitrate(std::string v) { bitrate_ = Pool().Intern(v); }
  void SetSampleRate(std::string v) { sampleRate_ = Pool().Intern(v); }
  void SetDurationText(std::string v) { durationText_ = Pool().Intern(v); }
  void SetDuration(int32_t v) { duration_ = v; }
  void SetEncoder(std::string v) { encoder_ = Pool().Intern(v); }
  void SetChannelMode(std::string v) { channelMode_ = Pool().Intern(v); }
  void SetFileName(std::string v);
  void SetRange(int64_t start, int64_t end) {
    startSample_ = start;
    endSample_ = end;
  }
  void SetSheetPath(std::string v) { sheetPath_ = Pool().Intern(v); }
  void SetGain(const TReplayGain& v) { gain_ = v; }

  bool operator==(const Ttrack&) const = default;

 private:
  static TTextPool& Pool() { return TTextPool::Shared(); }
  static const std::string& Pooled(uint32_t id) { return Pool().Text(id); }

  // Ids in the text pool.
  uint32_t artist_ = 0, album_ = 0, year_ = 0, comment_ = 0, genre_ = 0, url_ = 0, encodedBy_ = 0;
  uint32_t bitrate_ = 0, sampleRate_ = 0, durationText_ = 0, encoder_ = 0, channelMode_ = 0;
  uint32_t folder_ = 0, sheetPath_ = 0;
  int32_t duration_ = 0;
  bool hasTag_ = false;
  uint8_t trackNumber_ = 0;
  int64_t startSample_ = -1, endSample_ = -1;
  TReplayGain gain_;
  std::string title_, name_;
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
