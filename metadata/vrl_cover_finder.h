#pragma once
// The cover picture of a track file: the picture embedded in the file, else a
// picture file in its folder. For the cover panel and the media-player
// interface, which call FindCover when a track is shown and decode the bytes
// themselves. Free of Qt; any thread; each call opens the files it reads.
//
// Embedded pictures, found by what the file holds (not its name): ID3v2 APIC
// frames, FLAC PICTURE blocks (native FLAC and FLAC in Ogg),
// METADATA_BLOCK_PICTURE comments of Ogg Vorbis, Opus and FLAC, APEv2
// "Cover Art (...)" items and the MP4 "covr" item. Where several are present the front cover wins, else the first.
// Pictures larger than kMaxCoverBytes are passed over unread.

#include <cstdint>
#include <optional>
#include <string>

#include "metadata/vrl_byte_source.h"

namespace vrl {

inline constexpr uint64_t kMaxCoverBytes = 16 * 1024 * 1024;

struct TCoverPicture {
  std::string bytes;
  // "image/jpeg" or "image/png" when the bytes say so, else what the file
  // declares (possibly empty).
  std::string mime;
  bool operator==(const TCoverPicture&) const = default;
};

// The embedded picture of the bytes of a track file; nothing without one.
std::optional<TCoverPicture> FindEmbeddedCover(TByteSource& source);

// A picture file beside the track: the names cover, folder, front and album
// (any case), in that order, each with .jpg, .jpeg or .png (any case);
// nothing when there is none. Other images are never taken.
std::optional<TCoverPicture> FindFolderCover(const std::string& trackPath);

// The embedded picture of the file at trackPath, else its folder's picture;
// nothing when there is neither (the panel then shows no picture).
std::optional<TCoverPicture> FindCover(const std::string& trackPath);

}  // namespace vrl
