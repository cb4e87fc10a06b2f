#pragma once
// A generated folder of mixed audio files, the way a music folder looks to the
// player: in equal parts MP3 with an ID3v2.3 tag (text frames and a 100 KB
// front cover) and an ID3v1 tag, Ogg Vorbis, FLAC with a 100 KB PICTURE
// block, RIFF WAVE, WMA, Ogg Opus, MP4 (AAC, tags and a
// cover) and WavPack. The audio comes from the test fixtures.

#include <filesystem>
#include <string>
#include <vector>

namespace vrl::bench {

// Writes count files into dir (created when missing) and returns their paths
// in creation order. Ends the process when a fixture is missing.
std::vector<std::string> MakeFolder(const std::filesystem::path& dir, int count);

}  // namespace vrl::bench
