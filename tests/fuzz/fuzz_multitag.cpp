// libFuzzer target: the whole tag reading and merging of an MP3 file (all
// three tag kinds) and the picture lookup, on a temporary file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "metadata/vrl_multitag.h"

namespace {

// The one file every input is written to, removed when the fuzzer exits.
struct TempFile {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("vorlamp-fuzz-multitag-" + std::to_string(::getpid()) + ".mp3"))
          .string();
  ~TempFile() { std::filesystem::remove(path); }
} tempFile;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(tempFile.path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  static vrl::Tvrl_multitag tags;
  tags.SetTagKindsMpeg(vrl::kTagKindsAll);
  if (!tags.LoadFile(tempFile.path)) __builtin_trap();  // the file exists: loading must succeed
  size_t sink = tags.Track()->Title().size() + tags.Track()->Comment().size();
  if (auto pic = tags.GetPicture("Cover (front)")) sink += pic->size();
  if (auto pic = tags.GetPicture("Other")) sink += pic->size();
  volatile size_t keep = sink;
  (void)keep;
  return 0;
}
