/*
 * Exposes TFfmpegDecoder to C callers through opaque handles. Open hands a new decoder's ownership
 * to the caller, the other calls cast the handle back, and Close deletes it. Each call rejects
 * null or invalid arguments and maps any exception to a neutral result: nullptr, -1 or 0.
 */
#include "platform/audio/vrl_ffmpeg_decoder_api.h"

#include "platform/audio/vrl_ffmpeg_decoder.h"

// No exception may leave through the C interface.
namespace vrl::ffmpeg_api {

void* Open(TDecoderFormats formats, const char* location, uint32_t flags, uint32_t outRate,
           VrlDecoderAbortProc abort, void* abortContext) {
  if (!location || outRate == 0) return nullptr;
  try {
    TFfmpegDecoder::TOptions options;
    options.outRate = outRate;
    options.url = (flags & VRL_DECODER_OPEN_URL) != 0;
    options.abort = abort;
    options.abortContext = abortContext;
    // release gives the caller ownership, and a failed Open's nullptr passes through unchanged.
    return TFfmpegDecoder::Open(location, options, formats).release();
  } catch (...) {
    return nullptr;
  }
}

int64_t Read(void* decoder, float* out, int64_t frames) {
  // -1 marks an error, which keeps it apart from 0, the end of the stream.
  if (!decoder || !out || frames < 0) return -1;
  try {
    return static_cast<TFfmpegDecoder*>(decoder)->Read(out, frames);
  } catch (...) {
    return -1;
  }
}

int Seek(void* decoder, int64_t frame) {
  if (!decoder) return 0;
  try {
    return static_cast<TFfmpegDecoder*>(decoder)->Seek(frame) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// A null handle reads as an unknown length, -1.
int64_t Length(void* decoder) { return decoder ? static_cast<TFfmpegDecoder*>(decoder)->Length() : -1; }

void Close(void* decoder) { delete static_cast<TFfmpegDecoder*>(decoder); }

int64_t Phase(void* decoder) { return decoder ? static_cast<TFfmpegDecoder*>(decoder)->Phase() : 0; }

int64_t Link(void* decoder, const char* previous, int64_t previousPhase, float* leadIn, int64_t leadInFrames,
             int64_t* phase) {
  if (!decoder || !previous || !leadIn || leadInFrames <= 0 || !phase) return 0;
  try {
    auto* d = static_cast<TFfmpegDecoder*>(decoder);
    const int64_t n = d->LinkAfter(previous, previousPhase, leadIn, leadInFrames);
    // The new phase is written only when a continuation took place; on 0, *phase is left
    // untouched.
    if (n > 0) *phase = d->Phase();
    return n;
  } catch (...) {
    return 0;
  }
}

}  // namespace vrl::ffmpeg_api
