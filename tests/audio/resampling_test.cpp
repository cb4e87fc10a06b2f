// Files at other rates than the output's: resampling quality, and gapless
// joins of resampled files that sound as the inside of one file. The inputs
// are made with the ffmpeg program in a temporary folder.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/audio/engine_rig.h"
#include "tests/support/temp_dir.h"

namespace vrl::test {
namespace {

bool Ffmpeg(const std::string& arguments) {
  const std::string command = "ffmpeg -nostdin -v error -y " + arguments;
  return std::system(command.c_str()) == 0;
}

// A 32-bit float WAV of a tone of amplitude 0.5 at rate: exact input for the
// resampler, free of quantisation noise.
std::string ToneWav(const TempDir& dir, int rate, double hz) {
  const std::string path = dir.File("tone_" + std::to_string(rate) + "_" + std::to_string(static_cast<int>(hz)) + ".wav");
  char arguments[256];
  std::snprintf(arguments, sizeof arguments, "-f lavfi -i \"aevalsrc=0.5*sin(2*PI*%g*t):s=%d:d=1.5\" -c:a pcm_f32le \"%s\"",
                hz, rate, path.c_str());
  return Ffmpeg(arguments) ? path : "";
}

// Level in dB (re 0.5) of frequency hz in the left channel, Hann-windowed.
double LevelDb(const TFrames& frames, size_t from, size_t n, double hz) {
  double re = 0, im = 0, weights = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n));
    const double phase = 2 * M_PI * hz * static_cast<double>(i) / 44100.0;
    re += w * frames[(from + i) * 2] * std::cos(phase);
    im += w * frames[(from + i) * 2] * std::sin(phase);
    weights += w;
  }
  return 20 * std::log10(2 * std::sqrt(re * re + im * im) / weights / 0.5 + 1e-30);
}

TEST(Resampling, FlatToTwentyKilohertzWithoutAudibleAliases) {
  TempDir dir;
  for (int rate : {48000, 96000}) {
    SCOPED_TRACE(rate);
    for (double hz : {1000.0, 15000.0, 19000.0, 20000.0}) {
      const TFrames out = DecodeFile(ToneWav(dir, rate, hz));
      ASSERT_GE(FrameCount(out), 60000u);
      EXPECT_NEAR(LevelDb(out, 10000, 32768, hz), 0.0, 0.1) << hz << " Hz";
    }
    // Above the output's Nyquist frequency a tone must vanish, not fold back.
    for (double hz : {22500.0, 23000.0, 24000.0}) {
      if (hz >= rate / 2) continue;
      const TFrames out = DecodeFile(ToneWav(dir, rate, hz));
      ASSERT_GE(FrameCount(out), 60000u);
      EXPECT_LT(LevelDb(out, 10000, 32768, 44100 - hz), -100.0) << "alias of " << hz << " Hz";
      EXPECT_LT(Peak(out, 10000, 32768), 1e-4f);
    }
  }
}

// A signal with strong content near the top of the band, cut at odd sample
// positions into three FLAC files and played gaplessly: every frame must equal
// the same signal played as one file, at the joins as much as elsewhere.
TEST(Resampling, GaplessJoinsOfResampledPiecesMatchTheUncutFile) {
  TempDir dir;
  for (int rate : {48000, 96000}) {
    SCOPED_TRACE(rate);
    const int cuts[2] = {rate / 4 + 1, rate / 4 + rate / 5 + 7};  // odd, and no whole output frame apart
    const std::string whole = dir.File("whole_" + std::to_string(rate) + ".flac");
    char source[256];
    std::snprintf(source, sizeof source,
                  "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*(300+9000*t)*t)+0.2*sin(2*PI*18500*t)|0.4*sin(2*PI*19700*t):"
                  "s=%d:d=0.75\" -c:a flac -sample_fmt s32 ",
                  rate);
    ASSERT_TRUE(Ffmpeg(source + std::string("\"") + whole + "\""));
    const std::string parts[3] = {dir.File("p1.flac"), dir.File("p2.flac"), dir.File("p3.flac")};
    const std::string ranges[3] = {"end_sample=" + std::to_string(cuts[0]),
                                   "start_sample=" + std::to_string(cuts[0]) + ":end_sample=" + std::to_string(cuts[1]),
                                   "start_sample=" + std::to_string(cuts[1])};
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(Ffmpeg("-i \"" + whole + "\" -af \"atrim=" + ranges[i] + ",asetpts=N/SR/TB\" -c:a flac -sample_fmt s32 \"" +
                         parts[i] + "\""));

    int64_t length = 0;
    const TFrames reference = DecodeFile(whole, "flac", &length);
    ASSERT_EQ(static_cast<int64_t>(FrameCount(reference)), length);
    EngineRig rig;
    ASSERT_TRUE(rig.Start({parts[0], parts[1], parts[2]}));
    const TFrames out = rig.Play(FrameCount(reference) + 2000);
    EXPECT_EQ(rig.events, (std::vector<std::string>{"sync", "next " + parts[1], "sync", "next " + parts[2], "sync", "end"}));

    // Output frames of the joins: each piece's length in output frames.
    const size_t join1 = static_cast<size_t>(std::llround(cuts[0] * 44100.0 / rate));
    const size_t join2 = join1 + static_cast<size_t>(std::llround((cuts[1] - cuts[0]) * 44100.0 / rate));
    constexpr size_t kNear = 300;  // frames either side of a join
    constexpr size_t kRamp = 300;  // the first track's de-click ramp
    float inside = MaxDifference(out, kRamp, reference, kRamp, join1 - kNear - kRamp);
    inside = std::max(inside, MaxDifference(out, join1 + kNear, reference, join1 + kNear, join2 - join1 - 2 * kNear));
    inside = std::max(inside, MaxDifference(out, join2 + kNear, reference, join2 + kNear,
                                            FrameCount(reference) - join2 - kNear - 100));
    const float atJoins = std::max(MaxDifference(out, join1 - kNear, reference, join1 - kNear, 2 * kNear),
                                   MaxDifference(out, join2 - kNear, reference, join2 - kNear, 2 * kNear));
    EXPECT_LT(inside, 1e-5f);
    EXPECT_LE(atJoins, std::max(inside, 1e-6f) * 2) << "inside the pieces " << inside;
    // The last piece ends where the uncut file ends.
    EXPECT_TRUE(IsSilent(out, FrameCount(reference) + 70, 1000));
  }
}

}  // namespace
}  // namespace vrl::test
