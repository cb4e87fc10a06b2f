#pragma once
// Ogg pages and the packets of one logical stream, as the Ogg readers (Vorbis,
// Opus) read them, and the Vorbis comment fields both keep. Every step moves
// forward in the source and checks what it reads, so a walk ends at the end of
// the source whatever the pages say.

#include <cstdint>
#include <string>
#include <string_view>

#include "metadata/vrl_byte_source.h"
#include "metadata/vrl_replaygain.h"

namespace vrl {

struct TOggPage {
  static constexpr size_t kHeaderSize = 27;
  uint64_t dataStart = 0;
  uint8_t flags = 0;
  int64_t granule = 0;
  uint32_t serial = 0;
  uint8_t segments = 0;
  uint8_t lacing[255] = {};
  uint64_t DataEnd() const;
};

// The page header at offset; false when there is none ("OggS") or it is cut off.
bool ReadOggPage(TByteSource& source, uint64_t at, TOggPage& page);

// The bytes of the packets of one logical stream, in order, across page
// boundaries: a packet goes on over segments of 255 bytes and continues on the
// next page of the same stream.
class TOggPacketCursor {
 public:
  explicit TOggPacketCursor(TByteSource& source) : source_(source) {}

  // The first packet that begins on the page at offset.
  bool Start(uint64_t offset);
  uint32_t Serial() const { return serial_; }
  // Copies n bytes of the current packet; false when the packet (or the
  // source) ends first. got tells how many were copied.
  bool Read(void* out, size_t n, size_t* got = nullptr);
  bool Skip(uint64_t n) { return Consume(nullptr, n); }  // n is a copy
  // Moves to the start of the packet after the current one.
  bool NextPacket();

 private:
  void EnterPage();
  bool NextPage(bool continued);
  bool Break();
  bool Consume(uint8_t* out, uint64_t& n);

  TByteSource& source_;
  TOggPage page_;
  uint32_t serial_ = 0;
  unsigned segment_ = 0;
  uint32_t used_ = 0;  // bytes of the current segment already consumed
  uint64_t pos_ = 0;
  bool packetEnded_ = false;
  bool broken_ = false;
};

// The comment fields the player takes from a Vorbis comment list (Ogg Vorbis
// and Ogg Opus). Texts are UTF-8.
struct TVorbisComments {
  bool VendorSet = false;
  std::string Vendor;
  std::string Title, Artist, Performer, Album, TrackString, Date, Genre;
  std::string Comment, Description, Url, EncodedBy;
  uint8_t Track = 0;
  TReplayGain Gain;  // REPLAYGAIN_* and R128_* items
  bool operator==(const TVorbisComments&) const = default;

  // One item, trimmed of control characters at both ends: "KEY=value" fills
  // its field when the key is known (a later one replaces an earlier one); an
  // item without "=" is the vendor string when none is set yet.
  void Store(std::string_view item);
};

// Reads a comment list from the cursor's current position: the vendor string,
// a 32-bit count and that many items, each a 32-bit length and its bytes, of
// which the first 250 are looked at. Stops quietly where the packet ends.
void ReadVorbisCommentList(TOggPacketCursor& cursor, TVorbisComments& comments);

// The text of a Vorbis comment value (Ogg and FLAC): UTF-8 sequences of one to
// four bytes are decoded; at the first sequence that is cut off or has a bad
// continuation byte decoding ends and the text decoded so far is kept.
std::string DecodeVorbisCommentText(std::string_view bytes);

}  // namespace vrl

namespace vrl {

// The codec of the first logical stream of an Ogg file (after an ID3v2 tag),
// from its first packet.
enum class TOggCodec { Unknown, Vorbis, Opus, Flac };
TOggCodec FindOggCodec(TByteSource& source);

// The granule position of the last page of the stream serial that has one
// (not -1), looked for in the last 64 KB of the source; -1 when none is found.
int64_t LastOggGranule(TByteSource& source, uint32_t serial);

}  // namespace vrl
