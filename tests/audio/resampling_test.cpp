// Files at other rates than the output's: resampling quality, and gapless
// joins of resampled files that sound as the inside of one file. The inputs
// are made with the ffmpeg program in a temporary folder.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/vrl_decoder_module.h"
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
      SCOPED_TRACE(testing::Message() << hz << " Hz");
      const TFrames out = DecodeFile(ToneWav(dir, rate, hz));
      ASSERT_GE(FrameCount(out), 60000u);
      EXPECT_NEAR(LevelDb(out, 10000, 32768, hz), 0.0, 0.1) << hz << " Hz";
    }
    // Above the output's Nyquist frequency a tone must vanish, not fold back.
    for (double hz : {22500.0, 23000.0, 24000.0}) {
      if (hz >= rate / 2) continue;
      SCOPED_TRACE(testing::Message() << hz << " Hz");
      const TFrames out = DecodeFile(ToneWav(dir, rate, hz));
      ASSERT_GE(FrameCount(out), 60000u);
      EXPECT_LT(LevelDb(out, 10000, 32768, 44100 - hz), -100.0) << "alias of " << hz << " Hz";
      EXPECT_LT(Peak(out, 10000, 32768), 1e-4f);
    }
  }
}

// A signal with strong content near the top of the band at rate, as one FLAC
// file and cut at the given odd sample positions into pieces.
struct Cut {
  std::string whole;
  std::vector<std::string> parts;
};

Cut MakeCut(const TempDir& dir, int rate, const std::vector<int>& cuts, double seconds = 0.75) {
  Cut cut;
  const std::string tag = std::to_string(rate) + "_" + std::to_string(cuts.empty() ? 0 : cuts[0]);
  cut.whole = dir.File("whole_" + tag + ".flac");
  char source[256];
  std::snprintf(source, sizeof source,
                "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*(300+9000*t)*t)+0.2*sin(2*PI*18500*t)|0.4*sin(2*PI*19700*t):"
                "s=%d:d=%g\" -c:a flac -sample_fmt s32 ",
                rate, seconds);
  if (!Ffmpeg(source + std::string("\"") + cut.whole + "\"")) return {};
  for (size_t i = 0; i <= cuts.size(); ++i) {
    std::string range = i == 0 ? "" : "start_sample=" + std::to_string(cuts[i - 1]);
    if (i < cuts.size()) range += (range.empty() ? "" : ":") + std::string("end_sample=") + std::to_string(cuts[i]);
    const std::string part = dir.File("part" + std::to_string(i) + "_" + tag + ".flac");
    if (!Ffmpeg("-i \"" + cut.whole + "\" -af \"atrim=" + range + ",asetpts=N/SR/TB\" -c:a flac -sample_fmt s32 \"" +
                part + "\""))
      return {};
    cut.parts.push_back(part);
  }
  return cut;
}

// Played gaplessly, the pieces must equal the uncut file frame by frame, at
// the joins as much as elsewhere.
TEST(Resampling, GaplessJoinsOfResampledPiecesMatchTheUncutFile) {
  TempDir dir;
  for (int rate : {48000, 96000}) {
    SCOPED_TRACE(rate);
    const int cuts[2] = {rate / 4 + 1, rate / 4 + rate / 5 + 7};  // odd, and no whole output frame apart
    const Cut cut = MakeCut(dir, rate, {cuts[0], cuts[1]});
    ASSERT_EQ(cut.parts.size(), 3u);
    const std::string& whole = cut.whole;
    const std::vector<std::string>& parts = cut.parts;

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


void NoSync(TSyncHandle, TStreamHandle, uint32_t, void*) {}

// The last frames of a track are replaced while a gapless successor at its
// rate is chained; removing the chain gives the decoded frames back.
TEST(Resampling, AnUndoneJoinGivesTheTrackItsOwnEnd) {
  TempDir dir;
  const Cut cut = MakeCut(dir, 48000, {12001});
  ASSERT_EQ(cut.parts.size(), 2u);
  const TFrames alone = DecodeFile(cut.parts[0], "flac");
  const TFrames reference = DecodeFile(cut.whole, "flac");
  const size_t n = FrameCount(alone);
  ASSERT_EQ(n, 11026u);  // 12001 * 44100 / 48000, rounded
  for (bool undo : {false, true}) {
    SCOPED_TRACE(undo ? "chain removed" : "chained");
    TAudioLibrary lib;
    ASSERT_TRUE(lib.Init(kOfflineDevice, 44100));
    ASSERT_NE(lib.PluginLoad(AddOnPath("flac")), 0u);
    const TStreamHandle a = lib.StreamCreateFile(cut.parts[0]), b = lib.StreamCreateFile(cut.parts[1]);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    const TSyncHandle sync = lib.ChannelSetSync(a, TSyncType::End, 0, &NoSync, nullptr);
    TChainStart chain;
    chain.next = b;
    ASSERT_TRUE(lib.SetSyncChain(a, sync, chain));
    if (undo) {
      EXPECT_TRUE(lib.RemoveSyncChain(a, sync));
    }
    ASSERT_TRUE(lib.ChannelPlay(a, false));
    const TFrames out = Render(lib, n + 4000);
    // The de-click ramp of the first frames aside, the track is its decode up
    // to the stretch the join changes.
    EXPECT_LE(MaxDifference(out, 300, alone, 300, n - 1324), 1e-6f);
    if (undo) {
      EXPECT_LE(MaxDifference(out, n - 1024, alone, n - 1024, 1024), 1e-6f);
      EXPECT_TRUE(IsSilent(out, n, 4000));
    } else {
      EXPECT_LE(MaxDifference(out, n - 1024, reference, n - 1024, 4000), 1e-5f);
      EXPECT_GT(MaxDifference(out, n - 64, alone, n - 64, 64), 1e-3f) << "the end was not changed";
    }
  }
}

// Files at different rates are not joined: each plays as decoded on its own.
TEST(Resampling, JoinsOfDifferentRatesStaySampleExact) {
  TempDir dir;
  const Cut a = MakeCut(dir, 48000, {9001}), b = MakeCut(dir, 96000, {18003});
  ASSERT_EQ(a.parts.size(), 2u);
  ASSERT_EQ(b.parts.size(), 2u);
  const TFrames first = DecodeFile(a.parts[0], "flac"), second = DecodeFile(b.parts[1], "flac");
  EngineRig rig;
  ASSERT_TRUE(rig.Start({a.parts[0], b.parts[1]}));
  const TFrames out = rig.Play(FrameCount(first) + FrameCount(second) + 1000);
  EXPECT_EQ(CountDiffering(out, 300, first, 300, FrameCount(first) - 300), 0u);
  EXPECT_EQ(CountDiffering(out, FrameCount(first), second, 0, FrameCount(second)), 0u);
}

// A seek in a resampled file gives the frames of playing through, so a seek
// before a gapless join leaves the join as clean as ever.
TEST(Resampling, SeeksKeepTheOutputGrid) {
  TempDir dir;
  const Cut cut = MakeCut(dir, 48000, {96001}, 3.0);
  ASSERT_EQ(cut.parts.size(), 2u);
  const TFrames whole = DecodeFile(cut.parts[0], "flac");
  const int64_t length = static_cast<int64_t>(FrameCount(whole));
  ASSERT_EQ(length, 88201);  // 96001 * 44100 / 48000, rounded
  auto addOn = TDecoderModule::Load(AddOnPath("flac"));
  ASSERT_TRUE(addOn);
  const VrlDecoderApi& api = addOn->Api();
  void* d = api.open(cut.parts[0].c_str(), 0, 44100, nullptr, nullptr);
  ASSERT_NE(d, nullptr);
  for (int64_t target : {length / 2 + 3, int64_t{7}, length - 500, int64_t{30001}, int64_t{0}}) {
    ASSERT_EQ(api.seek(d, target), 1);
    TFrames got(1000 * 2);
    const int64_t n = api.read(d, got.data(), 1000);
    ASSERT_EQ(n, std::min<int64_t>(1000, length - target)) << "at " << target;
    EXPECT_LE(MaxDifference(got, 0, whole, static_cast<size_t>(target), static_cast<size_t>(n)), 1e-6f) << "at " << target;
  }
  EXPECT_EQ(api.phase(d), 0);
  api.close(d);

  const TFrames reference = DecodeFile(cut.whole, "flac");
  EngineRig rig;
  ASSERT_TRUE(rig.Start(cut.parts));
  rig.Play(4410);
  rig.engine.SetPosition(1501);  // frame 66194, between two input samples
  const TFrames out = rig.Play(30000);
  EXPECT_LE(MaxDifference(out, 300, reference, 66194 + 300, 30000 - 300), 1e-5f);
}

}  // namespace
}  // namespace vrl::test
