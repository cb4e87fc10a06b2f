// Levels as vorlamp-render plays them: the downmix of many channels, the limit
// at full scale, crossfades whose gains sum to one, and loudness gains.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tests/audio/audio_test_support.h"
#include "tests/support/temp_dir.h"

namespace vrl::test {
namespace {

constexpr size_t kStartRamp = 220;  // the de-click ramp of a plain start
constexpr float kLevel = 0.25f;     // the constant fixtures' sample value

std::string Fixture(const std::string& name) { return std::string(VRL_TEST_DATA_DIR) + "/loudness/" + name; }

TFrames RenderFiles(const TempDir& dir, const std::string& args) {
  const std::string out = dir.File("out.wav");
  EXPECT_EQ(RunRenderTool("'" + out + "' " + args), 0) << args;
  return ReadFloatWav(out);
}

// The first frame from `from` on whose left sample is not `level`.
size_t FirstOff(const TFrames& f, size_t from, float level, float tolerance) {
  while (from < FrameCount(f) && std::fabs(f[2 * from] - level) <= tolerance) ++from;
  return from;
}

// Every channel at full scale mixes to no more than full scale, and the LFE
// channel is heard; samples beyond full scale from a float source are clipped.
TEST(Loudness, DownmixAndFloatSourcesStayWithinFullScale) {
  TempDir dir;
  const TFrames full = RenderFiles(dir, Fixture("surround51_full_4410.flac"));
  ASSERT_GE(FrameCount(full), 4410u);
  EXPECT_LE(Peak(full, 0, FrameCount(full)), 1.0f);
  // All six channels in phase: each side is the full signal, normalised.
  EXPECT_GT(Peak(full, 0, FrameCount(full)), 0.99f);

  // The LFE alone (a sine of 0.5) comes out at -3 dB over the matrix's
  // scale: 0.5 * 0.7071 / (1 + 3 * 0.7071).
  const TFrames lfe = RenderFiles(dir, Fixture("surround51_lfe_4410.flac"));
  ASSERT_GE(FrameCount(lfe), 4410u);
  EXPECT_NEAR(Peak(lfe, 0, 4410), 0.5f * 0.70710678f / (1.0f + 3.0f * 0.70710678f), 0.003f);

  const TFrames over = RenderFiles(dir, Fixture("float_over_1_5_4410.wav"));
  ASSERT_GE(FrameCount(over), 4410u);
  EXPECT_EQ(Peak(over, 0, FrameCount(over)), 1.0f);
  size_t clipped = 0;
  for (size_t i = 0; i < 2 * 4410; ++i) clipped += over[i] == 1.0f || over[i] == -1.0f;
  EXPECT_GT(clipped, 2 * 4410 / 4u) << "the peaks of a sine at 1.5 are clipped, not scaled down";
}

// A track shorter than the overlap: its fades last half its length each, the
// one before fades out exactly while it fades in, the one after fades in
// exactly while it fades out. Constant tracks at one level then sound as one
// steady level, and the total length shrinks by the two fades.
TEST(Loudness, ATrackShorterThanTheOverlapCrossfadesOnBothSides) {
  TempDir dir;
  const size_t a = 132307, shortLen = 44101, c = 88200;
  const TFrames out = RenderFiles(dir, "--overlap 3000 " + Fixture("const_a_132307.flac") + " " +
                                           Fixture("const_short_44101.flac") + " " + Fixture("const_c_88200.flac"));
  const size_t total = a + shortLen + c - 2 * (shortLen / 2);
  ASSERT_GE(FrameCount(out), total);
  EXPECT_EQ(FirstOff(out, kStartRamp, kLevel, 1e-5f), total) << "the level left " << kLevel << " before the end";
  EXPECT_TRUE(IsSilent(out, total, FrameCount(out) - total));
}

// Transition points are whole frames: the crossfade of a track of 3,000 s
// starts exactly its overlap before its end.
TEST(Loudness, TheCrossfadeOfAnHourLongTrackStartsOnItsExactFrame) {
  TempDir dir;
  const int64_t length = 132312345, overlap = 132300;
  // The next track is silent, so the fade-out shows where it begins.
  const std::string silent = Fixture("silence_264600.flac");
  const std::string command = "timeout 600 " + std::string(VRL_BINARY_DIR) + "/bin/vorlamp-render --overlap 3000 - " +
                              Fixture("const_long_132312345.flac") + " " + silent + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<float> chunk(1 << 16);
  std::vector<float> around;  // frames from the overlap point - 2 on
  const int64_t from = length - overlap - 2;
  size_t got;
  char header[58];
  ASSERT_EQ(fread(header, 1, sizeof header, pipe), sizeof header);
  int64_t frame = 0;
  while ((got = fread(chunk.data(), sizeof(float) * 2, chunk.size() / 2, pipe)) > 0) {
    for (size_t i = 0; i < got; ++i, ++frame)
      if (frame >= from && around.size() < 2 * 8) {
        around.push_back(chunk[2 * i]);
        around.push_back(chunk[2 * i + 1]);
      }
  }
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_GE(frame, length - overlap + 264600) << "the next track was not played out";
  ASSERT_EQ(around.size(), 16u);
  // Up to the point (and on it: the slides start at their first value) the
  // long track alone; one frame on, both fades have moved.
  EXPECT_EQ(around[0], kLevel);
  EXPECT_EQ(around[2], kLevel);
  EXPECT_EQ(around[4], kLevel);
  EXPECT_NE(around[6], kLevel);
}

}  // namespace
}  // namespace vrl::test
