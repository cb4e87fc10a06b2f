#pragma once
// WPL playlists (SMIL-based XML): "smil" / "body" / "seq" / "media", the path
// of each entry in the "src" attribute of its "media" element.
//
// Reading takes the "media" elements of "seq" in document order; the paths
// are used as written, not resolved against the playlist's folder, and
// "head", other elements and other attributes are ignored. Writing produces
// "smil" with an empty "head" and one "media" per track; no title, meta
// elements or generator. Characters XML cannot hold (see XmlFitText) are
// dropped from the paths on writing.

#include <string>

#include "playlist_files/vrl_playlist_handler.h"

namespace vrl {

class Tvrl_playlist_wpl : public Tvrl_playlist_handler {
 public:
  // Throws std::runtime_error "Cannot open file ..." when the file cannot be
  // read, EXmlError when it is not well-formed XML or its root element is not
  // "smil".
  void ReadPlaylist(const std::string& path) override;
  void WritePlaylist(const std::string& path) override;
  std::string DefaultExtension() const override { return ".WPL"; }
};

}  // namespace vrl
