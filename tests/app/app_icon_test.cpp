// The application icon compiled into the program: every size is there and is
// a real picture (opaque in the middle, transparent in the rounded corner).
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "desktop/app_icon.h"

namespace vrl {
namespace {

TEST(AppIcon, EverySizeIsAPicture) {
  const QIcon icon = VorlampIcon();
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> sizes = icon.availableSizes();
  for (int size : {16, 32, 48, 64, 128, 256}) {
    EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    const QImage image = icon.pixmap(QSize(size, size)).toImage();
    ASSERT_EQ(image.size(), QSize(size, size)) << size;
    EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
    EXPECT_EQ(qAlpha(image.pixel(0, size - 1)), 0) << size;
  }
  EXPECT_TRUE(QFile::exists(":/vorlamp/vorlamp.svg"));
}

}  // namespace
}  // namespace vrl
