/*
 * Finds the first MPEG audio frame after any ID3v2 tag by reading the file in fixed blocks into
 * block_, then derives bit rate, sample rate, duration, channel mode and a guessed encoder from
 * that frame's header and any Xing or VBRI header behind it. Parse locates the tags. Scan reads
 * blocks until SearchFrame accepts a header that a second header confirms at frame-length
 * distance. SearchFrame calls ReadVBR on the same block before the next read overwrites it.
 * SearchVendor looks for a "LAME" or "GOGO" marker near the end of a block. The getters read only
 * info_ and give zero or "Unknown" until a frame is found.
 */
#include "metadata/formats/MPEGaudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vrl {

namespace {

// Values of the header's version, layer and mode fields as DecodeHeader extracts them.
constexpr uint8_t kMPEG1 = 3;
constexpr uint8_t kLayerI = 3, kLayerII = 2;
constexpr uint8_t kModeMono = 3;

// kbit/s by [MPEG-1 or not][layer index][bit-rate index].
constexpr uint16_t kBitRates[2][4][16] = {
    {{0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}},
    {{0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}}};

// Hz by [version index][sample-rate index].
constexpr uint16_t kSampleRates[4][4] = {
    {11025, 12000, 8000, 0}, {0, 0, 0, 0}, {22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};

// Indexed by mode field; index 4 stands for no frame.
constexpr const char* kModeNames[5] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono", "Unknown"};
// Indexed by EncoderID's result.
constexpr const char* kEncoderNames[8] = {"Unknown", "Xing",  "FhG",   "LAME",
                                          "Blade",   "GoGo",  "Shine", "QDesign"};

bool IsFrameHeader(const uint8_t* h) {
  // Needs four readable bytes. It checks the 11 sync bits, a version index other than 1, a nonzero
  // layer, a bit-rate index other than 0 and 15 (free format is refused), a sample-rate index
  // other than 3 and an emphasis other than 2.
  return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && ((h[1] >> 3) & 3) != 1 && ((h[1] >> 1) & 3) != 0 &&
         (h[2] >> 4) != 15 && (h[2] >> 4) != 0 && ((h[2] >> 2) & 3) != 3 && (h[3] & 3) != 2;
}

TMPEGFrame DecodeHeader(const uint8_t* h) {
  TMPEGFrame f;
  std::copy(h, h + 4, f.Data.begin());
  f.VersionID = (h[1] >> 3) & 3;
  f.LayerID = (h[1] >> 1) & 3;
  // The bit is clear when a CRC follows the header, so true means protected.
  f.ProtectionBit = (h[1] & 1) == 0;
  f.BitRateID = h[2] >> 4;
  f.SampleRateID = (h[2] >> 2) & 3;
  f.PaddingBit = (h[2] & 2) != 0;
  f.PrivateBit = (h[2] & 1) != 0;
  f.ModeID = h[3] >> 6;
  f.ModeExtensionID = (h[3] >> 4) & 3;
  f.CopyrightBit = (h[3] & 8) != 0;
  f.OriginalBit = (h[3] & 4) != 0;
  f.EmphasisID = h[3] & 3;
  return f;
}

uint16_t TableBitRate(const TMPEGFrame& f) {
  if (f.VersionID == 1) return 0;
  // Row 0 holds MPEG-2 and 2.5 rates; the layer-index-0 rows are all zero.
  return kBitRates[f.VersionID == kMPEG1 ? 1 : 0][f.LayerID][f.BitRateID];
}

uint16_t TableSampleRate(const TMPEGFrame& f) { return kSampleRates[f.VersionID][f.SampleRateID]; }

// Bytes per frame per (bit/s ÷ Hz); eight times it is the samples per frame.
int Coefficient(const TMPEGFrame& f) {
  if (f.LayerID == kLayerI) return f.VersionID == kMPEG1 ? 48 : 24;
  // E.g. MPEG-1 Layer III at 128 kbit/s and 44100 Hz: 144 * 128000 / 44100 gives 417 bytes, 418
  // with padding, and 1152 samples.
  if (f.LayerID == kLayerII || f.VersionID == kMPEG1) return 144;
  return 72;
}

int PaddingBytes(const TMPEGFrame& f) {
  if (!f.PaddingBit) return 0;
  return f.LayerID == kLayerI ? 4 : 1;
}

// Layer I frames are counted in slots of four bytes.
uint32_t FrameLength(const TMPEGFrame& f) {
  uint32_t rate = TableSampleRate(f);
  if (rate == 0) return 0;
  uint32_t bitRate = uint32_t(TableBitRate(f)) * 1000;
  // E.g. 384 kbit/s at 48000 Hz: 12 * 384000 / 48000 = 96 slots, so 384 bytes.
  if (f.LayerID == kLayerI) return (12 * bitRate / rate + (f.PaddingBit ? 1 : 0)) * 4;
  return uint32_t(Coefficient(f)) * bitRate / rate + (f.PaddingBit ? 1 : 0);
}

// Offset of a Xing header from the frame start: behind the side information.
size_t VBRHeaderOffset(const TMPEGFrame& f) {
  bool mono = f.ModeID == kModeMono;
  // Header of 4 bytes plus side information of 32 or 17 bytes for MPEG-1 and 17 or 9 otherwise.
  if (f.VersionID == kMPEG1) return mono ? 21 : 36;
  return mono ? 13 : 21;
}

// The VBRI header stands 32 bytes behind the frame header whatever the
// version and channel mode.
constexpr size_t kVBRIOffset = 36;

// The first four characters, or the whole text if it is shorter.
std::string Prefix4(const std::string& s) { return s.substr(0, 4); }

}  // namespace

bool TMPEGaudio::Parse(TByteSource& source) {
  bool ok = true;
  const TID3v2Location id3v2 = LocateID3v2(source);
  const TID3v1Location id3v1 = LocateID3v1(source);
  info_.ID3v2Size = id3v2.Size;
  // The scan runs only when both tag locations could be read; a failed read returns false.
  if (id3v2.Readable && id3v1.Readable) ok = Scan(source, id3v1);
  // Without a frame every result is cleared, ID3v2Size included.
  if (!info_.Frame.Found) info_ = {};
  return ok;
}

bool TMPEGaudio::Scan(TByteSource& source, const TID3v1Location& id3v1) {
  TMPEGaudioInfo& i = info_;
  i.FileLength = source.Size();
  uint64_t offset = i.ID3v2Size;
  size_t got = 0;
  if (!ReadBlock(source, offset, got)) return false;
  bool found = SearchFrame();
  // With a frame, the last five frames' worth of the first block is searched for a vendor marker;
  // otherwise only one position is checked.
  SearchVendor(found ? 5u * i.Frame.Size : 0u);
  // A block shorter than kBlockSize means the file ended, so the search stops.
  while (!found && got == kBlockSize) {
    offset += kBlockSize;
    if (!ReadBlock(source, offset, got)) return false;
    found = SearchFrame();
  }
  if (!found) return true;

  // SearchFrame's position is within the block and is made absolute here.
  i.Frame.Position += offset;
  i.AudioStart = i.Frame.Position;
  uint64_t tags = id3v1.TotalSize();
  // Trailing tags are excluded from the audio; if they exceed the file the range is empty.
  i.AudioEnd = i.FileLength > tags ? i.FileLength - tags : 0;

  if (i.VendorID.empty()) {
    // The block that ends where the ID3v1 tag begins; bytes before the start
    // of the file count as zero.
    uint64_t end = i.FileLength - std::min<uint64_t>(i.FileLength, id3v1.Exists ? 128 : 0);
    block_.fill(0);
    uint64_t first = end > kBlockSize ? end - kBlockSize : 0;
    size_t want = static_cast<size_t>(end - first);
    // The file's tail is right-aligned in the block, so its last byte sits at the block's end,
    // where SearchVendor starts looking.
    if (source.ReadAt(first, block_.data() + (kBlockSize - want), want) != want) return false;
    SearchVendor(5u * i.Frame.Size);
  }
  return true;
}

bool TMPEGaudio::ReadBlock(TByteSource& source, uint64_t offset, size_t& got) {
  // Zeroing first makes bytes past a short read read as zero rather than as an earlier block.
  block_.fill(0);
  got = source.ReadAt(offset, block_.data(), kBlockSize);
  uint64_t available = offset < info_.FileLength ? info_.FileLength - offset : 0;
  // Succeeds when the read delivered everything the file still holds, up to a block.
  return got == std::min<uint64_t>(kBlockSize, available);
}

bool TMPEGaudio::SearchFrame() {
  for (size_t p = 0; p <= kMaxFrameStart; ++p) {
    const uint8_t* h = block_.data() + p;
    if (!IsFrameHeader(h)) continue;
    TMPEGFrame f = DecodeHeader(h);
    uint32_t length = FrameLength(f);
    // A frame counts only when another header follows it at its length.
    if (length == 0 || p + length >= kBlockSize || !IsFrameHeader(h + length)) continue;
    f.Found = true;
    f.Position = p;
    f.Size = static_cast<uint16_t>(length);
    // Marked when the six bytes after the header are all zero; EncoderID uses this.
    f.Xing = std::all_of(h + 4, h + 10, [](uint8_t b) { return b == 0; });
    info_.Frame = f;
    // Both offsets are relative to the block, at this frame's start.
    ReadVBR(p + VBRHeaderOffset(f), p + kVBRIOffset);
    return true;
  }
  return false;
}

// The Xing fields are each present only when the flag word says so; the
// encoder's 8-byte vendor text follows the fields present.
void TMPEGaudio::ReadVBR(size_t xingAt, size_t vbriAt) {
  TMPEGVBR& v = info_.VBR;
  // Cleared so that neither header's values survive from a previous load.
  v = {};
  const uint8_t* q = block_.data() + xingAt;
  if (std::memcmp(q, "Xing", 4) == 0) {
    v.Found = true;
    v.ID = "Xing";
    uint32_t flags = GetU32BE(q + 4);
    const uint8_t* p = q + 8;
    if (flags & 1) v.Frames = static_cast<int32_t>(GetU32BE(p)), p += 4;
    if (flags & 2) v.Bytes = static_cast<int32_t>(GetU32BE(p)), v.BytesKnown = true, p += 4;
    // Skips the 100-byte table of contents. With flags 0xF the scale sits at bytes 116 to 119 and
    // the vendor text at 120.
    if (flags & 4) p += 100;
    if (flags & 8) v.Scale = p[3], p += 4;
    v.VendorID.assign(reinterpret_cast<const char*>(p), 8);
    return;
  }
  q = block_.data() + vbriAt;
  if (std::memcmp(q, "VBRI", 4) == 0) {
    v.Found = true;
    v.ID = "VBRI";
    // VBRI has 2 bytes each of version, delay and quality after its name; Scale takes the
    // quality's low byte, followed by bytes at 10 and frames at 14.
    v.Scale = q[9];
    v.Bytes = static_cast<int32_t>(GetU32BE(q + 10));
    v.BytesKnown = true;
    v.Frames = static_cast<int32_t>(GetU32BE(q + 14));
  }
}

// Looks backwards from 8 bytes before the end of the block over
// searchLength + 1 positions.
void TMPEGaudio::SearchVendor(size_t searchLength) {
  searchLength = std::min<size_t>(searchLength, kBlockSize - 8);
  for (size_t i = 0; i <= searchLength; ++i) {
    const char* at = reinterpret_cast<const char*>(block_.data() + kBlockSize - 8 - i);
    if (std::memcmp(at, "LAME", 4) == 0) {
      // A "LAME" marker keeps 8 characters so Encoder can take its version digits; "GOGO" keeps
      // just the four letters.
      info_.VendorID.assign(at, 8);
      return;
    }
    if (std::memcmp(at, "GOGO", 4) == 0) {
      info_.VendorID = "GOGO";
      return;
    }
  }
}

int32_t TMPEGaudio::VBRBytes() const {
  if (info_.VBR.BytesKnown) return info_.VBR.Bytes;
  // Without a byte count the stream's own size stands in for it.
  uint64_t size = info_.AudioEnd > info_.AudioStart ? info_.AudioEnd - info_.AudioStart : 0;
  return static_cast<int32_t>(std::min<uint64_t>(size, INT32_MAX));
}

uint16_t TMPEGaudio::BitRate() const {
  if (!info_.Frame.Found) return 0;
  if (!info_.VBR.Found || info_.VBR.Frames <= 0) return TableBitRate(info_.Frame);
  // Uses the first frame's padding for every frame, e.g. 4,180,000 bytes over 10,000 frames with
  // no padding gives 418 bytes, and 418 * 44100 / 144 / 1000 gives 128.
  double perFrame = double(VBRBytes()) / info_.VBR.Frames - PaddingBytes(info_.Frame);
  double rate = perFrame * TableSampleRate(info_.Frame) / Coefficient(info_.Frame) / 1000;
  if (!(rate > 0)) return 0;
  // Kept in 16 bits.
  return static_cast<uint16_t>(static_cast<int64_t>(std::nearbyint(std::min(rate, 1e9))));
}

uint16_t TMPEGaudio::SampleRate() const { return info_.Frame.Found ? TableSampleRate(info_.Frame) : 0; }

double TMPEGaudio::Duration() const {
  const TMPEGaudioInfo& i = info_;
  if (!i.Frame.Found) return 0;
  uint16_t rate = TableSampleRate(i.Frame);
  // Frames times samples per frame over the rate, e.g. 10,000 * 1152 / 44100 gives about 261 s.
  if (i.VBR.Found && i.VBR.Frames > 0) return rate ? double(i.VBR.Frames) * Coefficient(i.Frame) * 8 / rate : 0;
  uint16_t bitRate = TableBitRate(i.Frame);
  if (bitRate == 0 || i.AudioEnd <= i.AudioStart) return 0;
  // E.g. 4,000,000 audio bytes at 128 kbit/s give 250 s.
  return double(i.AudioEnd - i.AudioStart) * 8 / (double(bitRate) * 1000);
}

std::string TMPEGaudio::ChannelMode() const {
  return info_.Frame.Found ? kModeNames[std::min<uint8_t>(info_.Frame.ModeID, 4)] : kModeNames[4];
}

int TMPEGaudio::EncoderID() const {
  if (!info_.Frame.Found) return 0;
  std::string s = Prefix4(info_.VendorID);
  int id;
  // The VBR header's vendor decides first; any VBRI header gives 2, and a file-level "LAME" marker
  // overrides everything.
  if (info_.VBR.Found) {
    std::string v = Prefix4(info_.VBR.VendorID);
    id = 0;
    if (v == "LAME") id = 3;
    if (v == "GOGO") id = 5;
    if (v == "MPGE") id = 5;
    if (info_.VBR.ID == "Xing" && v != "LAME" && v != "GOGO" && v != "MPGE") id = 1;
    if (info_.VBR.ID == "VBRI") id = 2;
    if (s == "LAME") id = 3;
    return id;
  }
  const TMPEGFrame& f = info_.Frame;
  // Guessed from header bits, with each later test overriding the earlier ones, e.g. Layer II
  // gives 7 unless it is dual channel with a CRC, which gives 6; a "LAME" or "GOGO" marker decides
  // last.
  id = 2;
  if (f.OriginalBit && f.ProtectionBit) id = 3;
  if (TableBitRate(f) <= 160 && f.ModeID == 0) id = 4;
  if (f.CopyrightBit && f.OriginalBit && !f.ProtectionBit) id = 1;
  if (f.Xing && f.OriginalBit) id = 1;
  if (f.LayerID == kLayerII) id = 7;
  if (f.ModeID == 2 && f.ProtectionBit) id = 6;
  if (s == "LAME") id = 3;
  if (s == "GOGO") id = 5;
  return id;
}

std::string TMPEGaudio::Encoder() const {
  int id = EncoderID();
  std::string text = kEncoderNames[id];
  if (id != 3) return text;
  const std::string& source = info_.VendorID.empty() ? info_.VBR.VendorID : info_.VendorID;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // A vendor text shaped "LAMEd.dd" appends " d.dd"; the file-level marker is preferred over the
  // VBR header's.
  if (source.size() >= 8 && digit(source[4]) && source[5] == '.' && digit(source[6]) && digit(source[7]))
    text.append(" ").append(source, 4, 4);
  return text;
}

}  // namespace vrl
