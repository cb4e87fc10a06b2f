// libFuzzer target: the composer over a temporary file whose extension the
// first byte chooses, so every reader and the tag merging run on real file
// reads, with one composer reused for every input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "metadata/vrl_multicomposer.h"

namespace {

const char* const kExtensions[] = {".mp3", ".mp2", ".ogg", ".flac", ".wma", ".wav", ".aac",
                                   ".ape", ".mpc", ".tta", ".mp+", ".m4a", ".MP1", ".Ogg"};

vrl::Tvrl_multicomposer& Composer() {
  static vrl::Tvrl_multicomposer composer;
  static bool configured = false;
  if (!configured) {
    vrl::Tvrl_multitag& t = composer.TagReader();
    t.SetTagKindsMpeg(7);
    t.SetTagKindsAac(7);
    t.SetTagKindsApe(7);
    t.SetTagKindsMpc(7);
    t.SetTagKindsOfr(7);
    t.SetTagKindsTta(7);
    t.SetTagKindsWv(7);
    configured = true;
  }
  return composer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* ext = kExtensions[data[0] % (sizeof kExtensions / sizeof *kExtensions)];
  std::string path = "/tmp/vrl_fuzz_composer_" + std::to_string(getpid()) + ext;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  vrl::Tvrl_multicomposer& composer = Composer();
  if (composer.LoadFile(path)) {
    vrl::TrackRef t = composer.Compose();
    volatile size_t sink = t->Title().size() + t->Bitrate().size() + t->DurationText().size();
    (void)sink;
  }
  std::remove(path.c_str());
  return 0;
}
