// libFuzzer target: the small ID3v2 reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "metadata/formats/ID3v2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vrl::TMemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  vrl::TID3v2 tag;
  tag.Load(source);
  volatile size_t sink = static_cast<size_t>(tag.Size()) + tag.Title().size() + tag.Comment().size() +
                         tag.Link().size() + tag.Year().size() + tag.Track();
  (void)sink;
  return 0;
}
