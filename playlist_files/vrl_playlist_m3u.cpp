/*
 * Reads M3U by resolving every non-empty line that does not start with "#" against the playlist's
 * folder, and writes extended M3U through WriteFileAtomic, so a failed write leaves the old file.
 */
#include "playlist_files/vrl_playlist_m3u.h"

#include "platform/files/vrl_files.h"

namespace vrl {

void Tvrl_playlist_m3u::ReadPlaylist(const std::string& path) {
  tracks_.clear();
  tracks_ = Parse(ReadWholeFile(path), PlaylistBaseFolder(path));
}

void Tvrl_playlist_m3u::WritePlaylist(const std::string& path) {
  WriteFileAtomic(path, Render(tracks_));
}

TTrackArray Tvrl_playlist_m3u::Parse(std::string_view bytes, const std::string& baseFolder) {
  TTrackArray tracks;
  ForEachPlaylistLine(bytes, [&](std::string_view line) {
    // line is never empty here, because ForEachPlaylistLine passes over empty lines, so line[0]
    // exists.
    if (line[0] != '#') tracks.push_back(TrackForFile(ResolveEntryPath(std::string(line), baseFolder)));
  });
  return tracks;
}

std::string Tvrl_playlist_m3u::Render(const TTrackArray& tracks) {
  std::vector<std::string> lines;
  // Three lines per track plus the header, e.g. two tracks reserve 7.
  lines.reserve(tracks.size() * 3 + 1);
  lines.emplace_back("#EXTM3U");
  for (const TrackRef& track : tracks) {
    // The length is not known here and the title is the bare file name;
    // tags are not written.
    lines.push_back("#EXTINF:0," + ExtractFileName(track->FileName()));
    lines.push_back(track->FileName());
    lines.emplace_back();
  }
  return JoinPlaylistLines(lines);
}

}  // namespace vrl
