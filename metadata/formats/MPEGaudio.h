#pragma once
// MPEG audio stream information (MPEG-1, MPEG-2 and MPEG-2.5, Layers I to
// III): finds the first frame behind any ID3v2 tag, decodes its header, reads
// a Xing or VBRI header in it, and derives bit rate, sample rate, duration,
// channel mode and the encoder that made the file. Created once and reused:
// every Load starts from reset results.

#include <array>
#include <cstdint>
#include <string>

#include "metadata/formats/vrl_stream_reader.h"
#include "metadata/formats/vrl_tag_locators.h"

namespace vrl {

// The first accepted frame header. Reset values are zero except where noted.
struct TMPEGFrame {
  bool Found = false;
  uint64_t Position = 0;  // byte offset in the file
  uint16_t Size = 0;      // frame length in bytes
  bool Xing = false;      // the six bytes after the header are all zero
  std::array<uint8_t, 4> Data{};
  uint8_t VersionID = 1;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
  uint8_t LayerID = 0;    // 1 Layer III, 2 Layer II, 3 Layer I
  bool ProtectionBit = false;  // true when a CRC follows the header
  uint8_t BitRateID = 0;
  uint8_t SampleRateID = 3;
  bool PaddingBit = false;
  bool PrivateBit = false;
  uint8_t ModeID = 4;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono, 4 unknown
  uint8_t ModeExtensionID = 4;
  bool CopyrightBit = false;
  bool OriginalBit = false;
  uint8_t EmphasisID = 2;
  bool operator==(const TMPEGFrame&) const = default;
};

// A Xing or VBRI header found in the first frame.
struct TMPEGVBR {
  bool Found = false;
  std::string ID;        // "Xing" or "VBRI"
  int32_t Frames = 0;
  int32_t Bytes = 0;
  bool BytesKnown = false;  // a Xing header may leave the byte count out
  uint8_t Scale = 0;
  std::string VendorID;  // 8 bytes after the Xing fields, zero bytes included
  bool operator==(const TMPEGVBR&) const = default;
};

struct TMPEGaudioInfo {
  uint64_t FileLength = 0;
  TMPEGFrame Frame;
  TMPEGVBR VBR;
  std::string VendorID;  // "LAME" + 4 bytes, "GOGO" or empty
  uint64_t AudioStart = 0;
  uint64_t AudioEnd = 0;  // the file length less the ID3v1 tag and a Lyrics3 block
  uint32_t ID3v2Size = 0;  // bytes of the ID3v2 tag in front of the audio
  bool operator==(const TMPEGaudioInfo&) const = default;
};

class TMPEGaudio : public TStreamReader<TMPEGaudioInfo> {
 public:
  // Bytes read at a time; frame starts 0 to kMaxFrameStart of a block are tried.
  static constexpr size_t kBlockSize = 3458;
  static constexpr size_t kMaxFrameStart = 1729;

  uint64_t FileLength() const { return info_.FileLength; }
  const TMPEGFrame& Frame() const { return info_.Frame; }
  const TMPEGVBR& VBR() const { return info_.VBR; }
  const std::string& VendorID() const { return info_.VendorID; }  // "LAME" + 4 bytes, "GOGO" or empty
  uint64_t AudioStart() const { return info_.AudioStart; }
  uint64_t AudioEnd() const { return info_.AudioEnd; }
  uint32_t ID3v2Size() const { return info_.ID3v2Size; }

  uint16_t BitRate() const;     // kbit/s
  uint16_t SampleRate() const;  // Hz
  double Duration() const;      // seconds
  // "Stereo", "Joint Stereo", "Dual Channel", "Mono" or "Unknown".
  std::string ChannelMode() const;
  // 0 Unknown, 1 Xing, 2 FhG, 3 LAME, 4 Blade, 5 GoGo, 6 Shine, 7 QDesign.
  int EncoderID() const;
  // The encoder's name; for LAME followed by its version when one is known.
  std::string Encoder() const;

 private:
  using Block = std::array<uint8_t, kBlockSize + 4>;  // zero tail for the look-ahead

  // Load is true when the source could be read, also when no frame was found
  // (then the results are those of a reset reader); false on a read error.
  bool Parse(TByteSource& source) override;
  bool Scan(TByteSource& source, const TID3v1Location& id3v1);
  // Reads kBlockSize bytes at offset (zero past the end); false on a read error.
  bool ReadBlock(TByteSource& source, uint64_t offset, size_t& got);
  bool SearchFrame();
  // A Xing header at xingAt, else a VBRI header at vbriAt (block offsets).
  void ReadVBR(size_t xingAt, size_t vbriAt);
  void SearchVendor(size_t searchLength);
  int32_t VBRBytes() const;

  Block block_{};  // the block being searched
};

}  // namespace vrl
