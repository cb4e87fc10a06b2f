// libFuzzer target: the add-on list file (dec_config.txt) read from a
// temporary file, its entries and the extension checks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/plugin_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/vrl_fuzz_dec_config_" + std::to_string(getpid()) + ".txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  vrl::TPluginManager list(path);
  std::vector<std::string> playable = list.PlayableExtensions();
  // The built-in extensions, one per entry, and the cue sheet's.
  if (playable.size() != vrl::TPluginManager::BuiltInExtensions().size() + static_cast<size_t>(list.EntryCount()) + 1)
    std::abort();
  for (int i = -1; i <= list.EntryCount(); ++i) {
    const vrl::TFileType* entry = list.EntryAt(i);
    if ((entry != nullptr) != (i >= 0 && i < list.EntryCount())) std::abort();
    if (entry && !entry->Extension.empty() && entry->Extension.find_first_of("./") == std::string::npos &&
        !list.AcceptsFile("/music/a." + entry->Extension))
      std::abort();
  }
  return 0;
}
