#include "app/cover_image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <jpeglib.h>

namespace vrl {
namespace {

// Real JPEGs from libjpeg's own encoder. pixel(x, y) gives the components in
// the input colour space.
struct JpegPicture {
  int width = 32, height = 24;
  J_COLOR_SPACE space = JCS_RGB;
  int components = 3;
  bool progressive = false;
  std::function<std::vector<JSAMPLE>(int x, int y)> pixel;
};

std::string EncodeJpeg(const JpegPicture& picture) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(picture.width);
  cinfo.image_height = static_cast<JDIMENSION>(picture.height);
  cinfo.input_components = picture.components;
  cinfo.in_color_space = picture.space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  if (picture.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(picture.width * picture.components));
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < picture.width; ++x) {
      std::vector<JSAMPLE> p = picture.pixel(x, static_cast<int>(cinfo.next_scanline));
      std::copy(p.begin(), p.end(), row.begin() + x * picture.components);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

// Left half red, right half blue.
std::string RedBlueJpeg(int width = 32, int height = 24, bool progressive = false) {
  JpegPicture picture;
  picture.width = width;
  picture.height = height;
  picture.progressive = progressive;
  picture.pixel = [width](int x, int) {
    return x < width / 2 ? std::vector<JSAMPLE>{255, 0, 0} : std::vector<JSAMPLE>{0, 0, 255};
  };
  return EncodeJpeg(picture);
}

// Offset of the first byte after a start-of-frame marker's length field.
size_t FrameHeader(const std::string& jpeg) {
  for (size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF &&
        (static_cast<unsigned char>(jpeg[i + 1]) == 0xC0 || static_cast<unsigned char>(jpeg[i + 1]) == 0xC2))
      return i + 4;
  return std::string::npos;
}

// Rewrites the picture size stated in the frame header.
std::string WithStatedSize(std::string jpeg, int width, int height) {
  const size_t at = FrameHeader(jpeg);
  jpeg[at + 1] = static_cast<char>(height >> 8);
  jpeg[at + 2] = static_cast<char>(height & 0xFF);
  jpeg[at + 3] = static_cast<char>(width >> 8);
  jpeg[at + 4] = static_cast<char>(width & 0xFF);
  return jpeg;
}

size_t ScanStart(const std::string& jpeg) {
  const size_t sos = jpeg.find("\xFF\xDA");
  const size_t length = (static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]);
  return sos + 2 + length;
}

std::string Encoded(const QImage& image, const char* format) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return data.toStdString();
}

// The CRC of PNG chunks.
uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

void ExpectColour(const QImage& image, int x, int y, QColor expected, int tolerance = 10) {
  const QColor got = image.pixelColor(x, y);
  EXPECT_NEAR(got.red(), expected.red(), tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(got.green(), expected.green(), tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(got.blue(), expected.blue(), tolerance) << "at " << x << "," << y;
}

TEST(CoverImageTest, DecodesBaselineAndProgressiveColourJpegs) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    const QImage image = DecodeCoverPicture(RedBlueJpeg(32, 24, progressive));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(32, 24));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    ExpectColour(image, 2, 2, Qt::red);
    ExpectColour(image, 29, 21, Qt::blue);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 255);
  }
}

TEST(CoverImageTest, DecodesGreyAndCmykJpegs) {
  JpegPicture grey;
  grey.space = JCS_GRAYSCALE;
  grey.components = 1;
  grey.pixel = [](int x, int) { return std::vector<JSAMPLE>{static_cast<JSAMPLE>(x < 16 ? 40 : 200)}; };
  const QImage greyImage = DecodeCoverPicture(EncodeJpeg(grey));
  ASSERT_FALSE(greyImage.isNull());
  ExpectColour(greyImage, 3, 3, QColor(40, 40, 40));
  ExpectColour(greyImage, 28, 3, QColor(200, 200, 200));

  // libjpeg marks CMYK pictures with an Adobe marker, whose convention is
  // inverted components: red is C=0 M=Y=255 K=0, stored as 255, 0, 0, 255.
  JpegPicture cmyk;
  cmyk.space = JCS_CMYK;
  cmyk.components = 4;
  cmyk.pixel = [](int x, int) {
    return x < 16 ? std::vector<JSAMPLE>{255, 0, 0, 255}      // red
                  : std::vector<JSAMPLE>{255, 255, 255, 128};  // half grey
  };
  const QImage cmykImage = DecodeCoverPicture(EncodeJpeg(cmyk));
  ASSERT_FALSE(cmykImage.isNull());
  ExpectColour(cmykImage, 3, 3, Qt::red);
  ExpectColour(cmykImage, 28, 3, QColor(128, 128, 128));
}

TEST(CoverImageTest, MissingEndMarkerStillShowsEveryRow) {
  std::string jpeg = RedBlueJpeg();
  ASSERT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
  jpeg.resize(jpeg.size() - 2);
  const QImage image = DecodeCoverPicture(jpeg);
  ASSERT_FALSE(image.isNull());
  ExpectColour(image, 30, 22, Qt::blue);
}

TEST(CoverImageTest, DamagedTruncatedAndForeignDataGiveNoPicture) {
  const std::string jpeg = RedBlueJpeg(64, 64);
  const size_t scan = ScanStart(jpeg);
  std::string markerInScan = jpeg;
  markerInScan.replace(scan + (jpeg.size() - scan) / 2, 4, "\xFF\xD9\xFF\xD9");
  std::string noComponents = jpeg;
  noComponents[FrameHeader(jpeg) + 5] = 0;
  std::string badHuffman = jpeg;
  const size_t dht = jpeg.find("\xFF\xC4");
  for (size_t i = dht + 5; i < dht + 21; ++i) badHuffman[i] = '\xFF';
  QImage png(8, 8, QImage::Format_RGB32);
  png.fill(Qt::green);

  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"start marker only", "\xFF\xD8"},
      {"cut in the header", jpeg.substr(0, scan / 2)},
      {"cut at the scan", jpeg.substr(0, scan)},
      {"cut in the scan", jpeg.substr(0, scan + (jpeg.size() - scan) / 2)},
      {"marker in the scan", markerInScan},
      {"frame without components", noComponents},
      {"broken Huffman table", badHuffman},
      {"png cut short", Encoded(png, "PNG").substr(0, 40)},
      {"gif signature", "GIF89a\x01\x00\x01\x00"},
      {"text", "not a picture at all"},
      {"BM and garbage", "BM\x10\x00\x00\x00garbage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(DecodeCoverPicture(c.bytes).isNull());
  }
}

TEST(CoverImageTest, PicturesOverThePixelLimitAreRefused) {
  QImage small(64, 48, QImage::Format_RGB32);
  small.fill(Qt::blue);
  for (const std::string& bytes :
       {RedBlueJpeg(64, 48), RedBlueJpeg(64, 48, true), Encoded(small, "BMP"), Encoded(small, "PNG")}) {
    EXPECT_EQ(DecodeCoverPicture(bytes, 3072).size(), QSize(64, 48));
    EXPECT_TRUE(DecodeCoverPicture(bytes, 3071).isNull());
  }
}

// A flat grey progressive JPEG without chroma subsampling, written fast.
std::string FlatProgressiveJpeg(int width, int height) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  for (int ci = 0; ci < 3; ++ci) cinfo.comp_info[ci].h_samp_factor = cinfo.comp_info[ci].v_samp_factor = 1;
  jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3, 128);
  JSAMPROW rows[1] = {row.data()};
  while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, rows, 1);
  jpeg_finish_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  long value = 0;
  while (status >> word)
    if (word == key) {
      status >> value;
      return value;
    }
  return -1;
}

// The resident memory run adds at its peak, from the kernel's high-water mark
// reset just before.
long PeakGrowthKb(const std::function<void()>& run) {
  const long before = StatusKb("VmRSS:");
  std::ofstream("/proc/self/clear_refs") << "5";
  run();
  return StatusKb("VmHWM:") - before;
}

// Progressive pictures keep every coefficient in memory while they decode.
// A real 4600 x 4600 one needs 127 MB of them: it is refused before the
// decoder takes any. So is one stating 15500 x 15500, over the pixel limit.
TEST(CoverImageTest, HostileProgressivePicturesAreRefusedBeforeTakingMemory) {
  const std::string large = FlatProgressiveJpeg(4600, 4600);
  const std::string stated = WithStatedSize(RedBlueJpeg(32, 24, true), 15500, 15500);
  for (const std::string* bytes : {&large, &stated}) {
    SCOPED_TRACE(bytes == &large ? "4600 x 4600" : "stating 15500 x 15500");
    const long growth = PeakGrowthKb([bytes] {
      EXPECT_TRUE(DecodeCoverPicture(*bytes).isNull());
      EXPECT_TRUE(DecodeFittedCover(*bytes, {140, 120}).isNull());
    });
    ASSERT_GE(growth, -1024) << "the kernel reports no memory figures";
    EXPECT_LT(growth, 100 * 1024);
  }
}

TEST(CoverImageTest, HugeStatedSizesOverLittleDataGiveNoPicture) {
  for (int side : {7000, 60000, 65500}) {
    SCOPED_TRACE(side);
    EXPECT_TRUE(DecodeCoverPicture(WithStatedSize(RedBlueJpeg(), side, side)).isNull());
  }
}

TEST(CoverImageTest, BitmapsAndPngsGoThroughQtsReaders) {
  QImage picture(5, 3, QImage::Format_RGB32);
  picture.fill(Qt::yellow);
  picture.setPixel(4, 2, qRgb(10, 20, 30));
  for (const char* format : {"BMP", "PNG"}) {
    SCOPED_TRACE(format);
    const std::string bytes = Encoded(picture, format);
    const QImage image = DecodeCoverPicture(bytes);
    ASSERT_EQ(image.size(), QSize(5, 3));
    EXPECT_EQ(image.pixel(4, 2), qRgb(10, 20, 30));
    EXPECT_EQ(image.pixel(0, 0), QColor(Qt::yellow).rgb());
    EXPECT_TRUE(DecodeCoverPicture(bytes, 14).isNull());
    EXPECT_TRUE(DecodeCoverPicture(bytes.substr(0, 20)).isNull());
  }
  // A 6000 x 6000 PNG is within the pixel limit, but its pixels are not
  // within the memory bound; it is refused from its header (a valid one).
  QImage wide(6000, 1, QImage::Format_RGB32);
  wide.fill(Qt::white);
  std::string huge = Encoded(wide, "PNG");
  huge[22] = static_cast<char>(6000 >> 8);  // IHDR height
  huge[23] = static_cast<char>(6000 & 0xFF);
  const uint32_t crc = Crc32(std::string_view(huge).substr(12, 17));  // "IHDR" and its 13 bytes
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  EXPECT_TRUE(DecodeCoverPicture(huge).isNull());
}

TEST(CoverImageTest, FitShrinksKeepingProportionsAndNeverEnlarges) {
  const struct {
    QSize picture, view, expected;
  } cases[] = {
      {{100, 50}, {50, 50}, {50, 25}},
      {{50, 100}, {50, 50}, {25, 50}},
      {{20, 10}, {50, 50}, {20, 10}},
      {{50, 50}, {50, 50}, {50, 50}},
      {{300, 300}, {120, 140}, {120, 120}},
      {{1000, 2}, {10, 10}, {10, 1}},
      {{2, 1000}, {10, 10}, {1, 10}},
      {{20, 10}, {0, 10}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " in "
                                    << c.view.width() << "x" << c.view.height());
    QImage picture(c.picture, QImage::Format_RGB32);
    picture.fill(Qt::white);
    EXPECT_EQ(FitCoverPicture(picture, c.view).size(), c.expected);
  }
  EXPECT_TRUE(FitCoverPicture(QImage(), {50, 50}).isNull());
}

TEST(CoverImageTest, FittedDecodingGivesTheSizeShown) {
  const struct {
    QSize picture, view;
  } cases[] = {
      {{400, 200}, {50, 50}},    // reduced by 1/4 inside libjpeg
      {{333, 301}, {140, 120}},  // by 1/2
      {{64, 48}, {140, 120}},    // fits: whole
      {{1000, 24}, {140, 120}},  // only the width limits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height());
    const std::string jpeg = RedBlueJpeg(c.picture.width(), c.picture.height());
    const QImage twoSteps = FitCoverPicture(DecodeCoverPicture(jpeg), c.view);
    const QImage fitted = DecodeFittedCover(jpeg, c.view);
    ASSERT_FALSE(fitted.isNull());
    EXPECT_NEAR(fitted.width(), twoSteps.width(), 1);
    EXPECT_NEAR(fitted.height(), twoSteps.height(), 1);
    EXPECT_LE(fitted.width(), c.view.width());
    EXPECT_LE(fitted.height(), c.view.height());
    ExpectColour(fitted, 0, 0, Qt::red, 16);
    ExpectColour(fitted, fitted.width() - 1, fitted.height() - 1, Qt::blue, 16);
  }

  // Columns one pixel wide, black and white: the reduction inside libjpeg
  // averages them to grey, while picking pixels keeps black or white.
  JpegPicture stripes;
  stripes.width = stripes.height = 256;
  stripes.space = JCS_GRAYSCALE;
  stripes.components = 1;
  stripes.pixel = [](int x, int) { return std::vector<JSAMPLE>{static_cast<JSAMPLE>(x % 2 ? 255 : 0)}; };
  const std::string striped = EncodeJpeg(stripes);
  EXPECT_NEAR(qGray(DecodeFittedCover(striped, {64, 64}).pixel(20, 20)), 128, 24);
  const int picked = qGray(FitCoverPicture(DecodeCoverPicture(striped), {64, 64}).pixel(20, 20));
  EXPECT_TRUE(picked < 40 || picked > 215) << picked;

  QImage png(8, 8, QImage::Format_RGB32);
  png.fill(Qt::green);
  EXPECT_EQ(DecodeFittedCover(Encoded(png, "PNG"), {50, 50}).size(), QSize(8, 8));
  EXPECT_TRUE(DecodeFittedCover("GIF89a\x01\x00\x01\x00", {50, 50}).isNull());
  EXPECT_TRUE(DecodeFittedCover(RedBlueJpeg(), {0, 0}).isNull());
  EXPECT_EQ(DecodeFittedCover(Encoded(png, "BMP"), {4, 4}).size(), QSize(4, 4));
}

TEST(CoverImageTest, FitPicksPixelsWithoutBlending) {
  // Stripes one pixel wide: any blending would produce colours between them.
  QImage stripes(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) stripes.setPixel(x, y, (x + y) % 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  const QImage fitted = FitCoverPicture(stripes, {25, 25});
  ASSERT_EQ(fitted.size(), QSize(25, 25));
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 25; ++x) {
      const QRgb p = fitted.pixel(x, y);
      ASSERT_TRUE(p == qRgb(255, 0, 0) || p == qRgb(0, 0, 255)) << x << "," << y;
    }
}

}  // namespace
}  // namespace vrl
