// vorlamp-render: what the engine plays, written to a WAV file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/audio/audio_test_support.h"
#include "tests/support/temp_dir.h"

namespace vrl::test {
namespace {

constexpr size_t kRamp = 300;

int RunTool(const std::string& args) {
  const std::string command = std::string(VRL_BINARY_DIR) + "/bin/vorlamp-render " + args + " 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The float frames of a file the tool wrote, after checking its header.
TFrames ReadFloatWav(const std::string& path) {
  const std::string bytes = ReadFile(path);
  TFrames out;
  if (bytes.size() < 58 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0 ||
      bytes[20] != 3 || bytes[22] != 2 || bytes.compare(50, 4, "data") != 0)
    return out;
  uint32_t size;
  std::memcpy(&size, bytes.data() + 54, 4);
  if (58 + static_cast<size_t>(size) != bytes.size()) return out;
  out.resize(size / sizeof(float));
  std::memcpy(out.data(), bytes.data() + 58, size);
  return out;
}

TEST(RenderTool, WritesTheGaplessJoinAndTheCrossfade) {
  TempDir dir;
  const std::string a = AudioFixture("sweep_a_12007.mp3"), b = AudioFixture("sweep_b_9001.flac");
  const TFrames da = DecodeFile(a), db = DecodeFile(b, "flac");
  ASSERT_EQ(RunTool(dir.File("gapless.wav") + " " + a + " " + b), 0);
  TFrames out = ReadFloatWav(dir.File("gapless.wav"));
  ASSERT_GE(FrameCount(out), 12007u + 9001u);
  EXPECT_EQ(CountDiffering(out, kRamp, da, kRamp, 12007 - kRamp), 0u);
  EXPECT_EQ(CountDiffering(out, 12007, db, 0, 9001), 0u);
  EXPECT_TRUE(IsSilent(out, 12007 + 9001, FrameCount(out) - 12007 - 9001));
  EXPECT_LT(FrameCount(out), 12007u + 9001u + 2048u) << "rendering went on after the queue ended";

  // Crossfade: the second track starts 3 s before the first ends and plays out.
  const std::string la = AudioFixture("long_a_154350.ogg"), lb = AudioFixture("long_b_154350.ogg");
  ASSERT_EQ(RunTool("--overlap 3000 " + dir.File("fade.wav") + " " + la + " " + lb), 0);
  out = ReadFloatWav(dir.File("fade.wav"));
  const TFrames dlb = DecodeFile(lb);
  ASSERT_GE(FrameCount(out), 154350u * 2 - 132300u);
  EXPECT_LE(MaxDifference(out, 154350, dlb, 132300, 154350 - 132300), 1e-6f);
}

TEST(RenderTool, ReportsWhatItCannotPlayAndWrongArguments) {
  TempDir dir;
  EXPECT_EQ(RunTool(dir.File("out.wav") + " " + dir.File("missing.mp3")), 1);
  // The output is still a valid file: silence.
  EXPECT_FALSE(ReadFile(dir.File("out.wav")).empty());
  EXPECT_TRUE(IsSilent(ReadFloatWav(dir.File("out.wav")), 0, 1u << 20));
  EXPECT_EQ(RunTool(dir.File("out.wav")), 2);
  EXPECT_EQ(RunTool("--overlap x " + dir.File("out.wav") + " a.mp3"), 2);
  EXPECT_EQ(RunTool("--unknown " + dir.File("out.wav") + " a.mp3"), 2);
}

}  // namespace
}  // namespace vrl::test
