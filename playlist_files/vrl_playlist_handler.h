#pragma once
// The common form of the playlist file handlers (PLS, M3U, WPL) and the entry
// helpers that the text formats share.
//
// A handler lives for one read or one write on the user-interface thread. It
// deals in bare tracks that carry only FileName; tags and stream information
// are filled in later by whoever asked for the read. The tracks a read creates
// are handed to the caller with the array.
//
// Failure is an exception, never a quiet result: a read that returns has read
// the whole file, and a write that returns has written it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/class_track.h"

namespace vrl {

class Tvrl_playlist_handler {
 public:
  virtual ~Tvrl_playlist_handler() = default;

  // Empties Tracks, then fills it from the file, in file order. A file that
  // cannot be opened or parsed throws an exception derived from
  // std::runtime_error whose text names the file.
  virtual void ReadPlaylist(const std::string& path) = 0;
  // Writes Tracks to the file, replacing any file there through a temporary
  // file, so a failed write leaves the old file as it was. A failure throws
  // std::runtime_error ("Cannot create file ...").
  virtual void WritePlaylist(const std::string& path) = 0;
  // The upper-case extension with its dot that the handler serves (".PLS").
  virtual std::string DefaultExtension() const = 0;

  // After a read: the tracks of the file. Before a write: set by the caller.
  TTrackArray& Tracks() { return tracks_; }
  const TTrackArray& Tracks() const { return tracks_; }
  void SetTracks(TTrackArray tracks) { tracks_ = std::move(tracks); }

 protected:
  TTrackArray tracks_;
};

// --- Shared by the text formats (PLS, M3U) ---

// The folder entries are resolved against: the folder part of the playlist's
// path with its trailing separator. Empty for a bare file name, whose folder
// is the current one.
std::string PlaylistBaseFolder(std::string_view playlistPath);

// An entry that is not a stream address ("HTTP" in any case at its start) and
// names no file as written, but names one under baseFolder, becomes
// baseFolder + entry. Everything else stays as written; nothing is normalised.
std::string ResolveEntryPath(const std::string& entry, const std::string& baseFolder);

// Calls visit(line) for every line of a text playlist that is not empty, in
// file order; empty lines are passed over as they are read, so no line is
// stored. Lines end at CR, LF or CR LF. Text that starts with a byte order
// mark is decoded as it says: UTF-8 (the mark is not part of the first line),
// or UTF-16 in either byte order, whose lines are handed on as UTF-8. Other
// text is taken as UTF-8 as it stands.
void ForEachPlaylistLine(std::string_view bytes,
                         const std::function<void(std::string_view line)>& visit);

// The lines joined as a text playlist: CR LF after every line, the last one
// included.
std::string JoinPlaylistLines(const std::vector<std::string>& lines);

// A new track whose only field is FileName.
TrackRef TrackForFile(std::string fileName);

}  // namespace vrl
