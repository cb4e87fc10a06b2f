#include "playlist_files/vrl_playlist_handler.h"

#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

}  // namespace

std::string PlaylistBaseFolder(std::string_view playlistPath) {
  // ExtractFileDir keeps the trailing separator. A bare name has no folder
  // part; resolving against the current folder is what "as written" already
  // checks, so there is nothing to add (a lone separator would mean the root).
  return ExtractFileDir(playlistPath);
}

std::string ResolveEntryPath(const std::string& entry, const std::string& baseFolder) {
  if (baseFolder.empty() || IsStreamAddress(entry) || FileExists(entry)) return entry;
  std::string joined = baseFolder + entry;
  return FileExists(joined) ? joined : entry;
}

void ForEachPlaylistLine(std::string_view bytes,
                         const std::function<void(std::string_view line)>& visit) {
  auto visitFilled = [&](std::string_view line) {
    if (!line.empty()) visit(line);
  };
  // Editors on other systems often start their text with a byte order mark;
  // left in place it would spoil the first line ("#EXTM3U" or "File1="), and
  // UTF-16 read as bytes is no text at all.
  const bool littleEndian = bytes.substr(0, 2) == kUtf16LeBom;
  if (littleEndian || bytes.substr(0, 2) == kUtf16BeBom) {
    ForEachLine(Utf16BytesToUtf8(bytes.substr(2), !littleEndian), visitFilled);
    return;
  }
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
  ForEachLine(bytes, visitFilled);
}

std::string JoinPlaylistLines(const std::vector<std::string>& lines) {
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

TrackRef TrackForFile(std::string fileName) {
  TrackRef track = NewTrack();
  track->SetFileName(std::move(fileName));
  return track;
}

}  // namespace vrl
