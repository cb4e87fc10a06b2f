/*
 * Decodes Musepack stream headers found after any ID3v2 tag. Parse reads 32 bytes there. "MPCK"
 * sends it to ParseVersion8, which walks packets until the audio begins. Otherwise the bytes are
 * matched against the "MP+" signatures of versions 7 and 7.1, or against the version code that
 * versions 4 to 6 keep in the second byte. BitRate, Duration, ChannelMode and EncoderVersion later
 * derive their results from info_, and version 8 takes its own paths based on its sample count and
 * encoder text.
 */
#include "metadata/formats/Musepack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "metadata/formats/vrl_tag_locators.h"

namespace vrl {

namespace {

// It is indexed by a two-bit field, so every index falls inside the table.
constexpr uint32_t kSampleRates[4] = {44100, 48000, 37800, 32000};
// Samples per frame for versions 4 to 7.1, used for the duration and the estimated bit rate.
constexpr uint32_t kSamplesPerFrame = 1152;

// Header values of 0 are unset; others beyond the sensible range are nonsense.
float GainOrNone(double db) { return db != 0 && std::fabs(db) <= 51 ? static_cast<float>(db) : NAN; }
// peak16 is in 16-bit sample units and 32768 is full scale. For example, 16384 gives 0.5, and
// values up to 100 times full scale are accepted.
float PeakOrNone(double peak16) { return peak16 > 0 && peak16 <= 32768.0 * 100 ? static_cast<float>(peak16 / 32768.0) : NAN; }

// Version 7: gains in 1/100 dB, peaks as 16-bit sample values, both 0 when unset.
TReplayGain Version7Gain(const uint8_t* b) {
  TReplayGain g;
  // The stored gain is a signed 16-bit count of 1/100 dB, so 0xFF9C is -100, or -1.00 dB. Each
  // peak (offsets 12 and 16) precedes its gain (offsets 14 and 18).
  if (GetU16LE(b + 14) != 0) g.TrackGain = GainOrNone(static_cast<int16_t>(GetU16LE(b + 14)) / 100.0);
  if (GetU16LE(b + 12) != 0) g.TrackPeak = PeakOrNone(GetU16LE(b + 12));
  if (GetU16LE(b + 18) != 0) g.AlbumGain = GainOrNone(static_cast<int16_t>(GetU16LE(b + 18)) / 100.0);
  if (GetU16LE(b + 16) != 0) g.AlbumPeak = PeakOrNone(GetU16LE(b + 16));
  return g;
}

// Version 8: a gain is 64.82 dB less the ReplayGain value, in 1/256 dB; a peak
// is 20 log10 of the 16-bit peak sample, in 1/256 dB; 0 when unset.
TReplayGain Version8Gain(const uint8_t* p) {
  constexpr double kReference = 64.82;
  TReplayGain g;
  const auto gain = [&](size_t at) {
    // Version 8 stores these values big-endian, unlike the little-endian version 7 fields.
    const int16_t v = static_cast<int16_t>(p[at] << 8 | p[at + 1]);
    // For example, v = 4096 is 16 dB, so the gain is 64.82 - 16 = 48.82 dB.
    return v == 0 ? NAN : GainOrNone(kReference - v / 256.0);
  };
  const auto peak = [&](size_t at) {
    const uint16_t v = static_cast<uint16_t>(p[at] << 8 | p[at + 1]);
    // For example, v = 5120 is 20 dB, giving a sample peak of 10, or about 0.0003 of full scale.
    return v == 0 ? NAN : PeakOrNone(std::pow(10.0, v / 256.0 / 20.0));
  };
  g.TrackGain = gain(0);
  g.TrackPeak = peak(2);
  g.AlbumGain = gain(4);
  g.AlbumPeak = peak(6);
  return g;
}

}  // namespace

bool TMPEGplus::Parse(TByteSource& source) {
  const uint32_t id3v2Size = LocateID3v2(source).Size;
  uint8_t b[32];
  if (source.ReadAt(id3v2Size, b, sizeof b) != sizeof b) return false;

  if (std::memcmp(b, "MPCK", 4) == 0) {
    ParseVersion8(source, id3v2Size);
    // StreamVersion is set only when an "SH" packet was accepted. Without one, any encoder text or
    // gain already gathered is cleared too.
    if (info_.StreamVersion == 0) {
      info_ = {};  // no stream header: an unknown stream
      return true;
    }
  }
  int version = 0;
  if (info_.StreamVersion == 8) version = 8;
  else if (std::memcmp(b, "MP+", 3) == 0 && b[3] == 7) version = 7;
  else if (std::memcmp(b, "MP+", 3) == 0 && b[3] == 23) version = 71;
  else {
    // Versions 4 to 6 have no signature; the version code sits in bits 1 to 4 of the second byte.
    // For example, 0x16 gives (22 & 31) >> 1 = 11, which is version 6.
    switch ((b[1] & 31) >> 1) {
      case 3: version = 4; break;
      case 7: version = 5; break;
      case 11: version = 6; break;
    }
  }
  // An unrecognised stream still returns true with StreamVersion 0, so Valid is what reports it.
  if (version == 0) return true;

  TMPEGplusInfo& i = info_;
  i.FileSize = source.Size();
  i.StreamVersion = version;
  const TAPELocation ape = LocateAPE(source);
  i.TagBytes = int64_t{id3v2Size} + (ape.Exists ? static_cast<int32_t>(ape.Size) : 0) +
               (LocateID3v1(source).Exists ? 128 : 0);
  // Version 8 has already filled its rate, channels and samples; the fixed 32-byte layout below
  // applies to versions 4 to 7.1 only.
  if (version == 8) return true;
  i.SampleRate = kSampleRates[b[10] & 3];
  // Bit 6 of byte 11 marks joint stereo in versions 7 and 7.1.
  if (version >= 7) i.ChannelModeID = (b[11] & 127) >= 64 ? 2 : 1;
  else i.ChannelModeID = (b[2] & 127) == 0 ? 1 : 2;
  uint32_t w1 = GetU32LE(b), w2 = GetU32LE(b + 4);
  // Version 4 keeps the frame count in the upper half of the second word.
  i.FrameCount = version == 4 ? w2 >> 16 : w2;
  // Versions 4 and 5 carry the bit rate in the top 9 bits of the first word. Later versions store
  // 0, which leaves BitRate to estimate it.
  i.HeaderBitRate = version <= 5 ? static_cast<uint16_t>(w1 >> 23) : 0;
  i.EncoderByte = b[27];
  if (version >= 7) i.Gain = Version7Gain(b);
  return true;
}

// Packets of a version 8 stream: a two-letter key, a size that counts the key
// and itself, and a payload; the stream header ("SH") comes before the audio
// ("AP"). Sizes and counts are big-endian numbers of seven bits a byte.
void TMPEGplus::ParseVersion8(TByteSource& source, uint64_t start) {
  constexpr uint64_t kMaxHeaderPackets = 64;
  auto number = [](TByteCursor& c) {
    uint64_t value = 0;
    // A number takes at most 9 bytes, and a byte with the top bit clear ends it. For example, 0x81
    // 0x05 gives 1 << 7 | 5 = 133.
    for (int i = 0; i < 9; ++i) {
      const uint8_t byte = c.U8();
      value = value << 7 | (byte & 0x7F);
      if (!(byte & 0x80)) return value;
    }
    return value;
  };
  TByteCursor c(source, start + 4);
  bool haveHeader = false;
  for (uint64_t n = 0; n < kMaxHeaderPackets && c.Ok(); ++n) {
    const uint64_t at = c.Tell();
    char key[2] = {};
    c.Read(key, 2);
    const uint64_t size = number(c);
    const uint64_t body = c.Tell();
    // The size counts the key and its own bytes, so it must be at least body - at and must not run
    // past the source. Either failure ends the walk, keeping whatever was gathered so far.
    if (!c.Ok() || size < body - at || size > c.Size() - at) return;
    if (key[0] == 'S' && key[1] == 'H' && !haveHeader) {
      c.Skip(4);  // CRC
      const uint8_t version = c.U8();
      const uint64_t samples = number(c), silence = number(c);
      const uint8_t rate = c.U8(), channels = c.U8();
      if (!c.Ok() || version != 8 || c.Tell() > at + size) return;
      haveHeader = true;
      info_.StreamVersion = 8;
      // The header's count includes leading silence; only the samples that play are kept, and a
      // silence count as large as the total gives 0.
      info_.Samples = samples > silence ? samples - silence : 0;
      info_.SampleRate = kSampleRates[(rate >> 5) & 3];
      // A rate code above 3 has no table entry, so SampleRate is 0 and Duration then gives 0.
      if ((rate >> 5) > 3) info_.SampleRate = 0;
      info_.Channels = static_cast<uint8_t>((channels >> 4) + 1);
      // The upper nibble of the channel byte holds the channel count less one; for two channels,
      // bit 3 selects joint stereo.
      info_.ChannelModeID = info_.Channels == 1 ? 3 : info_.Channels > 2 ? 4 : (channels & 8) ? 2 : 1;
    } else if (key[0] == 'E' && key[1] == 'I' && size - (body - at) >= 4) {
      uint8_t e[4];
      c.Read(e, 4);
      char text[32];
      // The first byte of the encoder info is skipped; the next three form major.minor.build.
      std::snprintf(text, sizeof text, "%u.%u.%u", e[1], e[2], e[3]);
      info_.EncoderText = text;
    } else if (key[0] == 'R' && key[1] == 'G' && size - (body - at) >= 9) {
      uint8_t rg[9];
      c.Read(rg, 9);
      // Gain data is taken only when its version byte is 1.
      if (c.Ok() && rg[0] == 1) info_.Gain = Version8Gain(rg + 1);
    } else if (key[0] == 'A' && key[1] == 'P') {
      return;  // the audio begins: every header packet has been seen
    }
    // Seeking to at + size skips any payload left unread, so each packet is read from its stated
    // boundary.
    c.Seek(at + size);
  }
}

uint16_t TMPEGplus::BitRate() const {
  if (info_.StreamVersion == 8) {
    const double duration = Duration();
    const int64_t compressed = static_cast<int64_t>(info_.FileSize) - info_.TagBytes;
    if (!(duration > 0) || compressed <= 0) return 0;
    // The average over the file less its tags is capped at 65535 kbit/s to fit the 16-bit result.
    return static_cast<uint16_t>(std::nearbyint(std::min(double(compressed) * 8 / duration / 1000, 65535.0)));
  }
  if (info_.HeaderBitRate != 0) return info_.HeaderBitRate;
  if (info_.FrameCount == 0) return 0;
  int64_t compressed = static_cast<int64_t>(info_.FileSize) - info_.TagBytes;
  // Without a header rate, frames * 1152 / rate gives the seconds. For example, 1,000,000
  // compressed bytes in 1000 frames at 44100 Hz give 8e6 * 44.1 / 1000 / 1152 ≈ 306 kbit/s.
  double rate = double(compressed) * 8 * (info_.SampleRate / 1000.0) / info_.FrameCount / kSamplesPerFrame;
  if (!(rate > 0)) return 0;
  return static_cast<uint16_t>(static_cast<int64_t>(std::nearbyint(std::min(rate, 1e9))));
}

double TMPEGplus::Duration() const {
  if (info_.StreamVersion == 8) return info_.SampleRate ? double(info_.Samples) / info_.SampleRate : 0;
  return info_.SampleRate ? double(info_.FrameCount) * kSamplesPerFrame / info_.SampleRate : 0;
}

std::string TMPEGplus::ChannelMode() const {
  static const char* const kNames[5] = {"Unknown", "Stereo", "Joint Stereo", "Mono", "Multichannel"};
  return kNames[info_.ChannelModeID];
}

std::string TMPEGplus::EncoderVersion() const {
  if (info_.StreamVersion == 8) return info_.EncoderText;
  unsigned v = info_.EncoderByte;
  if (v == 0) return "";
  char text[32];
  // Multiples of ten make a release, other even bytes a beta, and odd bytes an alpha. For example,
  // 130 gives "1.3 Release", 118 gives "1.18 Beta" and 117 gives "1.17 --Alpha--".
  if (v % 10 == 0)
    std::snprintf(text, sizeof text, "%u.%u Release", v / 100, (v / 10) % 10);
  else if (v % 2 == 0)
    std::snprintf(text, sizeof text, "%u.%.2u Beta", v / 100, v % 100);
  else
    std::snprintf(text, sizeof text, "%u.%.2u --Alpha--", v / 100, v % 100);
  return text;
}

}  // namespace vrl
