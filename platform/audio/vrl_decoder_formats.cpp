/*
 * Derives, from the rows of kAudioFormats, what each decoder accepts and how it describes itself.
 * DecoderOf maps a decoder's enum value to its decoder name, and Serves selects the rows that
 * decoder plays. TextsOf builds every decoder's name and extension lists once, indexed by enum
 * value. AcceptsStream matches an FFmpeg codec and demuxer against the rows' codec words, and
 * DecoderContainers joins every row's demuxers without repeats.
 */
#include "platform/audio/vrl_decoder_formats.h"

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace vrl {

namespace {

// Decided by position in the AVCodecID enumeration: every id from PCM_S16LE up to, but not
// including, ADPCM_IMA_QT.
bool IsPcm(AVCodecID id) { return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT; }

// Calls f with each word of a list separated by separator; stops at the
// first true and says whether there was one.
template <class F>
bool AnyWord(std::string_view list, char separator, F f) {
  // Empty words, as between two separators in a row, are skipped. Example: "mov,mp4" with ','
  // calls f with "mov", then with "mp4".
  while (!list.empty()) {
    const size_t end = list.find(separator);
    const std::string_view word = list.substr(0, end);
    if (!word.empty() && f(word)) return true;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return false;
}

// The add-on file name of an add-on decoder, "built-in", or empty.
std::string_view DecoderOf(TDecoderFormats formats) {
  // Any matches no row, because AddOnDecoder numbers add-ons from 1, so it gives an empty name.
  if (formats == TDecoderFormats::BuiltIn) return kBuiltIn;
  for (const TAudioFormat& f : kAudioFormats)
    if (NeedsAddOn(f) && AddOnDecoder(f.decoder) == formats) return f.decoder;
  return {};
}

bool Serves(TDecoderFormats formats, const TAudioFormat& f) {
  // A row without a decoder is served by none, not even Any.
  if (f.decoder.empty()) return false;
  return formats == TDecoderFormats::Any || f.decoder == DecoderOf(formats);
}

struct TDecoderTexts {
  std::string name;
  std::string extensions;
};

// Built once: the C interface hands the texts out for the life of the program.
const TDecoderTexts& TextsOf(TDecoderFormats formats) {
  static const std::vector<TDecoderTexts> texts = [] {
    std::vector<TDecoderTexts> all;
    // Index 0 is BuiltIn and the add-ons follow as 1, 2 and so on, until one gives no name.
    for (int i = 0; !DecoderOf(static_cast<TDecoderFormats>(i)).empty(); ++i) {
      const auto decoder = static_cast<TDecoderFormats>(i);
      TDecoderTexts t;
      std::vector<std::string_view> names;
      for (const TAudioFormat& f : kAudioFormats) {
        if (!Serves(decoder, f)) continue;
        if (!t.extensions.empty()) t.extensions += ';';
        t.extensions += f.extension;
        bool known = false;
        // A description shared by several rows is named once, while every row's extension is kept.
        for (std::string_view n : names) known = known || n == f.description;
        if (known) continue;
        if (!names.empty()) t.name += ", ";
        t.name += f.description;
        names.push_back(f.description);
      }
      all.push_back(std::move(t));
    }
    return all;
  }();
  static const TDecoderTexts none;
  const int index = static_cast<int>(formats);
  // Any, or a value past the last decoder, gets the empty texts, so both C strings are "".
  return index >= 0 && static_cast<size_t>(index) < texts.size() ? texts[static_cast<size_t>(index)] : none;
}

}  // namespace

const char* DecoderName(TDecoderFormats formats) { return TextsOf(formats).name.c_str(); }

const char* DecoderExtensions(TDecoderFormats formats) { return TextsOf(formats).extensions.c_str(); }

bool AcceptsStream(TDecoderFormats formats, int codecId, std::string_view demuxer) {
  const auto id = static_cast<AVCodecID>(codecId);
  const std::string_view name = avcodec_get_name(id);
  for (const TAudioFormat& f : kAudioFormats) {
    if (!Serves(formats, f)) continue;
    const bool accepted = AnyWord(f.codecs, ' ', [&](std::string_view word) {
      const size_t at = word.find('@');
      const std::string_view codec = word.substr(0, at);
      // The word "pcm" stands for the whole PCM range; any other codec must equal FFmpeg's codec
      // name.
      if (codec == "pcm" ? !IsPcm(id) : codec != name) return false;
      if (at == std::string_view::npos) return true;
      // A demuxer's short name may list several names ("mov,mp4,m4a,...").
      const std::string_view from = word.substr(at + 1);
      // Example: "aac@mp4" accepts a stream from demuxer "mov,mp4,m4a,3gp,3g2,mj2", because mp4 is
      // one of its names.
      return AnyWord(demuxer, ',', [&](std::string_view n) { return n == from; });
    });
    if (accepted) return true;
  }
  return false;
}

const char* DecoderContainers() {
  static const std::string containers = [] {
    std::string list;
    std::vector<std::string_view> seen;
    for (const TAudioFormat& f : kAudioFormats) {
      // The lambda always returns false, so every word is visited; the list keeps the order of
      // first appearance.
      AnyWord(f.demuxers, ' ', [&](std::string_view d) {
        for (std::string_view s : seen)
          if (s == d) return false;
        seen.push_back(d);
        if (!list.empty()) list += ',';
        list += d;
        return false;
      });
    }
    return list;
  }();
  return containers.c_str();
}

}  // namespace vrl
