// One decoder module. The CMake list builds this file once per add-on format,
// with VRL_MODULE_FORMATS naming the formats it accepts.

#include "platform/audio/vrl_ffmpeg_decoder_api.h"

#ifndef VRL_MODULE_FORMATS
#error "VRL_MODULE_FORMATS must name a vrl::TDecoderFormats value"
#endif

extern "C" __attribute__((visibility("default"))) const VrlDecoderApi* vrl_decoder_entry(void) {
  return vrl::FfmpegDecoderApi<vrl::TDecoderFormats::VRL_MODULE_FORMATS>();
}
