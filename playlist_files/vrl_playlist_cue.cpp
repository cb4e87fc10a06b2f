/*
 * Turns a cue sheet's bytes into playable tracks. CueParts gives the sheet's audio parts,
 * FindImage maps each FILE name once to an image on disk, and the rate callback is asked once per
 * image. Every part then becomes a track whose range is counted in that image's samples. Image
 * lookup tries the name as written, then beside the sheet, then the same stem with the preferred
 * lossless extensions before every other known audio extension. ReadPlaylist reads the sheet file
 * and refuses a sheet with no parts; writing always throws.
 */
#include "playlist_files/vrl_playlist_cue.h"

#include <map>
#include <stdexcept>

#include "platform/audio/vrl_format_table.h"
#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"
#include "playlist_files/vrl_cue_sheet.h"

namespace vrl {

namespace {

// Taken when there is no rate callback or it answers 0. 75 divides 44100 (588 samples a frame), so
// sheet times convert exactly.
constexpr uint32_t kDefaultRate = 44100;

// Lossless image formats first: a rip names the WAV it was made from, and
// the FLAC, APE or WavPack made of it is what lies beside the sheet.
constexpr std::string_view kPreferredImages[] = {"FLAC", "APE", "WV", "TTA", "WAV"};

// Only A to Z are folded; bytes outside ASCII, such as UTF-8 sequences, pass through unchanged.
std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Returns stem plus the lower-case extension and puts the upper-case form in upperVariant, e.g.
// "Disc" with "FLAC" gives "Disc.flac" and "Disc.FLAC".
std::string WithExtension(const std::string& stem, std::string_view upperExt, std::string& upperVariant) {
  upperVariant = stem + "." + std::string(upperExt);
  return stem + "." + LowerAscii(upperExt);
}

// The first file that exists wins. Each extension is tried in lower case, then upper case: the
// preferred list first, then kAudioFormats in table order. Empty when nothing exists.
std::string FindByExtension(const std::string& stem) {
  auto tryExt = [&](std::string_view ext) -> std::string {
    std::string upper;
    std::string lower = WithExtension(stem, ext, upper);
    if (FileExists(lower)) return lower;
    if (FileExists(upper)) return upper;
    return {};
  };
  for (std::string_view ext : kPreferredImages)
    if (std::string found = tryExt(ext); !found.empty()) return found;
  for (const TAudioFormat& format : kAudioFormats)
    if (std::string found = tryExt(format.extension); !found.empty()) return found;
  return {};
}

}  // namespace

std::string Tvrl_playlist_cue::FindImage(const std::string& name, const std::string& folder) {
  // Sheets made on Windows write backslashes.
  std::string relative = name;
  for (char& c : relative)
    if (c == '\\') c = '/';
  // A leading "/" path is taken as written only when it exists; otherwise it goes on to the
  // lookups beside the sheet.
  if (!relative.empty() && relative.front() == '/' && FileExists(relative)) return relative;
  const std::string beside = folder + relative;
  // A path of the machine the rip was made on ("C:/Rips/a.wav"): its file
  // name beside the sheet.
  const std::string named = folder + ExtractFileName(relative);
  // beside keeps the folders written in the sheet and named drops them, so each is tried as
  // written and then with other extensions, in that order.
  for (const std::string& candidate : {beside, named}) {
    if (FileExists(candidate)) return candidate;
    const std::string stem = StripFileExt(candidate);
    // An empty stem or one ending in a separator has no file name to put an extension on, so it is
    // not tried.
    if (!stem.empty() && !IsPathDelimiter(stem.back()))
      if (std::string found = FindByExtension(stem); !found.empty()) return found;
  }
  // Nothing found: the beside-sheet path is still returned, so the track names a missing file
  // instead of being dropped.
  return beside;
}

TTrackArray Tvrl_playlist_cue::Parse(std::string_view bytes, const std::string& sheetPath, const TImageRate& rate,
                                     const std::string& image) {
  const std::vector<TCuePart> parts = CueParts(ParseCueSheet(bytes));
  const std::string folder = ExtractFileDir(sheetPath);
  // Both maps cache per key, so each distinct FILE name is looked up on disk once and each found
  // image is asked for its rate once.
  std::map<std::string, std::string> images;  // as written -> found
  std::map<std::string, uint32_t> rates;
  TTrackArray tracks;
  tracks.reserve(parts.size());
  for (const TCuePart& part : parts) {
    auto [found, inserted] = images.try_emplace(part.File);
    // With image given, every FILE name maps to it, whatever the sheet wrote.
    if (inserted) found->second = image.empty() ? FindImage(part.File, folder) : image;
    const std::string& file = found->second;
    // try_emplace stores 44100 first; only a fresh entry asks the callback, and an answer of 0
    // keeps 44100.
    auto [r, fresh] = rates.try_emplace(file, kDefaultRate);
    if (fresh && rate)
      if (const uint32_t told = rate(file); told > 0) r->second = told;
    TrackRef track = NewTrack();
    track->SetFileName(file);
    track->SetSheetPath(sheetPath);
    // End -1 passes through as -1 (to the end of the file). For example, frame 4500 (1:00:00) at
    // 44100 gives sample 2646000.
    track->SetRange(CueFramesToSamples(part.Start, r->second),
                    part.End < 0 ? -1 : CueFramesToSamples(part.End, r->second));
    // The rate the range is counted in travels with it.
    track->SetSampleRate(std::to_string(r->second));
    track->SetTrackNumber(part.Number);
    track->SetTitle(part.Title);
    track->SetArtist(part.Performer);
    track->SetAlbum(part.Album);
    track->SetYear(part.Date);
    track->SetGenre(part.Genre);
    track->SetComment(part.Comment);
    track->SetHasTag(!part.Title.empty() || !part.Performer.empty());
    tracks.push_back(std::move(track));
  }
  return tracks;
}

void Tvrl_playlist_cue::ReadPlaylist(const std::string& path) {
  tracks_.clear();
  tracks_ = Parse(ReadWholeFile(path), path, rate_);
  // tracks_ was cleared before reading, so on this throw, as on a failed read, it is left empty.
  if (tracks_.empty()) throw std::runtime_error("Cue sheet \"" + path + "\" holds no audio track.");
}

void Tvrl_playlist_cue::WritePlaylist(const std::string& path) {
  throw std::runtime_error("Cannot create file \"" + path + "\". Cue sheets are not written.");
}

}  // namespace vrl
