// libFuzzer target: the ID3v1 / Lyrics3 reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "metadata/formats/ID3v1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vrl::TMemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  vrl::TID3v1 tag;
  tag.Load(source);
  volatile size_t sink = tag.TotalSize() + tag.Title().size() + tag.Comment().size() + tag.Genre().size();
  (void)sink;
  return 0;
}
