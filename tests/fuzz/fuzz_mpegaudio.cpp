// libFuzzer target: the MPEG audio reader over arbitrary bytes, one reader reused for
// every input as the program reuses it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "metadata/formats/MPEGaudio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vrl::TMPEGaudio reader;
  vrl::TMemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  reader.Load(source);
  volatile double sink = reader.BitRate() + reader.SampleRate() + reader.Duration() +
                        double(reader.Encoder().size() + reader.ChannelMode().size());
  (void)sink;
  return 0;
}
