#pragma once
// The C interface of a decoder (vrl_decoder_abi.h) over TFfmpegDecoder, for one
// set of formats. The built-in decoders and every add-on hand out one of these.

#include "platform/audio/vrl_decoder_abi.h"
#include "platform/audio/vrl_decoder_formats.h"

namespace vrl {

namespace ffmpeg_api {
void* Open(TDecoderFormats formats, const char* location, uint32_t flags, uint32_t outRate,
           VrlDecoderAbortProc abort, void* abortContext);
int64_t Read(void* decoder, float* out, int64_t frames);
int Seek(void* decoder, int64_t frame);
int64_t Length(void* decoder);
void Close(void* decoder);
int64_t Phase(void* decoder);
int64_t Link(void* decoder, const char* previous, int64_t previousPhase, float* leadIn, int64_t leadInFrames,
             int64_t* phase);

template <TDecoderFormats F>
void* OpenAs(const char* location, uint32_t flags, uint32_t outRate, VrlDecoderAbortProc abort,
             void* abortContext) {
  return Open(F, location, flags, outRate, abort, abortContext);
}
}  // namespace ffmpeg_api

template <TDecoderFormats F>
const VrlDecoderApi* FfmpegDecoderApi() {
  static const VrlDecoderApi api{VRL_DECODER_ABI_VERSION, sizeof(VrlDecoderApi), DecoderName(F),
                                 DecoderExtensions(F),    &ffmpeg_api::OpenAs<F>, &ffmpeg_api::Read,
                                 &ffmpeg_api::Seek,       &ffmpeg_api::Length,    &ffmpeg_api::Close,
                                 &ffmpeg_api::Phase,      &ffmpeg_api::Link};
  return &api;
}

}  // namespace vrl
