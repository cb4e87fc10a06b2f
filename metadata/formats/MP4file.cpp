/*
 * Parses an MPEG-4 file's box tree from a byte source into info_ in a single recursive pass. Walk
 * follows only the first top-level "moov", tracks whose handler is sound while no sample
 * description has been read, and the "udta", "meta" and "ilst" tag containers. Every other box
 * goes to ReadLeaf, which reads the movie and media headers, edit list and sample description
 * inside the sound track and passes everything outside it to ReadTagItem. The inSoundTrack flag
 * tells the leaf readers which context they are in. Samples, Duration and BitRate later derive the
 * playing length from the stored timescales, edits, "iTunSMPB" numbers and "mdat" byte count.
 */
#include "metadata/formats/MP4file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "metadata/formats/ID3v1.h"
#include "metadata/vrl_tag_text.h"
#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

// Walk and TrackIsSound return once depth passes this, so a file of deeply nested containers
// cannot recurse without bound.
constexpr int kMaxDepth = 10;
constexpr size_t kMaxText = 4096;  // bytes of a tag text that are kept

// Packs four letters big-endian so they compare equal to a type read with GetU32BE, e.g. "moov"
// gives 0x6D6F6F76.
constexpr uint32_t Fourcc(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint8_t>(s[3]);
}
// The item names that begin with the copyright sign (0xA9).
constexpr uint32_t Copyright(const char (&s)[4]) {
  return 0xA9u << 24 | static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 | static_cast<uint8_t>(s[2]);
}

// A box between pos and to: its type, where its body starts and where it
// ends. False at the end or when the box does not fit.
bool NextBox(TByteSource& source, uint64_t& pos, uint64_t to, uint32_t& type, uint64_t& body, uint64_t& end) {
  uint8_t h[16];
  if (pos + 8 > to || source.ReadAt(pos, h, 8) != 8) return false;
  // The 32-bit size counts the header too: 1 means a 64-bit size follows the type, and 0 means the
  // box runs to `to`.
  uint64_t size = GetU32BE(h);
  type = GetU32BE(h + 4);
  body = pos + 8;
  if (size == 1) {
    if (pos + 16 > to || source.ReadAt(pos + 8, h + 8, 8) != 8) return false;
    size = uint64_t{GetU32BE(h + 8)} << 32 | GetU32BE(h + 12);
    body = pos + 16;
  } else if (size == 0) {
    size = to - pos;  // up to the end of what holds it
  }
  // A size below its own header (e.g. 4 when the header is 8) or past the parent is rejected,
  // which ends the caller's loop; because the size is never below 8, pos always advances and the
  // loop ends.
  if (size < body - pos || size > to - pos) return false;
  end = pos + size;
  pos = end;
  return true;
}

std::string ReadText(TByteSource& source, uint64_t at, uint64_t size) {
  // Longer texts are cut to kMaxText bytes, and a short read shrinks the string to the bytes
  // actually read.
  std::string bytes(static_cast<size_t>(std::min<uint64_t>(size, kMaxText)), '\0');
  bytes.resize(source.ReadAt(at, bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace

bool TMP4file::Parse(TByteSource& source) {
  info_.FileSize = source.Size();
  Walk(source, 0, info_.FileSize, 0, false);
  return info_.HasMovie;
}

void TMP4file::Walk(TByteSource& source, uint64_t from, uint64_t to, int depth, bool inSoundTrack) {
  // Each nesting level adds one to depth, so no more than kMaxDepth + 1 levels are walked.
  if (depth > kMaxDepth) return;
  uint32_t type;
  uint64_t body, end;
  for (uint64_t pos = from; NextBox(source, pos, to, type, body, end);) {
    switch (type) {
      case Fourcc("moov"):
        // Only the first top-level "moov" is walked; a second one, or one nested elsewhere, is
        // ignored.
        if (depth != 0 || info_.HasMovie) break;
        info_.HasMovie = true;
        Walk(source, body, end, depth + 1, false);
        break;
      case Fourcc("trak"):
        // The first sound track is the one that plays.
        if (!info_.HasAudio && TrackIsSound(source, body, end, depth + 1)) Walk(source, body, end, depth + 1, true);
        break;
      case Fourcc("mdia"):
      case Fourcc("minf"):
      case Fourcc("stbl"):
      case Fourcc("edts"):
        // Outside a sound track these containers are skipped, so another track's headers never
        // reach ReadLeaf.
        if (inSoundTrack) Walk(source, body, end, depth + 1, true);
        break;
      case Fourcc("udta"):
      case Fourcc("ilst"):
        // Their children are walked with inSoundTrack false, so each "ilst" item reaches
        // ReadTagItem through the default case.
        Walk(source, body, end, depth + 1, false);
        break;
      case Fourcc("meta"): {
        // A full box in the iTunes layout; QuickTime's has no version field.
        uint8_t next[8] = {};
        // A short read leaves zeros, which do not match "hdlr", so the version field is then
        // skipped.
        source.ReadAt(body, next, sizeof next);
        // In the iTunes layout bytes 4 to 7 hold the "hdlr" box's size, not its type, so the match
        // means no version field precedes the children.
        const bool plain = std::memcmp(next + 4, "hdlr", 4) == 0;
        Walk(source, plain ? body : body + 4, end, depth + 1, false);
        break;
      }
      case Fourcc("mdat"):
        // Summed over every "mdat" body; BitRate divides this by the duration.
        info_.MediaDataBytes += end - body;
        break;
      default:
        ReadLeaf(source, type, body, end, inSoundTrack);
    }
  }
}

// Takes the first "mdia" child and descends into it; the first "hdlr" found there decides, with
// its handler type at body offset 8, after version, flags and a four-byte field.
bool TMP4file::TrackIsSound(TByteSource& source, uint64_t from, uint64_t to, int depth) {
  if (depth > kMaxDepth) return false;
  uint32_t type;
  uint64_t body, end;
  for (uint64_t pos = from; NextBox(source, pos, to, type, body, end);) {
    if (type == Fourcc("mdia")) return TrackIsSound(source, body, end, depth + 1);
    uint8_t h[12];
    if (type == Fourcc("hdlr") && end - body >= 12 && source.ReadAt(body, h, 12) == 12)
      return std::memcmp(h + 8, "soun", 4) == 0;
  }
  return false;
}

void TMP4file::ReadLeaf(TByteSource& source, uint32_t type, uint64_t body, uint64_t end, bool inSoundTrack) {
  TByteCursor c(source, body);
  const uint64_t size = end - body;
  // Read whether or not inside a sound track. Version 1 has 64-bit creation and modification
  // times, so 3 flag bytes plus 16 are skipped before the timescale, against 3 plus 8 for version
  // 0.
  if (type == Fourcc("mvhd") && size >= 20) {
    const uint8_t version = c.U8();
    c.Skip(version == 1 ? 3 + 16 : 3 + 8);
    info_.MovieTimescale = c.U32BE();
  } else if (!inSoundTrack) {
    ReadTagItem(source, type, body, end);
  } else if (type == Fourcc("mdhd") && size >= 24) {
    const uint8_t version = c.U8();
    c.Skip(version == 1 ? 3 + 16 : 3 + 8);
    info_.MediaTimescale = c.U32BE();
    // Version 1 stores a 64-bit duration, version 0 a 32-bit one.
    info_.MediaDuration = version == 1 ? uint64_t{c.U32BE()} << 32 | c.U32BE() : c.U32BE();
    // A header cut short gives a zero duration, and Samples then reports 0 samples.
    if (!c.Ok()) info_.MediaDuration = 0;
  } else if (type == Fourcc("elst") && size >= 8) {
    const uint8_t version = c.U8();
    c.Skip(3);
    const uint32_t count = c.U32BE();
    // Stops at the stated count or at the box end, whichever comes first.
    for (uint32_t i = 0; i < count && c.Ok() && c.Tell() < end; ++i) {
      const uint64_t duration = version == 1 ? uint64_t{c.U32BE()} << 32 | c.U32BE() : c.U32BE();
      const int64_t time = version == 1 ? static_cast<int64_t>(uint64_t{c.U32BE()} << 32 | c.U32BE())
                                        : static_cast<int32_t>(c.U32BE());
      c.Skip(4);  // rate
      // A negative media time (-1) marks an empty edit, which only delays playback and adds
      // nothing.
      if (!c.Ok() || c.Tell() > end || time < 0) continue;  // an empty edit only delays
      // EditStart is the media time of the first non-empty edit, e.g. 2112 priming samples;
      // durations of all non-empty edits are summed.
      if (!info_.HasEdit) info_.EditStart = time;
      info_.HasEdit = true;
      info_.EditDuration += duration;
    }
  } else if (type == Fourcc("stsd") && size >= 8 + 36 && !info_.HasAudio) {
    c.Skip(8);  // version, flags, entry count
    const uint64_t entryStart = c.Tell();
    const uint32_t entrySize = c.U32BE();
    const uint32_t format = c.U32BE();
    c.Skip(6 + 2 + 8);  // reserved, data reference, version and vendor
    info_.Channels = c.U16BE();
    c.Skip(2 + 4);      // sample size, reserved
    // The rate is 16.16 fixed point, e.g. 0xAC440000 gives 44100.
    info_.SampleRate = c.U32BE() >> 16;
    if (!c.Ok()) return;
    info_.HasAudio = true;
    char name[5] = {static_cast<char>(format >> 24), static_cast<char>(format >> 16), static_cast<char>(format >> 8),
                    static_cast<char>(format), 0};
    info_.Codec = format == Fourcc("mp4a") ? "AAC" : format == Fourcc("alac") ? "ALAC" : std::string(name, 4);
    // Apple Lossless keeps its true rate and channels in its own box.
    const uint64_t entryEnd = std::min<uint64_t>(entryStart + entrySize, end);
    uint8_t alac[36];
    if (format == Fourcc("alac") && entryStart + 36 + 36 <= entryEnd &&
        source.ReadAt(entryStart + 36, alac, sizeof alac) == sizeof alac && std::memcmp(alac + 4, "alac", 4) == 0) {
      // After the 12 bytes of box header, version and flags, the config holds the channel count at
      // byte 9 and the rate at byte 20.
      info_.Channels = alac[8 + 4 + 9];
      info_.SampleRate = GetU32BE(alac + 8 + 4 + 20);
    }
  }
}

void TMP4file::ReadTagItem(TByteSource& source, uint32_t type, uint64_t body, uint64_t end) {
  // An item holds "data" boxes (and, for "----", its "mean" and "name").
  std::string name;
  uint32_t child;
  uint64_t cb, ce;
  for (uint64_t pos = body; NextBox(source, pos, end, child, cb, ce);) {
    // The text follows 4 bytes of version and flags; a "name" must come before the "data" box for
    // a "----" item to use it.
    if (child == Fourcc("name") && ce - cb >= 4) name = ReadText(source, cb + 4, ce - cb - 4);
    if (child != Fourcc("data") || ce - cb < 8) continue;
    uint8_t h[8];
    if (source.ReadAt(cb, h, 8) != 8) return;
    // A "data" box starts with a kind in the low 24 bits and 4 more bytes before its payload; only
    // kind 1 yields text, and kind 14 marks the cover as PNG.
    const uint32_t kind = GetU32BE(h) & 0xFFFFFF;
    const uint64_t at = cb + 8, size = ce - cb - 8;
    if (type == Fourcc("covr")) {
      // Only the first picture is kept; it is located, not read.
      if (info_.CoverSize == 0 && size > 0) {
        info_.CoverOffset = at;
        info_.CoverSize = size;
        info_.CoverIsPng = kind == 14;
      }
      continue;
    }
    uint8_t number[4] = {};
    // Fewer than 4 payload bytes leave the rest of number at zero.
    source.ReadAt(at, number, static_cast<size_t>(std::min<uint64_t>(size, 4)));
    const bool hasNumber = size >= 4;
    const std::string text = kind == 1 ? ReadText(source, at, size) : std::string();
    switch (type) {
      case Copyright("nam"): info_.Title = text; break;
      case Copyright("ART"): info_.Artist = text; break;
      case Fourcc("aART"): info_.AlbumArtist = text; break;
      case Copyright("alb"): info_.Album = text; break;
      case Copyright("day"): info_.Day = text; break;
      case Copyright("cmt"): info_.Comment = text; break;
      case Copyright("gen"): info_.Genre = text; break;
      case Copyright("too"): info_.Tool = text; break;
      case Fourcc("trkn"):
        // The payload is two leading bytes, then the track number as 16 bits.
        if (hasNumber) info_.Track = static_cast<uint8_t>(GetU16BE(number + 2));
        break;
      case Fourcc("gnre"):
        // An ID3v1 genre number plus one; a text genre wins.
        if (size >= 2 && info_.Genre.empty() && GetU16BE(number) > 0)
          info_.Genre = std::string(ID3v1GenreName(GetU16BE(number) - 1u));
        break;
      case Fourcc("----"):
        if (name == "iTunSMPB") {
          unsigned long long zero = 0, priming = 0, padding = 0, samples = 0;
          const std::string smpb = ReadText(source, at, size);
          // All four hexadecimal fields must parse; the first is ignored.
          if (std::sscanf(smpb.c_str(), "%llx %llx %llx %llx", &zero, &priming, &padding, &samples) == 4) {
            info_.SmpbPriming = priming;
            info_.SmpbPadding = padding;
            info_.SmpbSamples = samples;
          }
        } else {
          // Every other "----" item is offered as a ReplayGain value under its name.
          TakeReplayGainItem(name, ReadText(source, at, size), info_.Gain);
        }
        break;
    }
    // Any item type not listed still ends here after its first "data" box; a non-text kind sets
    // its field to an empty string.
    return;  // the first data box of an item counts
  }
}

uint64_t TMP4file::Samples() const {
  const TMP4Info& i = info_;
  // Without a sound sample description or a media timescale the length is unknown and 0 is
  // returned.
  if (!i.HasAudio || i.MediaTimescale == 0) return 0;
  uint64_t media = i.MediaDuration;
  if (i.HasEdit) {
    const uint64_t start = static_cast<uint64_t>(i.EditStart);
    // The edit's start is priming that never plays and is taken off the media count.
    media = media > start ? media - start : 0;
    if (i.MovieTimescale > 0 && i.EditDuration > 0) {
      // The edit's length is in the coarser movie time: within one of its
      // units the media's own count is the exact one.
      const long double edit = static_cast<long double>(i.EditDuration) * i.MediaTimescale / i.MovieTimescale;
      const long double unit = static_cast<long double>(i.MediaTimescale) / i.MovieTimescale;
      if (edit + unit < media) media = static_cast<uint64_t>(std::llround(edit));
    }
  } else if (i.SmpbSamples > 0 && i.SmpbSamples <= media) {
    media = i.SmpbSamples;
  }
  // Media time counts at the media's timescale, which is the sample rate for
  // audio; anything else is scaled.
  if (i.SampleRate == 0 || i.SampleRate == i.MediaTimescale) return media;
  // E.g. a 90000 timescale, 900000 media units and 44100 Hz give 441000 samples.
  return static_cast<uint64_t>(std::llround(static_cast<long double>(media) * i.SampleRate / i.MediaTimescale));
}

double TMP4file::Duration() const {
  return info_.SampleRate ? double(Samples()) / info_.SampleRate : 0;
}

uint32_t TMP4file::BitRate() const {
  const double duration = Duration();
  // Also catches a NaN duration.
  if (!(duration > 0)) return 0;
  // E.g. 1,000,000 bytes over 60 s gives 133.33, so 133; values of 4e9 and above are returned as
  // UINT32_MAX.
  const double kbps = double(info_.MediaDataBytes) * 8 / duration / 1000;
  return kbps >= 4e9 ? UINT32_MAX : static_cast<uint32_t>(std::nearbyint(kbps));
}

bool TMP4file::Valid() const { return info_.HasAudio && info_.SampleRate > 0 && info_.Channels > 0 && Samples() > 0; }

std::string TMP4file::Year() const {
  const std::string& d = info_.Day;
  // Only four leading characters followed by '-' are cut; "2004" or any other text is returned
  // whole.
  if (d.size() > 4 && d[0] >= '0' && d[0] <= '9' && d[4] == '-') return d.substr(0, 4);
  return d;
}

}  // namespace vrl
