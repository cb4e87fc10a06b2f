// Shared libraries that look like add-on decoders but are not usable ones.

#include "platform/audio/vrl_decoder_abi.h"

#ifdef VRL_TEST_WRONG_ABI
extern "C" __attribute__((visibility("default"))) const VrlDecoderApi* vrl_decoder_entry(void) {
  static const VrlDecoderApi api{VRL_DECODER_ABI_VERSION + 98, sizeof(VrlDecoderApi), "wrong", "X",
                                 nullptr, nullptr, nullptr, nullptr, nullptr};
  return &api;
}
#else
extern "C" __attribute__((visibility("default"))) int vrl_something_else(void) { return 1; }
#endif
