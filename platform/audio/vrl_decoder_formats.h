#pragma once
// Which formats each decoder accepts. The built-in decoders cover MPEG audio
// layers 1 to 3, Ogg Vorbis and PCM WAV; every other format belongs to one
// add-on module, so a file of that format plays only while its module is loaded.

#include <string_view>

namespace vrl {

// Any accepts what any of the others accepts; no decoder is offered under it.
enum class TDecoderFormats { BuiltIn, Wma, Aac, Flac, Ac3, M4a, Ape, Mpc, Spx, Tta, Wv, Any };

// Short name and the upper-case extensions (";" separated) the decoder is meant for.
const char* DecoderName(TDecoderFormats formats);
const char* DecoderExtensions(TDecoderFormats formats);

// True when a stream of FFmpeg codec codecId found by the demuxer named demuxer
// (FFmpeg's short name, for example "wav" or "mov,mp4,m4a,3gp,3g2,mj2") is one
// of the decoder's formats.
bool AcceptsStream(TDecoderFormats formats, int codecId, std::string_view demuxer);

}  // namespace vrl
