#pragma once
// PLS playlists. Reading takes the file entries only ("File<n>=<path>", the
// key in any case, in line order; the numbers are not looked at). Writing
// produces a minimal file that holds nothing but the paths:
//   [Playlist]
//   File1=<path>
//   ...
// with CR LF after every line. No count, version, titles or lengths.

#include <string>
#include <string_view>

#include "playlist_files/vrl_playlist_handler.h"

namespace vrl {

class Tvrl_playlist_pls : public Tvrl_playlist_handler {
 public:
  // Throws "Cannot open file \"<path>\". <reason>" when the file cannot be read.
  void ReadPlaylist(const std::string& path) override;
  void WritePlaylist(const std::string& path) override;
  std::string DefaultExtension() const override { return ".PLS"; }

  // The tracks of PLS text; entries are resolved against baseFolder
  // (PlaylistBaseFolder of the playlist's path).
  static TTrackArray Parse(std::string_view bytes, const std::string& baseFolder);
  // The PLS text of the tracks.
  static std::string Render(const TTrackArray& tracks);
};

}  // namespace vrl
