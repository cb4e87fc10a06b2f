#include "app/cover_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace vrl {
namespace {

// A progressive picture may hold any number of scans; each one costs a pass
// over the coefficients of its components, so a hostile file could keep the
// decoder busy for minutes. Real encoders write about ten scans; the work is
// bounded by scans times blocks, so a large picture gets fewer passes.
constexpr int kMaxScans = 256;
constexpr uint64_t kMaxBlockPasses = 96'000'000;

// libjpeg refuses (there is no backing store) to take more than this at once;
// the explicit checks below refuse earlier, this catches what they miss.
constexpr long kMaxDecoderMemory = static_cast<long>(kMaxCoverMemory) + 16L * 1024 * 1024;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  int scans = 0;
  uint64_t blocks = 0;  // coefficient blocks of the whole picture, once known
};

struct MemorySource {
  jpeg_source_mgr pub;
  int endsSupplied = 0;
};

// Everything the decoding touches after setjmp lives here, behind a pointer
// that does not change, so its values are well defined after a longjmp.
struct DecodeState {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  MemorySource source{};
  std::vector<JSAMPLE> row;
  QImage image;
  bool created = false;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Corrupt-data warnings mean libjpeg would paint grey or garbage where the
// picture is damaged; such a picture is treated as undecodable. Warnings
// about harmless oddities of the container are let through.
void EmitMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (level < 0) {
    switch (cinfo->err->msg_code) {
      case JWRN_EXTRANEOUS_DATA:
      case JWRN_ADOBE_XFORM:
      case JWRN_JFIF_MAJOR:
      case JWRN_BOGUS_ICC:
        return;
      default:
        std::longjmp(err->jump, 1);
    }
  }
  if (cinfo->err->msg_code == JTRC_SOS &&
      (++err->scans > kMaxScans || err->blocks * static_cast<uint64_t>(err->scans) > kMaxBlockPasses))
    std::longjmp(err->jump, 1);
}

void OutputMessage(j_common_ptr) {}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// The whole picture is in memory. Past its end the decoder gets an end
// marker: a picture that lacks only its own end marker is complete, while
// scan data that stops early makes the entropy decoder warn, which fails
// the decoding. A decoder that keeps asking is stopped.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
  auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
  if (++src->endsSupplied > 16) ERREXIT(cinfo, JERR_INPUT_EOF);
  src->pub.next_input_byte = kEnd;
  src->pub.bytes_in_buffer = sizeof kEnd;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  if (static_cast<unsigned long>(count) > src->bytes_in_buffer) ERREXIT(cinfo, JERR_INPUT_EOF);
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

uint64_t PixelCount(uint64_t width, uint64_t height) { return width * height; }

// The 8x8 blocks of every component, padded to whole MCUs as libjpeg keeps
// them. Known from the frame header alone.
uint64_t CoefficientBlocks(const jpeg_decompress_struct& cinfo) {
  int maxH = 1, maxV = 1;
  for (int ci = 0; ci < cinfo.num_components; ++ci) {
    maxH = std::max(maxH, cinfo.comp_info[ci].h_samp_factor);
    maxV = std::max(maxV, cinfo.comp_info[ci].v_samp_factor);
  }
  const uint64_t mcusAcross = (uint64_t{cinfo.image_width} + 8 * maxH - 1) / (8 * maxH);
  const uint64_t mcusDown = (uint64_t{cinfo.image_height} + 8 * maxV - 1) / (8 * maxV);
  uint64_t blocks = 0;
  for (int ci = 0; ci < cinfo.num_components; ++ci)
    blocks += mcusAcross * static_cast<uint64_t>(cinfo.comp_info[ci].h_samp_factor) * mcusDown *
              static_cast<uint64_t>(cinfo.comp_info[ci].v_samp_factor);
  return blocks;
}

void ConvertCmykRow(const JSAMPLE* in, QRgb* out, JDIMENSION width, bool adobeInverted) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4) {
    int c = in[0], m = in[1], y = in[2], k = in[3];
    // Adobe's encoders store CMYK inverted; others store it as is.
    if (!adobeInverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
  }
}

// Runs the decoder on state; false on any error. Only plain C data and the
// state behind its pointer are touched between setjmp and the end. With a
// view, libjpeg reduces the picture by 1/2, 1/4 or 1/8 as far as it stays at
// least the size shown; *reduced tells whether it did.
bool RunJpegDecoder(DecodeState* state, std::string_view bytes, uint64_t maxPixels, QSize view, bool* reduced) {
  jpeg_decompress_struct& cinfo = state->cinfo;
  cinfo.err = jpeg_std_error(&state->err.pub);
  state->err.pub.error_exit = ErrorExit;
  state->err.pub.emit_message = EmitMessage;
  state->err.pub.output_message = OutputMessage;
  if (setjmp(state->err.jump)) return false;

  jpeg_create_decompress(&cinfo);
  state->created = true;
  cinfo.mem->max_memory_to_use = kMaxDecoderMemory;

  jpeg_source_mgr& source = state->source.pub;
  source.next_input_byte = reinterpret_cast<const JOCTET*>(bytes.data());
  source.bytes_in_buffer = bytes.size();
  source.init_source = InitSource;
  source.fill_input_buffer = FillInputBuffer;
  source.skip_input_data = SkipInputData;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = TermSource;
  cinfo.src = &source;

  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;

  // Refused from the header, before anything large is allocated: a picture
  // over the pixel limit, and one whose decoding must hold every
  // coefficient at once (progressive or multi-scan) beyond the memory bound.
  if (PixelCount(cinfo.image_width, cinfo.image_height) > maxPixels) return false;
  const uint64_t blocks = CoefficientBlocks(cinfo);
  if ((cinfo.progressive_mode || jpeg_has_multiple_scans(&cinfo)) &&
      blocks * DCTSIZE2 * sizeof(JCOEF) > kMaxCoverMemory)
    return false;
  state->err.blocks = blocks;

  // For a view, the largest reduction that still leaves at least the size
  // the picture is shown at, so the final shrink only drops pixels.
  unsigned denom = 1;
  if (!view.isEmpty()) {
    const QSize full(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height));
    const QSize shown = full.width() <= view.width() && full.height() <= view.height()
                            ? full
                            : full.scaled(view, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    while (denom < 8) {
      const unsigned next = denom * 2;
      if ((cinfo.image_width + next - 1) / next < static_cast<unsigned>(shown.width()) ||
          (cinfo.image_height + next - 1) / next < static_cast<unsigned>(shown.height()))
        break;
      denom = next;
    }
  }
  cinfo.scale_num = 1;
  cinfo.scale_denom = denom;
  if (reduced) *reduced = denom > 1;

  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  if (cmyk) {
    cinfo.out_color_space = JCS_CMYK;
  } else if (cinfo.jpeg_color_space == JCS_GRAYSCALE || cinfo.jpeg_color_space == JCS_YCbCr ||
             cinfo.jpeg_color_space == JCS_RGB) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    cinfo.out_color_space = JCS_EXT_BGRA;
#else
    cinfo.out_color_space = JCS_EXT_ARGB;
#endif
  } else {
    return false;
  }
  jpeg_calc_output_dimensions(&cinfo);
  if (cinfo.output_width == 0 || cinfo.output_height == 0 || cinfo.output_components != 4 ||
      PixelCount(cinfo.output_width, cinfo.output_height) > maxPixels)
    return false;

  jpeg_start_decompress(&cinfo);
  const JDIMENSION width = cinfo.output_width;
  state->row.resize(size_t{width} * 4);
  JSAMPROW rowPointer = state->row.data();
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION y = cinfo.output_scanline;
    if (jpeg_read_scanlines(&cinfo, &rowPointer, 1) != 1) return false;
    // The pixel memory is taken only once a first row has decoded, so a
    // header stating a large size over missing data costs nothing.
    if (y == 0) {
      state->image = QImage(static_cast<int>(width), static_cast<int>(cinfo.output_height),
                            QImage::Format_RGB32);
      if (state->image.isNull()) return false;
    }
    auto* out = reinterpret_cast<QRgb*>(state->image.scanLine(static_cast<int>(y)));
    if (cmyk)
      ConvertCmykRow(state->row.data(), out, width, cinfo.saw_Adobe_marker);
    else
      std::memcpy(out, state->row.data(), state->row.size());
  }
  // The end marker is not required: every row is there.
  return true;
}

QImage DecodeJpeg(std::string_view bytes, uint64_t maxPixels, QSize view = {}, bool* reduced = nullptr) {
  auto state = std::make_unique<DecodeState>();
  const bool ok = RunJpegDecoder(state.get(), bytes, maxPixels, view, reduced);
  if (state->created) jpeg_destroy_decompress(&state->cinfo);
  return ok ? std::move(state->image) : QImage();
}

// A bitmap or PNG through Qt's reader; the size its header states is checked
// first, and the pixels Qt would take must stay within the memory bound.
QImage DecodeWithQt(std::string_view bytes, const char* format, uint64_t maxPixels) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAllocationLimit(static_cast<int>(kMaxCoverMemory / (1024 * 1024)));
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return {};
  const uint64_t pixels = PixelCount(static_cast<uint64_t>(size.width()), static_cast<uint64_t>(size.height()));
  if (pixels > maxPixels || pixels * 4 > kMaxCoverMemory) return {};
  return reader.read();
}

bool IsBitmap(std::string_view bytes) { return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M'; }

bool IsPng(std::string_view bytes) { return bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8); }

// Anything that does not open with a JPEG start marker is not a JPEG.
bool IsJpeg(std::string_view bytes) {
  return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8;
}

}  // namespace

QImage DecodeCoverPicture(std::string_view bytes, uint64_t maxPixels) {
  if (IsBitmap(bytes)) return DecodeWithQt(bytes, "bmp", maxPixels);
  if (IsPng(bytes)) return DecodeWithQt(bytes, "png", maxPixels);
  return IsJpeg(bytes) ? DecodeJpeg(bytes, maxPixels) : QImage();
}

QImage DecodeFittedCover(std::string_view bytes, QSize view) {
  if (view.isEmpty() || !(IsBitmap(bytes) || IsPng(bytes) || IsJpeg(bytes))) return {};
  if (!IsJpeg(bytes)) return FitCoverPicture(DecodeCoverPicture(bytes), view);
  bool reduced = false;
  const QImage picture = DecodeJpeg(bytes, kMaxCoverPixels, view, &reduced);
  if (!reduced) return FitCoverPicture(picture, view);
  // libjpeg has already averaged; the rest of the shrink averages too, so
  // the result does not mix averaged and picked pixels.
  const QSize target = picture.size().scaled(view, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  if (target.width() >= picture.width() && target.height() >= picture.height()) return picture;
  return picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage FitCoverPicture(const QImage& picture, QSize view) {
  if (picture.isNull() || view.isEmpty()) return {};
  if (picture.width() <= view.width() && picture.height() <= view.height()) return picture;
  QSize target = picture.size().scaled(view, Qt::KeepAspectRatio);
  target = target.expandedTo(QSize(1, 1));
  return picture.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

}  // namespace vrl
