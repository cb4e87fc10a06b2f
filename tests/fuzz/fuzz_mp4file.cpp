// libFuzzer target: the MP4 reader over arbitrary bytes, one reader reused for
// every input as the program reuses it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "metadata/formats/MP4file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vrl::TMP4file reader;
  vrl::TMemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  reader.Load(source);
  volatile double sink = reader.Duration() + reader.BitRate() + reader.Valid() + double(reader.Samples()) +
                         double(reader.Year().size() + reader.Artist().size() + reader.Genre().size()) +
                         double(reader.CoverSize());
  (void)sink;
  return 0;
}
