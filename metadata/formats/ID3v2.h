#pragma once
// TID3v2: the small ID3v2 reader. Tells whether a file begins with an ID3v2
// tag and how many bytes the tag occupies (for the stream readers that skip
// it), and reads the text values of ID3v2.2 tags (for the tag merger; tags of
// 2.3 and later are read for their values by TID3v2Class).
//
// One object is reused file after file; each Load starts from a reset. Texts
// are UTF-8.

#include <array>
#include <cstdint>
#include <string>

#include "metadata/vrl_byte_source.h"

namespace vrl {

class TID3v2 {
 public:
  TID3v2() = default;

  // Resets, then reads. False when source has fewer than 10 bytes (or the
  // first 10 cannot be read); true otherwise, whether or not a tag is there.
  bool Load(TByteSource& source);
  // Opens path and calls Load; false when the file cannot be opened.
  bool LoadFile(const std::string& path);
  void Reset();

  // The file begins with "ID3".
  bool Exists() const { return exists_; }
  // The header's major version byte (2 for ID3v2.2).
  uint8_t Version() const { return version_; }
  // Bytes the tag occupies, header and footer included; 0 without a tag and
  // when the stated size is larger than the file.
  int32_t Size() const { return size_; }

  // Values of an ID3v2.2 tag; empty for other versions.
  const std::string& Title() const { return title_; }
  const std::string& Artist() const { return artist_; }
  const std::string& Album() const { return album_; }
  const std::string& Year() const { return year_; }
  const std::string& Genre() const { return genre_; }
  const std::string& Comment() const { return comment_; }
  const std::string& Encoder() const { return encoder_; }
  const std::string& Link() const { return link_; }
  // The track number: the number before a "/", else the leading digits, else
  // 0; from 0 to 255.
  uint16_t Track() const { return track_; }

  // Each frame value is read into a buffer of this size, so longer values are
  // cut (about 499 single-byte or 249 UTF-16 characters).
  static constexpr size_t kFrameBufferSize = 500;

 private:
  enum FrameSlot { kTT2, kTT1, kTP1, kTOA, kTAL, kTOT, kTRK, kTYE, kTOR, kTCO, kCOM, kTEN, kWXX, kSlotCount };
  using RawValues = std::array<std::string, kSlotCount>;

  void ReadFrames(TByteSource& source, uint64_t tagEnd, RawValues& raw);
  void DeriveValues(const RawValues& raw);

  bool exists_ = false;
  uint8_t version_ = 0;
  int32_t size_ = 0;
  std::string title_, artist_, album_, year_, genre_, comment_, encoder_, link_;
  uint16_t track_ = 0;
};

}  // namespace vrl
