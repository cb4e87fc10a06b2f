#pragma once
// Which formats each decoder accepts, as the format table
// (vrl_format_table.h) says. The built-in decoders play the table's
// "built-in" rows (MPEG audio, Ogg Vorbis, PCM WAV); every other format
// belongs to one add-on, so a file of that format plays only while its add-on
// is loaded.

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

#include "platform/audio/vrl_format_table.h"

namespace vrl {

// A decoder: BuiltIn, or an add-on as AddOnDecoder names it. Any accepts what
// any of them accepts; no decoder is offered under it.
enum class TDecoderFormats : int { Any = -1, BuiltIn = 0 };

// The decoder of the add-on file named decoder in the format table (without
// the platform's suffix, for example "dec_flac"); nothing when no row names
// codecs for it.
constexpr std::optional<TDecoderFormats> AddOnDecoder(std::string_view decoder) {
  int index = 0;
  for (size_t i = 0; i < std::size(kAudioFormats); ++i) {
    const TAudioFormat& f = kAudioFormats[i];
    if (!NeedsAddOn(f) || !AddOnIsBuilt(f.decoder)) continue;
    bool seen = false;
    for (size_t j = 0; j < i; ++j) seen = seen || kAudioFormats[j].decoder == f.decoder;
    if (seen) continue;
    ++index;
    if (f.decoder == decoder) return static_cast<TDecoderFormats>(index);
  }
  return std::nullopt;
}

// The names of the decoder's formats (", " separated) and its upper-case
// extensions (";" separated), in table order; empty for Any.
const char* DecoderName(TDecoderFormats formats);
const char* DecoderExtensions(TDecoderFormats formats);

// True when a stream of FFmpeg codec codecId found by the demuxer named demuxer
// (FFmpeg's short name, for example "wav" or "mov,mp4,m4a,3gp,3g2,mj2") is one
// of the decoder's formats.
bool AcceptsStream(TDecoderFormats formats, int codecId, std::string_view demuxer);

// The FFmpeg demuxers of all formats, "," separated: the only ones a decoder
// lets FFmpeg open.
const char* DecoderContainers();

}  // namespace vrl
