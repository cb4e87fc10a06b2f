/*
 * Picks a handler by the upper-cased extension and runs one read or one write with it, with cue
 * sheet handling in between. Reading expands entries that name a sheet, or an image with an
 * embedded sheet, into their parts. Saving collapses each run of one sheet's parts into a single
 * entry naming the sheet. Cue sheets can be read but are never saved to.
 */
#include "playlist_files/vrl_playlist_manager.h"

#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"
#include "playlist_files/vrl_playlist_cue.h"
#include "playlist_files/vrl_playlist_m3u.h"
#include "playlist_files/vrl_playlist_pls.h"
#include "playlist_files/vrl_playlist_wpl.h"
#include "playlist_files/vrl_sheet_tracks.h"

namespace vrl {

std::unique_ptr<Tvrl_playlist_handler> CreatePlaylistHandler(const std::string& path) {
  std::string ext = UpperAscii(ExtractFileExt(path));
  if (ext == ".WPL") return std::make_unique<Tvrl_playlist_wpl>();
  if (ext == ".M3U") return std::make_unique<Tvrl_playlist_m3u>();
  if (ext == ".PLS") return std::make_unique<Tvrl_playlist_pls>();
  if (ext == ".CUE") return std::make_unique<Tvrl_playlist_cue>(&ImageSampleRate);
  return nullptr;
}

bool IsPlaylistFile(const std::string& path) {
  // A ".CUE" path gets a handler but counts as no playlist, so it is added like an audio file.
  return !IsCueSheetPath(path) && CreatePlaylistHandler(path) != nullptr;
}

void Tvrl_playlist_manager::LoadPlaylist(const std::string& path, TTrackArray& tracks) {
  std::unique_ptr<Tvrl_playlist_handler> handler = CreatePlaylistHandler(path);
  if (!handler) {
    // Unknown extension: tracks becomes a copy of the empty array, and nothing is read.
    tracks = emptyTracks_;
    return;
  }
  handler->ReadPlaylist(path);
  // If ReadPlaylist throws, this assignment is never reached and tracks keeps its old contents.
  tracks = ExpandSheetEntries(handler->Tracks());
}

void Tvrl_playlist_manager::SavePlaylist(const std::string& path, const TTrackArray& tracks) {
  std::unique_ptr<Tvrl_playlist_handler> handler = CreatePlaylistHandler(path);
  // Saving to a ".CUE" path writes nothing and throws nothing, although the cue handler's
  // WritePlaylist would throw.
  if (!handler || IsCueSheetPath(path)) return;
  handler->SetTracks(SheetEntries(tracks));
  handler->WritePlaylist(path);
}

}  // namespace vrl
