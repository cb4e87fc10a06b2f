// Levels as vorlamp-render plays them: the downmix of many channels, the limit
// at full scale, crossfades whose gains sum to one, and loudness gains.

#include <gtest/gtest.h>

#include <algorithm>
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

std::string GainFixture(const std::string& name) { return Fixture("gain/" + name); }

// The level of `got` against `ref` in dB, from their largest samples past the
// start ramp.
double LevelDb(const TFrames& got, const TFrames& ref) {
  const size_t n = std::min(FrameCount(got), FrameCount(ref)) - kStartRamp;
  return 20.0 * std::log10(static_cast<double>(Peak(got, kStartRamp, n)) / Peak(ref, kStartRamp, n));
}

// Each mode picks its value (album falls back to track, track to album, and
// files without values get the fallback gain), the preamp adds to it, and
// clipping prevention holds the tagged peak at full scale. The gain scales
// every sample alike: a gained render is the plain one times the factor.
TEST(Loudness, GainsFollowTheModeAndScaleEverySample) {
  TempDir dir;
  const struct {
    const char* file;
    const char* args;
    double db;
  } cases[] = {
      {"flac_track_album.flac", "--replaygain track", -6.0},
      {"flac_track_album.flac", "--replaygain album", -3.0},
      {"flac_track_album.flac", "--replaygain auto", -3.0},
      {"flac_track_album.flac", "--replaygain track --preamp 2.5", -3.5},
      {"flac_blanks_no_unit.flac", "--replaygain album", -6.5},
      {"flac_beyond_51_db.flac", "--replaygain track --fallback -4", -4.0},
      {"flac_track_album.flac", "--replaygain off --preamp 9", 0.0},
      // +6 dB would lift the peak of 0.9 to 1.8: held at 1 / 0.9.
      {"flac_peak09_plus6.flac", "--replaygain track", -20.0 * std::log10(0.9)},
      // -5 dB relative to -23 LUFS is 0 dB relative to -18 LUFS.
      {"opus_r128.opus", "--replaygain track", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.args);
    const TFrames plain = RenderFiles(dir, GainFixture(c.file));
    const TFrames gained = RenderFiles(dir, std::string(c.args) + " " + GainFixture(c.file));
    ASSERT_EQ(FrameCount(gained), FrameCount(plain));
    ASSERT_GT(FrameCount(plain), 11025u);
    EXPECT_NEAR(LevelDb(gained, plain), c.db, 0.01);
    const float factor = static_cast<float>(std::pow(10.0, c.db / 20.0));
    float worst = 0;
    for (size_t i = 2 * kStartRamp; i < plain.size(); ++i) worst = std::max(worst, std::fabs(gained[i] - plain[i] * factor));
    EXPECT_LE(worst, 2e-6f);
  }
}

TEST(Loudness, WithoutClippingPreventionAGainStopsAtTheLimit) {
  TempDir dir;
  const TFrames out = RenderFiles(dir, "--replaygain track --no-clip-prevention " + GainFixture("flac_peak09_plus6.flac"));
  ASSERT_GT(FrameCount(out), 11025u);
  EXPECT_EQ(Peak(out, 0, FrameCount(out)), 1.0f);
  size_t clipped = 0;
  for (float v : out) clipped += std::fabs(v) == 1.0f;
  EXPECT_GT(clipped, 1000u);
}

// The header's output gain is the decoder's: it plays in every mode, and an
// R128 gain of -5 dB (0 dB relative to ReplayGain) changes nothing beside it.
TEST(Loudness, AnOpusHeaderGainPlaysBesideItsR128Gain) {
  TempDir dir;
  const TFrames plain = RenderFiles(dir, GainFixture("opus_plain.opus"));
  const TFrames off = RenderFiles(dir, GainFixture("opus_header_gain3_r128.opus"));
  const TFrames track = RenderFiles(dir, "--replaygain track " + GainFixture("opus_header_gain3_r128.opus"));
  ASSERT_GT(FrameCount(plain), 11025u);
  EXPECT_NEAR(LevelDb(off, plain), 3.0, 0.05);
  EXPECT_EQ(CountDiffering(track, 0, off, 0, FrameCount(off)), 0u);
}

// One album gain over the tracks of an album image: they join sample for
// sample as the whole image with that gain; with track gains alike.
TEST(Loudness, AlbumGainJoinsStaySampleExact) {
  TempDir dir;
  for (const char* mode : {"album", "track"}) {
    SCOPED_TRACE(mode);
    const std::string args = std::string("--replaygain ") + mode + " ";
    const TFrames whole = RenderFiles(dir, args + GainFixture("album_image_29400.flac"));
    const TFrames tracks = RenderFiles(dir, args + GainFixture("album_image_29400.cue"));
    const TFrames plain = RenderFiles(dir, GainFixture("album_image_29400.flac"));
    ASSERT_GE(FrameCount(tracks), 29400u);
    ASSERT_GE(FrameCount(whole), 29400u);
    EXPECT_EQ(CountDiffering(tracks, 0, whole, 0, 29400), 0u);
    EXPECT_NEAR(LevelDb(whole, plain), std::string(mode) == "album" ? -4.0 : -9.0, 0.01);
  }
}

}  // namespace
}  // namespace vrl::test
