// One add-on decoder. The build compiles this file once per add-on of the
// format table, with VRL_ADDON_FILE naming it (for example "dec_flac").

#include "platform/audio/vrl_decoder_formats.h"
#include "platform/audio/vrl_ffmpeg_decoder_api.h"

#ifndef VRL_ADDON_FILE
#error "VRL_ADDON_FILE must name an add-on of the format table"
#endif

namespace {
constexpr std::optional<vrl::TDecoderFormats> kFormats = vrl::AddOnDecoder(VRL_ADDON_FILE);
static_assert(kFormats.has_value(), "VRL_ADDON_FILE names no add-on with codecs in the format table");
}  // namespace

extern "C" __attribute__((visibility("default"))) const VrlDecoderApi* vrl_decoder_entry(void) {
  return vrl::FfmpegDecoderApi<*kFormats>();
}
