#pragma once
// Decoding and fitting of the cover picture shown in the "Cover" panel.
// Pure functions, safe on any thread; no state is kept between calls.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <string_view>

namespace vrl {

// The most pixels a cover's header may state (64 megapixels).
inline constexpr uint64_t kMaxCoverPixels = 64'000'000;
// The most memory a decoder may hold for one cover at once: the coefficients
// of a progressive or multi-scan JPEG, or the pixels of a bitmap or PNG.
inline constexpr uint64_t kMaxCoverMemory = 96ull * 1024 * 1024;

// Decodes the bytes of an embedded picture:
// - data beginning with "BM": a Windows bitmap, through Qt's BMP reader;
// - data beginning with the PNG signature: through Qt's PNG reader;
// - anything else: a JPEG, through libjpeg (baseline, progressive,
//   grayscale, RGB, CMYK and YCCK pictures).
// Refused from the header, before any pixel memory is taken: a picture
// stating more than maxPixels, a bitmap or PNG whose pixels would exceed
// kMaxCoverMemory, and a JPEG that needs more than kMaxCoverMemory of
// coefficients. A JPEG with an unreasonable number of scans for its size is
// refused while decoding.
// Damaged, truncated or foreign data (GIF, text) gives a null image; a
// decoding error never ends the process. The result has Format_RGB32 for
// JPEGs and Qt's format otherwise. The whole picture is decoded: the window
// uses DecodeFittedCover.
QImage DecodeCoverPicture(std::string_view bytes, uint64_t maxPixels = kMaxCoverPixels);

// The picture as the panel shows it in a view of the given size: a picture
// larger than the view in either direction is shrunk to fit, keeping its
// proportions (nearest-neighbour, at least one pixel per side); a picture
// that fits is returned unchanged, never enlarged. A null picture or an empty
// view gives a null image. Centring is the view's business.
QImage FitCoverPicture(const QImage& picture, QSize view);

// The picture as shown in a view of the given size, in one step: what
// FitCoverPicture(DecodeCoverPicture(bytes), view) gives, except that a JPEG
// at least twice the size shown is first reduced inside libjpeg (by 1/2, 1/4
// or 1/8, never below the size it is shown at) and the rest of its shrink
// averages areas too: decoding time and memory fall with the reduction, and
// no detail is lost to picked pixels. The picture may differ from the
// two-step result by a pixel in either direction. For a view that changes
// size, decode again from the bytes.
QImage DecodeFittedCover(std::string_view bytes, QSize view);

}  // namespace vrl
