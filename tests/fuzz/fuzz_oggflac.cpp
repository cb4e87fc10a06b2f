// libFuzzer target: the FLAC-in-Ogg reader over arbitrary bytes, one reader
// reused for every input as the program reuses it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "metadata/formats/OggFLAC.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vrl::TOggFLAC reader;
  vrl::TMemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  reader.Load(source);
  volatile double sink = reader.Duration() + reader.BitRate() + reader.SampleRate() + reader.Valid() +
                         double(reader.ChannelMode().size() + reader.Title().size() + reader.Artist().size());
  (void)sink;
  return 0;
}
