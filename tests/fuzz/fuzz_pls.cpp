// libFuzzer target: PLS text to tracks, then the tracks written and read back
// as the same paths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "playlist_files/vrl_playlist_pls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vrl::TTrackArray tracks = vrl::Tvrl_playlist_pls::Parse(bytes, "");
  for (const vrl::TrackRef& t : tracks)
    if (t->FileName().find_first_of("\r\n") != std::string::npos) std::abort();
  vrl::TTrackArray again = vrl::Tvrl_playlist_pls::Parse(vrl::Tvrl_playlist_pls::Render(tracks), "");
  if (again.size() != tracks.size()) std::abort();
  for (size_t i = 0; i < tracks.size(); ++i)
    if (again[i]->FileName() != tracks[i]->FileName()) std::abort();
  return 0;
}
