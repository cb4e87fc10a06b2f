/*
 * Reads Ogg Vorbis. Parse decodes the identification header from the first packet. ReadComments
 * then starts a fresh cursor to reach the comment packet, and ReadLastGranule scans the file's
 * tail backwards for the final page's granule position. Duration uses that sample count, or else
 * an estimate from the nominal bit rate. BitRate and Valid build on Duration, and Encoder maps
 * known vendor strings to release names.
 */
#include "metadata/formats/OggVorbis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "metadata/formats/vrl_tag_locators.h"

namespace vrl {

namespace {

// The last page is looked for in the final 272 windows of 241 bytes: they
// cover the largest page there can be (27 + 255 + 255 * 255 = 65,307 bytes).
constexpr uint64_t kTailSpan = 272 * 241;
// The backward scan starts this many bytes before the end of the file.
constexpr uint64_t kTailGap = 10;

struct VendorVersion {
  const char* vendor;
  const char* version;
};

// Vendor strings as the named encoder releases write them.
constexpr VendorVersion kVendorVersions[] = {
    {"Xiphophorus libVorbis I 20000508", "1.0 beta 1 or beta 2"},
    {"Xiphophorus libVorbis I 20001031", "1.0 beta 3"},
    {"Xiphophorus libVorbis I 20010225", "1.0 beta 4"},
    {"Xiphophorus libVorbis I 20010615", "1.0 rc1"},
    {"Xiphophorus libVorbis I 20010813", "1.0 rc2"},
    {"Xiphophorus libVorbis I 20010816 (gtune 1)", "1.0 RC2 GT1"},
    {"Xiphophorus libVorbis I 20011014 (GTune 2)", "1.0 RC2 GT2"},
    {"Xiphophorus libVorbis I 20011217", "1.0 rc3"},
    {"Xiphophorus libVorbis I 20011231", "1.0 rc3"},
    {"Xiph.Org libVorbis I 20020717", "1.0"},
    {"Xiph.Org/Sjeng.Org libVorbis I 20020717 (GTune 3, beta 1)", "1.0 GT3b1"},
    {"Xiph.Org libVorbis I 20030308", "Post 1.0 CVS"},
    {"Xiph.Org libVorbis I 20030909 (1.0.1)", "1.0.1"},
    {"Xiph.Org libVorbis I 20030909", "1.0.1"},
    {"Xiph.Org/Sjeng.Org libVorbis I 20030909 (GTune 3, beta 2) EXPERIMENTAL",
     "Experimental GT3b2"},
    {"Xiph.Org libVorbis I 20031230 (1.0.1)", "Post 1.0.1 CVS"},
    {"Xiph.Org/Sjeng.Org libVorbis I 20031230 (GTune 3, beta 2)", "GT3b2"},
    // aoTuV beta 2 writes two blanks before the parenthesis.
    {"AO; aoTuV b2 [20040420]  (based on Xiph.Org's 1.0.1)", "1.0.1 aoTuV beta 2"},
    {"Xiph.Org libVorbis I 20040629", "1.1"},
    {"Xiph.Org libVorbis I 20040920", "1.1 with impulse_trigger_profile"},
    {"AO; aoTuV b3 [20041120] (based on Xiph.Org's libVorbis)", "1.1 aoTuV beta 3"},
};

// Round half to even, with out-of-range values pinned to the target's range.
int64_t RoundEven(double x, int64_t hi) {
  // Zero, negative or NaN input gives 0, and anything at or above hi gives hi.
  if (!(x > 0)) return 0;
  if (x >= static_cast<double>(hi)) return hi;
  return static_cast<int64_t>(std::nearbyint(x));
}

}  // namespace

bool TOggVorbis::Parse(TByteSource& source) {
  info_.FileSize = source.Size();
  info_.ID3v2Size = LocateID3v2(source).Size;

  TOggPacketCursor cursor(source);
  if (!cursor.Start(info_.ID3v2Size)) return false;
  uint8_t id[30];
  if (!cursor.Read(id, sizeof id) || id[0] != 1 || std::memcmp(id + 1, "vorbis", 6) != 0) return false;
  info_.Channels = id[11];
  info_.SampleRate = GetU32LE(id + 12);
  // A negative nominal bit rate means "not set".
  int32_t nominal = static_cast<int32_t>(GetU32LE(id + 20));
  // This converts bit/s to whole kbit/s by truncation; for example, 128000 gives 128.
  info_.BitRateNominal = nominal > 0 ? static_cast<uint16_t>(nominal / 1000) : 0;

  ReadComments(source, info_.ID3v2Size);
  ReadLastGranule(source);
  return true;
}

void TOggVorbis::ReadComments(TByteSource& source, uint64_t firstPage) {
  TOggPacketCursor cursor(source);
  uint8_t head[7];
  if (!cursor.Start(firstPage) || !cursor.NextPacket() || !cursor.Read(head, sizeof head) ||
      head[0] != 3 || std::memcmp(head + 1, "vorbis", 6) != 0)
    return;

  ReadVorbisCommentList(cursor, info_.Comments);
}

void TOggVorbis::ReadLastGranule(TByteSource& source) {
  // Page starts are looked for from 10 bytes before the end backwards over
  // the last 272 windows; nothing found leaves the sample count at 0.
  if (info_.FileSize < 4 + kTailGap) return;
  uint64_t last = info_.FileSize - kTailGap;
  uint64_t first = last > kTailSpan ? last - kTailSpan : 0;
  std::vector<uint8_t>& tail = tail_;
  tail.resize(static_cast<size_t>(info_.FileSize - first));
  // A short read shrinks the buffer, so the match test below never reads past what arrived.
  tail.resize(source.ReadAt(first, tail.data(), tail.size()));
  // This runs from last down to first inclusive. The first "OggS" met going backwards is taken as
  // the last page.
  for (uint64_t p = last + 1; p-- > first;) {
    size_t at = static_cast<size_t>(p - first);
    if (at + 4 > tail.size() || std::memcmp(tail.data() + at, "OggS", 4) != 0) continue;
    uint8_t granule[8] = {};
    // The 64-bit granule position lies 6 bytes into the page header, after "OggS", the version
    // byte and the flag byte.
    source.ReadAt(p + 6, granule, sizeof granule);
    info_.Samples = static_cast<int64_t>(GetU64LE(granule));
    return;
  }
}

double TOggVorbis::Duration() const {
  if (info_.Samples > 0) return info_.SampleRate > 0 ? double(info_.Samples) / info_.SampleRate : 0;
  if (info_.BitRateNominal > 0 && info_.Channels > 0)
    return double(info_.FileSize - info_.ID3v2Size) / info_.BitRateNominal / info_.Channels / 125 * 2;
  return 0;
}

uint16_t TOggVorbis::BitRate() const {
  double duration = Duration();
  if (!(duration > 0)) return 0;
  // Kept in 16 bits like the nominal rate.
  return static_cast<uint16_t>(RoundEven(double(info_.FileSize - info_.ID3v2Size) / duration / 125, INT64_MAX));
}

bool TOggVorbis::Valid() const {
  // Only 1, 2 or 6 channels count as valid, and only with a rate, more than a tenth of a second of
  // length and a nonzero bit rate.
  return (info_.Channels == 1 || info_.Channels == 2 || info_.Channels == 6) && info_.SampleRate > 0 &&
         Duration() > 0.1 && BitRate() != 0;
}

std::string TOggVorbis::ChannelMode() const { return ChannelModeOfCount(info_.Channels); }

std::string TOggVorbis::Encoder() const {
  // Only an exact match of the whole vendor string maps to a release name; any other string is
  // returned unchanged.
  for (const VendorVersion& v : kVendorVersions)
    if (info_.Comments.Vendor == v.vendor) return v.version;
  return info_.Comments.Vendor;
}

}  // namespace vrl
