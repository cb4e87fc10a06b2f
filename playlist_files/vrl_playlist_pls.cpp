/*
 * Reads PLS by taking the text after "=" of each line whose key starts with "FILE" in any case,
 * resolved against the playlist's folder. Writes a bare "[Playlist]" list of numbered File entries
 * through WriteFileAtomic.
 */
#include "playlist_files/vrl_playlist_pls.h"

#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"

namespace vrl {

void Tvrl_playlist_pls::ReadPlaylist(const std::string& path) {
  tracks_.clear();
  tracks_ = Parse(ReadWholeFile(path), PlaylistBaseFolder(path));
}

void Tvrl_playlist_pls::WritePlaylist(const std::string& path) {
  WriteFileAtomic(path, Render(tracks_));
}

TTrackArray Tvrl_playlist_pls::Parse(std::string_view bytes, const std::string& baseFolder) {
  TTrackArray tracks;
  ForEachPlaylistLine(bytes, [&](std::string_view line) {
    // Only the first four bytes are compared, so "file1=", "FILE2=" and "Filename=" all count,
    // while "Title1=", "Length1=" and "[playlist]" are skipped.
    if (UpperAscii(line.substr(0, 4)) != "FILE") return;
    // Everything after the first "=", blanks included; a line without one is
    // taken whole.
    size_t eq = line.find('=');
    // Nothing is trimmed: "File3= a.mp3" gives " a.mp3", and a line "File3" with no "=" gives
    // "File3".
    std::string entry(eq == std::string_view::npos ? line : line.substr(eq + 1));
    tracks.push_back(TrackForFile(ResolveEntryPath(entry, baseFolder)));
  });
  return tracks;
}

std::string Tvrl_playlist_pls::Render(const TTrackArray& tracks) {
  std::vector<std::string> lines;
  lines.reserve(tracks.size() + 1);
  lines.emplace_back("[Playlist]");
  for (size_t i = 0; i < tracks.size(); ++i)
    lines.push_back("File" + std::to_string(i + 1) + "=" + tracks[i]->FileName());
  return JoinPlaylistLines(lines);
}

}  // namespace vrl
