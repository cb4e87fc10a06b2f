#pragma once
// Reads and writes playlist files through the handler that serves the file's
// extension (".PLS", ".M3U", ".WPL", in any case; ".CUE" for reading only).
// Entries that name a cue sheet stand for the sheet's parts: reading gives
// the parts, writing names each run of one sheet's parts once. The main window owns one
// manager for its whole life and calls it on the user-interface thread; each
// call uses a handler of its own.

#include <memory>
#include <string>

#include "playlist_files/vrl_playlist_handler.h"

namespace vrl {

// The handler for the extension of path, or nothing for any other extension.
std::unique_ptr<Tvrl_playlist_handler> CreatePlaylistHandler(const std::string& path);

// Whether path names a list of other files (".PLS", ".M3U", ".WPL"), which is
// opened as a playlist. A cue sheet is not one: it stands for an album and
// is added like an audio file, whose parts it gives.
bool IsPlaylistFile(const std::string& path);

class Tvrl_playlist_manager {
 public:
  Tvrl_playlist_manager() = default;

  // tracks becomes the tracks of the file, in file order (bare tracks that
  // carry only FileName), or EmptyTracks when the extension is not one of a
  // playlist. A file that cannot be opened or parsed throws (the handler's
  // exception, derived from std::runtime_error); tracks is then unchanged.
  void LoadPlaylist(const std::string& path, TTrackArray& tracks);
  // Writes tracks to path in the format of its extension; any other extension
  // writes nothing. A failed write throws std::runtime_error.
  void SavePlaylist(const std::string& path, const TTrackArray& tracks);

  // The array of length 0 handed out when nothing could be read.
  const TTrackArray& EmptyTracks() const { return emptyTracks_; }

 private:
  const TTrackArray emptyTracks_{};
};

}  // namespace vrl
