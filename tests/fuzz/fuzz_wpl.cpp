// libFuzzer target: a WPL file read from a temporary file (failures are
// exceptions), and what it held written and read back as the same paths.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "playlist_files/vrl_playlist_wpl.h"
#include "playlist_files/vrl_xml_file.h"

namespace {

// Saves flush to disk; in memory that costs nothing.
std::string ScratchFolder() {
  struct stat st;
  return ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string in = ScratchFolder() + "/vrl_fuzz_wpl_in_" + std::to_string(getpid()) + ".wpl";
  static const std::string out = ScratchFolder() + "/vrl_fuzz_wpl_out_" + std::to_string(getpid()) + ".wpl";
  FILE* f = std::fopen(in.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  vrl::Tvrl_playlist_wpl reader;
  try {
    reader.ReadPlaylist(in);
  } catch (const std::runtime_error&) {
    return 0;
  }
  vrl::Tvrl_playlist_wpl writer;
  writer.SetTracks(reader.Tracks());
  writer.WritePlaylist(out);
  vrl::Tvrl_playlist_wpl again;
  again.ReadPlaylist(out);
  if (again.Tracks().size() != reader.Tracks().size()) std::abort();
  for (size_t i = 0; i < again.Tracks().size(); ++i)
    if (again.Tracks()[i]->FileName() != vrl::XmlFitText(reader.Tracks()[i]->FileName())) std::abort();
  return 0;
}
