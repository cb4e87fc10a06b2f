#pragma once
// M3U playlists: plain path lines on reading, extended M3U on writing.
//
// Reading: every line that is not empty and does not begin with "#" is an
// entry, taken whole (nothing is trimmed); "#EXTINF" and other "#" lines are
// skipped. Writing, with CR LF after every line:
//   #EXTM3U
//   #EXTINF:0,<file-name part of the path>
//   <path>
//   <empty line>
//   ... (three lines per track)

#include <string>
#include <string_view>

#include "playlist_files/vrl_playlist_handler.h"

namespace vrl {

class Tvrl_playlist_m3u : public Tvrl_playlist_handler {
 public:
  // Throws "Cannot open file \"<path>\". <reason>" when the file cannot be read.
  void ReadPlaylist(const std::string& path) override;
  void WritePlaylist(const std::string& path) override;
  std::string DefaultExtension() const override { return ".M3U"; }

  // The tracks of M3U text; entries are resolved against baseFolder
  // (PlaylistBaseFolder of the playlist's path).
  static TTrackArray Parse(std::string_view bytes, const std::string& baseFolder);
  // The extended M3U text of the tracks.
  static std::string Render(const TTrackArray& tracks);
};

}  // namespace vrl
