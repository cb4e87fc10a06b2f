#pragma once
// The audio formats the program knows, one row each: the one place to edit
// when a format is added. Every layer that asks "what is this extension?"
// reads this table: the decoders (which codecs and containers they take),
// the build (which add-on decoders exist and the add-on list dec_config.txt
// beside them), the engine (which add-on a file needs), the add-on list's
// built-in extensions, and the tag and technical-information readers.
//
// Self-contained (no other header of the program, no library), so the core
// layers include it without depending on each other. The build reads the
// rows too (platform/audio/addons/CMakeLists.txt takes the five quoted
// fields of every line that starts with {"), so a row stays on one line and
// its texts hold no ";", "[", "]", "\" or quote; static_asserts below check
// the rest.

#include <cstddef>
#include <iterator>
#include <string_view>
#include <vector>

namespace vrl {

// The technical-information reader of a format (Tvrl_multiinfo).
// OggVorbis follows the stream an Ogg file holds (Vorbis, Opus or FLAC).
enum class TInfoReader { None, Mpeg, Wav, OggVorbis, Wma, Aac, Flac, Monkey, Musepack, Tta, Opus, Mp4, WavPack };

// Where a format's tags come from (Tvrl_multitag): nowhere, the tags of the
// stream reader that comes with the format, or the tag kinds that the
// TagKinds setting of an extension group names (Mpeg for SetTagKindsMpeg and
// so on; the groups are the last seven values, in setter order).
// OggVorbis follows the stream an Ogg file holds, as the info reader does.
enum class TTagSource { None, OggVorbis, Flac, Wma, Opus, Mp4, Mpeg, Aac, Ape, Mpc, Ofr, Tta, Wv };

inline constexpr int kTagGroupCount = static_cast<int>(TTagSource::Wv) - static_cast<int>(TTagSource::Mpeg) + 1;

// The decoder field of a format the built-in decoders play.
inline constexpr std::string_view kBuiltIn = "built-in";

struct TAudioFormat {
  // Upper case, without the dot; each extension has one row.
  std::string_view extension;
  // "built-in"; or the file name of its add-on decoder without the platform's
  // suffix (an add-on is built only when one of its rows names codecs; the
  // engine still asks for the others, which then do not play); or empty: the
  // engine leaves the file to the built-in decoders, and adding files does
  // not take it.
  std::string_view decoder;
  // The format's name; an add-on's line in dec_config.txt carries it.
  std::string_view description;
  // The FFmpeg demuxers (short names, blank separated) its files come in.
  // Decoders open only these, the union over all rows, whatever the file is
  // called.
  std::string_view demuxers;
  // The FFmpeg codecs (names as avcodec_get_name gives them, blank
  // separated) its decoder plays: a decoder takes the codecs of all its rows.
  // "codec@demuxer" takes the codec only from that demuxer; "pcm" stands for
  // every PCM sample format.
  std::string_view codecs;
  // The MIME types of its files (blank separated, the registered type
  // first): the desktop entry and the media-player interface announce them.
  std::string_view mime;
  TInfoReader info;
  TTagSource tags;
};

// The order of the built-in rows is the order of the always-playable
// extensions; the order of the add-on rows is that of dec_config.txt.
// clang-format off
inline constexpr TAudioFormat kAudioFormats[] = {
    {"MP1",  "built-in", "MPEG audio",                         "mp3",      "mp1 mp2 mp3",                             "audio/mpeg audio/x-mpeg",                                    TInfoReader::Mpeg,      TTagSource::Mpeg},
    {"MP2",  "built-in", "MPEG audio",                         "mp3",      "mp1 mp2 mp3",                             "audio/mpeg audio/mp2 audio/x-mp2",                           TInfoReader::Mpeg,      TTagSource::Mpeg},
    {"MP3",  "built-in", "MPEG audio",                         "mp3",      "mp1 mp2 mp3",                             "audio/mpeg audio/x-mp3 audio/x-mpeg",                        TInfoReader::Mpeg,      TTagSource::Mpeg},
    {"WAV",  "built-in", "WAV",                                "wav w64",  "pcm@wav",                                 "audio/wav audio/x-wav audio/vnd.wave",                       TInfoReader::Wav,       TTagSource::None},
    {"OGG",  "built-in", "Ogg Vorbis",                         "ogg",      "vorbis opus flac@ogg",                    "audio/ogg audio/x-vorbis+ogg audio/vorbis audio/x-flac+ogg", TInfoReader::OggVorbis, TTagSource::OggVorbis},
    {"OPUS", "dec_opus", "Ogg Opus",                           "ogg",      "opus",                                    "audio/x-opus+ogg audio/opus",                                TInfoReader::Opus,      TTagSource::Opus},
    {"WMA",  "dec_wma",  "Windows Media Audio",                "asf",      "wmav1 wmav2 wmapro wmalossless wmavoice", "audio/x-ms-wma",                                             TInfoReader::Wma,       TTagSource::Wma},
    {"AAC",  "dec_aac",  "Advanced Audio Coding",              "aac loas", "aac aac_latm",                            "audio/aac audio/x-aac",                                      TInfoReader::Aac,       TTagSource::Aac},
    {"MP4",  "dec_aac",  "MPEG-4 audio (AAC)",                 "mov",      "aac aac_latm",                            "audio/mp4",                                                  TInfoReader::Mp4,       TTagSource::Mp4},
    {"FLAC", "dec_flac", "Free Lossless Audio Codec",          "flac",     "flac",                                    "audio/flac audio/x-flac",                                    TInfoReader::Flac,      TTagSource::Flac},
    {"AC3",  "dec_ac3",  "Dolby Digital AC-3",                 "ac3 eac3", "ac3 eac3",                                "audio/ac3",                                                  TInfoReader::None,      TTagSource::None},
    // ALAC is what M4A stands for here; AAC in an .m4a file is far more
    // common, and a user expects that to play too.
    {"M4A",  "dec_m4a",  "MPEG-4 audio (Apple Lossless, AAC)", "mov",      "alac aac@mov",                            "audio/mp4 audio/x-m4a",                                      TInfoReader::Mp4,       TTagSource::Mp4},
    {"APE",  "dec_ape",  "Monkey's Audio",                     "ape",      "ape",                                     "audio/x-ape",                                                TInfoReader::Monkey,    TTagSource::Ape},
    {"MPC",  "dec_mpc",  "Musepack",                           "mpc mpc8", "musepack7 musepack8",                     "audio/x-musepack",                                           TInfoReader::Musepack,  TTagSource::Mpc},
    {"MPP",  "dec_mpc",  "Musepack",                           "mpc mpc8", "musepack7 musepack8",                     "audio/x-musepack",                                           TInfoReader::Musepack,  TTagSource::None},
    {"MP+",  "",         "Musepack",                           "",         "",                                        "audio/x-musepack",                                           TInfoReader::Musepack,  TTagSource::None},
    // FFmpeg decodes neither OptimFROG nor CD tracks: the engine asks for
    // their add-ons, which are not built, so such files do not play.
    {"OFR",  "dec_ofr",  "OptimFROG",                          "",         "",                                        "",                                                           TInfoReader::None,      TTagSource::Ofr},
    {"OFS",  "",         "OptimFROG",                          "",         "",                                        "",                                                           TInfoReader::None,      TTagSource::Ofr},
    {"SPX",  "dec_spx",  "Speex",                              "ogg",      "speex",                                   "audio/x-speex audio/x-speex+ogg",                            TInfoReader::None,      TTagSource::None},
    {"TTA",  "dec_tta",  "True Audio",                         "tta",      "tta",                                     "audio/x-tta",                                                TInfoReader::Tta,       TTagSource::Tta},
    {"WV",   "dec_wv",   "WavPack",                            "wv",       "wavpack",                                 "audio/x-wavpack",                                            TInfoReader::WavPack,   TTagSource::Wv},
    {"CDA",  "dec_cd",   "CD audio track",                     "",         "",                                        "",                                                           TInfoReader::None,      TTagSource::None},
};
// clang-format on

// The row of an upper-case extension without the dot, or nullptr.
constexpr const TAudioFormat* FindAudioFormat(std::string_view upperExtension) {
  for (const TAudioFormat& f : kAudioFormats)
    if (f.extension == upperExtension) return &f;
  return nullptr;
}

constexpr bool IsBuiltIn(const TAudioFormat& f) { return f.decoder == kBuiltIn; }
constexpr bool NeedsAddOn(const TAudioFormat& f) { return !f.decoder.empty() && !IsBuiltIn(f); }

// True when some row of the add-on decoder names codecs, so the add-on is built.
constexpr bool AddOnIsBuilt(std::string_view decoder) {
  for (const TAudioFormat& f : kAudioFormats)
    if (f.decoder == decoder && NeedsAddOn(f) && !f.codecs.empty()) return true;
  return false;
}

// The MIME types of every format that some decoder plays, each once, in table
// order: what the desktop entry and the media-player interface announce.
inline std::vector<std::string_view> AudioMimeTypes() {
  std::vector<std::string_view> types;
  for (const TAudioFormat& f : kAudioFormats) {
    if (f.decoder.empty()) continue;
    for (std::string_view list = f.mime; !list.empty();) {
      const size_t end = list.find(' ');
      const std::string_view type = list.substr(0, end);
      bool seen = type.empty();
      for (std::string_view t : types) seen = seen || t == type;
      if (!seen) types.push_back(type);
      list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    }
  }
  return types;
}

namespace format_table_checks {

constexpr bool IsUpperExtension(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+')) return false;
  return true;
}

constexpr bool IsFileStem(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

constexpr bool IsListText(std::string_view s) { return s.find_first_of(";[]\\\"") == std::string_view::npos; }

constexpr bool RowsAreWellFormed() {
  for (size_t i = 0; i < std::size(kAudioFormats); ++i) {
    const TAudioFormat& f = kAudioFormats[i];
    if (!IsUpperExtension(f.extension) || !IsListText(f.description)) return false;
    if (!f.decoder.empty() && !IsBuiltIn(f) && !IsFileStem(f.decoder)) return false;
    if (!IsListText(f.demuxers) || !IsListText(f.codecs) || !IsListText(f.mime)) return false;
    // Codecs without a decoder would never be offered to one.
    if (f.decoder.empty() && !f.codecs.empty()) return false;
    for (size_t j = 0; j < i; ++j)
      if (kAudioFormats[j].extension == f.extension) return false;
  }
  return true;
}

static_assert(RowsAreWellFormed(),
              "every format row needs a unique upper-case extension, a decoder that is empty, "
              "\"built-in\" or a lower-case file name, and texts the build can read");

}  // namespace format_table_checks

}  // namespace vrl
