// libFuzzer target: the cover decoder over arbitrary bytes (JPEGs through
// libjpeg, bitmaps and PNGs through Qt's readers). Whatever it accepts stays
// within the pixel limit asked for, and a fitted cover within its view.
#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/cover_image.h"

namespace {

uint64_t Pixels(const QImage& image) { return uint64_t(image.width()) * uint64_t(image.height()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const QImage whole = vrl::DecodeCoverPicture(bytes);
  if (Pixels(whole) > vrl::kMaxCoverPixels) std::abort();

  // A small limit exercises the refusal from the header on small inputs.
  constexpr uint64_t kSmallLimit = 4096;
  if (Pixels(vrl::DecodeCoverPicture(bytes, kSmallLimit)) > kSmallLimit) std::abort();

  const QSize view(148, 120);
  const QImage fitted = vrl::DecodeFittedCover(bytes, view);
  if (fitted.width() > view.width() || fitted.height() > view.height()) std::abort();
  // Both roads agree on whether the picture can be shown at all.
  if (fitted.isNull() != whole.isNull()) std::abort();
  return 0;
}
