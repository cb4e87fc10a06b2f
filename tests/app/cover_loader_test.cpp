/*
 * Tests an asynchronous cover decoder: Show hands encoded bytes and a target box to a worker, the
 * Decoded signal brings the scaled picture back through the event loop, and Busy reports whether
 * an answer is still owed. The fixture records every Decoded picture, and Settle pumps events
 * until the loader is idle, so each test checks what was answered and how it was sized.
 */
#include "app/vrl_cover_loader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <string>
#include <vector>

namespace vrl {
namespace {

// Encodes a solid image as PNG bytes, so the loader gets real, decodable input of a known size.
std::string Png(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return data.toStdString();
}

class CoverLoaderTest : public ::testing::Test {
 protected:
  CoverLoaderTest() {
    QObject::connect(&loader, &TCoverLoader::Decoded, [this](const QImage& picture) { got.push_back(picture); });
  }

  // Until the newest request has been answered, then once more for anything
  // queued behind it (bounded).
  void Settle() {
    QElapsedTimer clock;
    clock.start();
    while (loader.Busy() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // One more pass delivers a Decoded signal that was queued just as Busy turned false.
    QCoreApplication::processEvents();
    ASSERT_FALSE(loader.Busy());
  }

  TCoverLoader loader;
  std::vector<QImage> got;
};

TEST_F(CoverLoaderTest, OnlyTheNewestRequestIsAnswered) {
  loader.Show(Png(800, 600), {100, 100});
  loader.Show(Png(40, 20), {100, 100});
  EXPECT_TRUE(loader.Busy());
  EXPECT_TRUE(got.empty());  // never on the caller's thread
  Settle();
  ASSERT_EQ(got.size(), 1u);
  // A picture smaller than the box keeps its own size.
  EXPECT_EQ(got[0].size(), QSize(40, 20));
}

TEST_F(CoverLoaderTest, ClearDropsWhatIsUnderWayAndRefitNeedsBytes) {
  loader.Show(Png(800, 600), {100, 100});
  loader.Clear();
  EXPECT_FALSE(loader.Busy());
  loader.Refit({50, 50});
  EXPECT_FALSE(loader.Busy());
  // Anything the worker finishes for the cleared picture is dropped.
  loader.Show(Png(8, 8), {100, 100});
  Settle();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), QSize(8, 8));
}

TEST_F(CoverLoaderTest, RefitDecodesTheKeptBytesForANewSizeOnly) {
  loader.Show(Png(400, 200), {100, 100});
  Settle();
  loader.Refit({100, 100});
  EXPECT_FALSE(loader.Busy());
  loader.Refit({200, 50});
  Settle();
  ASSERT_EQ(got.size(), 2u);
  // 400x200 in a 100x100 box scales by a quarter to 100x50; the 200x50 box is bound by its height,
  // giving 100x50 again.
  EXPECT_EQ(got[0].size(), QSize(100, 50));
  EXPECT_EQ(got[1].size(), QSize(100, 50));
  loader.Refit({300, 300});
  Settle();
  ASSERT_EQ(got.size(), 3u);
  // In a 300x300 box the width binds, so 400x200 scales by three quarters to 300x150.
  EXPECT_EQ(got[2].size(), QSize(300, 150));
}

TEST_F(CoverLoaderTest, AnUndecodablePictureIsAnsweredWithNoPicture) {
  // A bare format header with no image data cannot be decoded.
  loader.Show("GIF89a", {100, 100});
  Settle();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].isNull());
}

}  // namespace
}  // namespace vrl
