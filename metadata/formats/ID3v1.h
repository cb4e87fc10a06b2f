#pragma once
// TID3v1: the 128-byte ID3v1 / ID3v1.1 tag at the end of a file, the Lyrics3
// v2.00 block that may stand in front of it, and the ID3v1 genre names.
//
// Used by the tag merger for its values and by the stream readers for the
// size of what follows the audio. One object is reused file after file; each
// Load starts from a reset. Texts are UTF-8 (single-byte tag text is read as
// Windows-1252).

#include <cstdint>
#include <string>
#include <string_view>

#include "metadata/vrl_byte_source.h"

namespace vrl {

// The ID3v1 genre list with the Winamp extensions, index 0 ("Blues") to 147
// ("Synthpop"); any other index gives empty text.
constexpr int kID3v1GenreCount = 148;
std::string_view ID3v1GenreName(unsigned index);

enum class TID3v1Version : uint8_t { V1_0, V1_1 };

class TID3v1 {
 public:
  TID3v1() = default;

  // Resets, then reads the tag and the Lyrics3 block from the end of source.
  // True when the bytes could be read, whether or not a tag is there; false
  // on a read error (results read before it stay). A source shorter than 128
  // bytes is examined from its first byte, the missing bytes counting as zero.
  bool Load(TByteSource& source);
  // Opens path and calls Load; false when the file cannot be opened.
  bool LoadFile(const std::string& path);
  void Reset();

  // The last 128 bytes begin with "TAG".
  bool Exists() const { return exists_; }
  TID3v1Version Version() const { return version_; }
  // Title, artist, album and comment: the field with trailing characters of
  // code 32 and below removed; a Lyrics3 field of the same meaning (trimmed at
  // both ends) replaces the value. A Lyrics3 block is read even without a tag.
  const std::string& Title() const { return title_; }
  const std::string& Artist() const { return artist_; }
  const std::string& Album() const { return album_; }
  const std::string& Year() const { return year_; }
  const std::string& Comment() const { return comment_; }
  // Only ID3v1.1 tags carry a track number; 0 otherwise.
  uint8_t Track() const { return track_; }
  // The genre byte (255 after a reset) and its name (empty above 147).
  uint8_t GenreID() const { return genreID_; }
  std::string Genre() const { return std::string(ID3v1GenreName(genreID_)); }
  // Size stated in a valid Lyrics3 v2.00 footer; 0 without a valid block.
  int32_t LyricsSize() const { return lyricsSize_; }
  // Bytes these tags occupy at the end of the file: 128 for the tag, plus the
  // Lyrics3 block (LyricsSize() + 15) when there is one. A Lyrics3 block at
  // the very end of a file without a tag counts on its own.
  uint32_t TotalSize() const;

 private:
  void ParseTag(const uint8_t* tag);
  void WalkLyrics3Fields(TByteSource& source, uint64_t pos);

  bool exists_ = false;
  TID3v1Version version_ = TID3v1Version::V1_0;
  std::string title_, artist_, album_, year_, comment_;
  uint8_t track_ = 0;
  uint8_t genreID_ = 255;
  int32_t lyricsSize_ = 0;
};

}  // namespace vrl
