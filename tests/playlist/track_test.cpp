#include <gtest/gtest.h>

#include "playlist/class_track.h"

namespace vrl {
namespace {

TEST(Track, TrackNumberKeepsItsLowEightBits) {
  const struct {
    int64_t given;
    int kept;
  } cases[] = {{0, 0}, {255, 255}, {256, 0}, {300, 44}, {-1, 255}, {0x1'0000'0007, 7}};
  for (const auto& c : cases) {
    Ttrack track;
    track.SetTrackNumber(c.given);
    EXPECT_EQ(track.TrackNumber(), c.kept) << "given " << c.given;
  }
}

}  // namespace
}  // namespace vrl
