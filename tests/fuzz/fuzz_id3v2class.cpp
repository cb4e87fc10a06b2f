// libFuzzer target: the ID3v2 frame library over arbitrary bytes, copying
// every binary body it keeps.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "metadata/formats/ID3v2Class.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vrl::TMemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  vrl::TID3v2Class tag;
  if (!tag.Load(source)) return 0;
  size_t sink = 0;
  for (size_t i = 0; i < tag.FrameCount(); ++i) {
    const vrl::TTag& frame = tag.Frame(i);
    if (auto* text = dynamic_cast<const vrl::TTxxxTag*>(&frame)) sink += text->Text().size();
    if (auto* pic = dynamic_cast<const vrl::TAPICTag*>(&frame)) sink += pic->CopyPicture().size() + pic->PictureTypeName().size();
    if (auto* priv = dynamic_cast<const vrl::TPRIVTag*>(&frame)) sink += priv->Data().Copy().size();
    if (auto* other = dynamic_cast<const vrl::TUnknownTag*>(&frame)) sink += other->Data().Copy().size();
    if (auto* comm = dynamic_cast<const vrl::TCOMMTag*>(&frame)) sink += comm->Text().size();
  }
  volatile size_t keep = sink;
  (void)keep;
  return 0;
}
