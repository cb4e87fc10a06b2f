// libFuzzer target: the WavPack reader over arbitrary bytes, one reader reused
// for every input as the program reuses it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "metadata/formats/WavPack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vrl::TWavPack reader;
  vrl::TMemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  reader.Load(source);
  volatile double sink = reader.Duration() + reader.BitRate() + reader.Valid() + reader.Channels() +
                         double(reader.Encoder().size());
  (void)sink;
  return 0;
}
