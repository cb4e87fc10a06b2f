// libFuzzer target: the embedded-cover search over arbitrary bytes (ID3v2,
// FLAC, Ogg comments, MP4 and APE items alike).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "metadata/vrl_cover_finder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vrl::TMemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  std::optional<vrl::TCoverPicture> picture = vrl::FindEmbeddedCover(source);
  volatile size_t sink = picture ? picture->bytes.size() + picture->mime.size() : 0;
  (void)sink;
  return 0;
}
