#pragma once
// Decoding and fitting of the cover picture shown in the "Cover" panel.
// Called on the window thread; no state is kept between calls.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <string_view>

namespace vrl {

// The most pixels a decoded cover may have (64 megapixels).
inline constexpr uint64_t kMaxCoverPixels = 64'000'000;

// Decodes the bytes of an embedded picture:
// - data beginning with "BM": a Windows bitmap, through Qt's BMP reader;
// - anything else: a JPEG, through libjpeg (baseline, progressive,
//   grayscale, RGB, CMYK and YCCK pictures).
// A JPEG whose stated size exceeds maxPixels is decoded scaled down by
// libjpeg's own 1/2, 1/4 or 1/8 scaling when one of them brings it within
// the limit; otherwise, like a bitmap over the limit, it is refused before
// any pixel memory is taken.
// Damaged, truncated or foreign data (PNG, GIF, text) gives a null image; a
// decoding error never ends the process. The result has Format_RGB32 for
// JPEGs and Qt's format for bitmaps.
QImage DecodeCoverPicture(std::string_view bytes, uint64_t maxPixels = kMaxCoverPixels);

// The picture as the panel shows it in a view of the given size: a picture
// larger than the view in either direction is shrunk to fit, keeping its
// proportions (nearest-neighbour, at least one pixel per side); a picture
// that fits is returned unchanged, never enlarged. A null picture or an empty
// view gives a null image. Centring is the view's business.
QImage FitCoverPicture(const QImage& picture, QSize view);

// The picture as shown in a view of the given size, in one step: what
// FitCoverPicture(DecodeCoverPicture(bytes), view) gives, except that a JPEG
// much larger than the view is first reduced inside libjpeg (by 1/2, 1/4 or
// 1/8, never below the size it is shown at), which averages the dropped
// pixels and saves decoding time and memory. The picture may differ from the
// two-step result by a pixel in either direction. For a view that changes
// size, decode again from the bytes.
QImage DecodeFittedCover(std::string_view bytes, QSize view);

}  // namespace vrl
