// libFuzzer target: the APE tag reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "metadata/formats/APEtag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vrl::TMemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  vrl::TAPETag tag;
  tag.Load(source);
  volatile size_t sink = tag.Items().size() + tag.Value("TITLE").size() + tag.Value("artist").size();
  (void)sink;
  return 0;
}
