/*
 * Joins cue sheets to the rest of the playlist. It reads a sheet file, or a sheet embedded in a
 * lossless image, into parts, then completes each part from the image's stream information and
 * tags through the composer. It also converts between playlist entries and parts in both
 * directions. A sheet that cannot be read gives an empty array, and each caller then keeps the
 * entry or path as it stands.
 */
#include "playlist_files/vrl_sheet_tracks.h"

#include <charconv>
#include <exception>
#include <set>

#include "metadata/formats/EmbeddedCue.h"
#include "metadata/vrl_multicomposer.h"
#include "metadata/vrl_multiinfo.h"
#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"
#include "playlist_files/vrl_playlist_cue.h"

namespace vrl {

namespace {

// The answer counts only when every character is a digit: "44100" gives 44100, while "44.1", "" or
// a value too big for uint32_t gives 0.
uint32_t ParseRate(const std::string& text) {
  uint32_t rate = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rate);
  return ec == std::errc() && end == text.data() + text.size() ? rate : 0;
}

// The parts of a sheet, or nothing when it cannot be read.
TTrackArray ReadSheet(const std::string& path) {
  // Any std::exception (unreadable file, no audio track) becomes an empty array, so callers fall
  // back to the path itself.
  try {
    Tvrl_playlist_cue handler(&ImageSampleRate);
    handler.ReadPlaylist(path);
    return std::move(handler.Tracks());
  } catch (const std::exception&) {
    return {};
  }
}

// The parts of a sheet embedded in an image, or nothing. Only lossless
// formats are asked: album images are made of them.
TTrackArray EmbeddedParts(const std::string& path) {
  const std::string ext = UpperAscii(ExtractFileExt(path));
  // WAV and lossy files are never opened to look for a sheet.
  if (ext != ".FLAC" && ext != ".WV" && ext != ".APE" && ext != ".TTA") return {};
  TEmbeddedCue embedded;
  if (!embedded.LoadFile(path)) return {};
  // path is both sheet path and image, so every FILE line of the embedded sheet stands for the
  // image itself and the parts' SheetPath is the image.
  return Tvrl_playlist_cue::Parse(embedded.Sheet(), path, &ImageSampleRate, path);
}

// A part's length in whole seconds: its range, or what is left of the image.
int32_t PartSeconds(const Ttrack& part, const Ttrack& image) {
  // For example, start 2646000 at 44100 is 60 s, and an open end on a 300 s image gives 240 s; an
  // end not after the start gives 0.
  const double rate = PartRate(part);
  const double start = static_cast<double>(part.StartSample()) / rate;
  const double end = part.EndSample() >= 0 ? static_cast<double>(part.EndSample()) / rate : image.Duration();
  return RoundDuration(end > start ? end - start : 0.0);
}

}  // namespace

bool IsCueSheetPath(const std::string& path) { return UpperAscii(ExtractFileExt(path)) == ".CUE"; }

// 0 when the file cannot be opened, gives no track, or its SampleRate text is not a plain integer;
// the cue parser then takes 44100.
uint32_t ImageSampleRate(const std::string& image) {
  Tvrl_multiinfo info;
  if (!info.SetFileName(image)) return 0;
  TrackRef track = info.ReadInfo();
  return track ? ParseRate(track->SampleRate()) : 0;
}

TrackRef ComposePart(const TrackRef& part, Tvrl_multicomposer& composer) {
  // A part whose image cannot be loaded is returned as it is, with only the sheet's fields.
  if (!composer.LoadFile(part->FileName())) return part;
  TrackRef image = composer.Compose();
  // A copy, so the part passed in stays unchanged. The title always stays the sheet's; only stream
  // fields and empty texts come from the image.
  TrackRef track = std::make_shared<Ttrack>(*part);
  track->SetBitrate(image->Bitrate());
  track->SetSampleRate(image->SampleRate());
  track->SetEncoder(image->Encoder());
  track->SetChannelMode(image->ChannelMode());
  // A sheet without texts (a FLAC cue sheet block) leaves them to the image's tags.
  if (track->Artist().empty()) track->SetArtist(image->Artist());
  if (track->Album().empty()) track->SetAlbum(image->Album());
  if (track->Year().empty()) track->SetYear(image->Year());
  if (track->Genre().empty()) track->SetGenre(image->Genre());
  track->SetHasTag(!track->Artist().empty() || !track->Title().empty());
  const int32_t seconds = PartSeconds(*track, *image);
  track->SetDuration(seconds);
  track->SetDurationText(FormatDuration(seconds));
  return track;
}

TTrackArray ExpandPath(const std::string& path, Tvrl_multicomposer& composer) {
  if (IsCueSheetPath(path)) {
    TTrackArray parts = ReadSheet(path);
    for (TrackRef& part : parts) part = ComposePart(part, composer);
    // A sheet with no parts falls through to a bare track naming the sheet itself.
    if (!parts.empty()) return parts;
  } else if (TTrackArray parts = EmbeddedParts(path); !parts.empty()) {
    for (TrackRef& part : parts) part = ComposePart(part, composer);
    return parts;
  } else if (composer.LoadFile(path)) {
    return {composer.Compose()};
  }
  TrackRef bare = NewTrack();
  bare->SetFileName(path);
  return {bare};
}

std::vector<std::string> WithoutSheetImages(const std::vector<std::string>& paths) {
  // Holds image names exactly as FindImage produced them, so a listed path spelled differently is
  // kept.
  std::set<std::string> played;
  for (const std::string& path : paths)
    if (IsCueSheetPath(path))
      for (const TrackRef& part : ReadSheet(path)) played.insert(part->FileName());
  // No sheet among the paths, or none that reads: the list is returned as it came.
  if (played.empty()) return paths;
  std::vector<std::string> kept;
  kept.reserve(paths.size());
  for (const std::string& path : paths)
    if (!played.count(path)) kept.push_back(path);
  return kept;
}

TTrackArray SheetEntries(const TTrackArray& tracks) {
  TTrackArray entries;
  entries.reserve(tracks.size());
  // Points at the part that began the current run. A non-part track or a part of another sheet
  // ends the run, so parts A1 A2, file x, part A3 become A, x, A.
  const Ttrack* runOf = nullptr;
  for (const TrackRef& track : tracks) {
    const bool part = track->IsPart() && !track->SheetPath().empty();
    if (part && runOf && runOf->SheetPath() == track->SheetPath()) continue;
    runOf = part ? track.get() : nullptr;
    if (part) {
      TrackRef entry = NewTrack();
      entry->SetFileName(track->SheetPath());
      entries.push_back(std::move(entry));
    } else {
      // A track that is not a part is kept as the same object, not copied.
      entries.push_back(track);
    }
  }
  return entries;
}

TTrackArray ExpandSheetEntries(const TTrackArray& entries) {
  TTrackArray tracks;
  tracks.reserve(entries.size());
  for (const TrackRef& entry : entries) {
    const std::string& name = entry->FileName();
    // Every entry is tried: a ".CUE" name as a sheet, any other name for an embedded sheet, which
    // costs a file load for each FLAC, WV, APE or TTA entry.
    TTrackArray parts = IsCueSheetPath(name) ? ReadSheet(name) : EmbeddedParts(name);
    if (parts.empty())
      tracks.push_back(entry);
    else
      tracks.insert(tracks.end(), parts.begin(), parts.end());
  }
  return tracks;
}

}  // namespace vrl
