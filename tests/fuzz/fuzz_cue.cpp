// libFuzzer target: cue sheet bytes of any encoding to parts (the text is
// always valid UTF-8, and every part is a forward range), and the same bytes
// as an image that may hold a sheet inside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "metadata/formats/EmbeddedCue.h"
#include "platform/text/vrl_text.h"
#include "playlist_files/vrl_cue_sheet.h"

namespace {

void CheckText(const std::string& text) {
  if (!vrl::DecodeUtf8(text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const vrl::TCueSheet sheet = vrl::ParseCueSheet(bytes);
  CheckText(sheet.Title);
  CheckText(sheet.Performer);
  for (const vrl::TCueTrack& t : sheet.Tracks) {
    CheckText(t.Title);
    CheckText(t.File);
    if (t.Start < 0 || t.Number < 0 || t.Number > 99) std::abort();
  }
  for (const vrl::TCuePart& p : vrl::CueParts(sheet)) {
    if (p.Start < 0 || (p.End != -1 && p.End <= p.Start)) std::abort();
    if (vrl::CueFramesToSamples(p.Start, 192000) < 0) std::abort();
  }
  vrl::TMemorySource source(bytes);
  vrl::TEmbeddedCue embedded;
  if (embedded.Load(source) && (embedded.Sheet().empty() || embedded.Sheet().size() > vrl::TEmbeddedCue::kMaxSheetBytes))
    std::abort();
  return 0;
}
