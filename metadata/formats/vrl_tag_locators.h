#pragma once
// Where the tags around an audio stream lie: an ID3v2 tag at the start of a
// file; at the end an ID3v1 tag, a Lyrics3 v2.00 block in front of it (or at
// the very end without one) and an APE tag footer. The stream readers use
// these to find their stream and what the tags take from the file size; the
// tag readers use them to find what they parse.
//
// Each locator reads a few fixed-size pieces and never reads outside the
// source, whatever sizes the bytes state. A read that fails is reported, not
// thrown.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "metadata/vrl_byte_source.h"

namespace vrl {

// An ID3v2 tag at the start of a source.
struct TID3v2Location {
  // The source holds at least 10 bytes and they could be read.
  bool Readable = false;
  // They begin with "ID3".
  bool Exists = false;
  uint8_t Version = 0;  // the header's major version byte
  // Bytes the tag occupies: header, body, and the footer when its flag is
  // set. The size bytes are taken whole (their top bits are not masked); a
  // size larger than the source counts as 0.
  uint32_t Size = 0;
};
TID3v2Location LocateID3v2(TByteSource& source);

// An ID3v1 tag in the last 128 bytes and the Lyrics3 v2.00 block before it.
struct TID3v1Location {
  static constexpr uint32_t kTagSize = 128;
  static constexpr uint32_t kLyricsFooterSize = 15;  // six-digit size + "LYRICS200"

  // The bytes looked at could be read: the last 128 (all of a shorter
  // source) and, where one could stand, the Lyrics3 footer.
  bool Readable = false;
  // The last 128 bytes begin with "TAG". A source shorter than 128 bytes is
  // examined from its first byte, the missing bytes counting as zero.
  bool Exists = false;
  std::array<uint8_t, kTagSize> Tag{};  // those bytes
  // The size a valid Lyrics3 footer states: "LYRICSBEGIN" stands that many
  // bytes before the footer, inside the source. 0 without a valid block.
  int32_t LyricsSize = 0;
  uint64_t LyricsStart = 0;  // offset of "LYRICSBEGIN"

  // Bytes these tags occupy at the end of the source: 128 for the tag, plus
  // LyricsSize + 15 for a Lyrics3 block.
  uint32_t TotalSize() const {
    uint32_t size = Exists ? kTagSize : 0;
    if (LyricsSize > 0) size += static_cast<uint32_t>(LyricsSize) + kLyricsFooterSize;
    return size;
  }
};
TID3v1Location LocateID3v1(TByteSource& source);

// An APE tag footer at the very end of a source or in front of an ID3v1 tag
// (a Lyrics3 block is not looked behind).
struct TAPELocation {
  static constexpr uint32_t kFooterSize = 32;

  // The source can hold a footer there (more than 32 bytes, more than 160
  // when it ends in an ID3v1 tag) and its 32 bytes could be read.
  bool Readable = false;
  // Those bytes begin with "APETAGEX".
  bool Exists = false;
  uint64_t TagEnd = 0;     // where the footer ends
  uint32_t Size = 0;       // the footer's tag size field (items and footer), as stored
  uint32_t ItemCount = 0;  // the footer's item count, as stored
};
TAPELocation LocateAPE(TByteSource& source);

// A Lyrics3 decimal number filling the whole text: leading blanks and a sign
// allowed; nothing when the text is empty or holds anything else.
std::optional<int32_t> ParseLyrics3Number(std::string_view text);

}  // namespace vrl
