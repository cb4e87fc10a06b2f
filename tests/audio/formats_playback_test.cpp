// Opus, MP4 (edit list, Apple Lossless, iTunSMPB only), WavPack and Musepack
// stream version 8 play exactly what was encoded: the decoders' frame counts
// and lengths, the Opus header's gain, and three separately encoded pieces of
// one source rendered one after the other by vorlamp-render without a gap.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/audio/audio_test_support.h"
#include "tests/support/temp_dir.h"

namespace vrl::test {
namespace {

// The source of tests/data/formats (scripts/make-format-fixtures): 114660
// stereo frames at 44.1 kHz, and its pieces of 30011, 40009 and 44640 frames.
constexpr size_t kSourceFrames = 114660;

std::string FormatFile(const std::string& name) { return std::string(VRL_TEST_DATA_DIR) + "/formats/" + name; }

TEST(FormatPlayback, EachFormatPlaysTheSourcesFrameCount) {
  struct Case {
    const char* file;
    const char* addOn;  // empty: the built-in decoders
  };
  const Case cases[] = {{"tone_114660.opus", "opus"},     {"tone_114660_opus.ogg", ""},
                        {"tone_114660_aac.m4a", "m4a"},   {"tone_114660_alac.m4a", "m4a"},
                        {"tone_114660_smpb.m4a", "m4a"},  {"tone_114660.wv", "wv"},
                        {"tone_114660.mpc", "mpc"},       {"tone_114660_flac.ogg", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    int64_t length = -1;
    const TFrames frames = DecodeFile(FormatFile(c.file), c.addOn, &length);
    EXPECT_EQ(length, static_cast<int64_t>(kSourceFrames));
    EXPECT_EQ(FrameCount(frames), kSourceFrames);
    EXPECT_GT(Peak(frames, kSourceFrames - 100, 100), 0.1f) << "the tone lasts to the end";
  }
}

TEST(FormatPlayback, TheOpusHeadersOutputGainIsApplied) {
  // The same packets, the header saying +6.02 dB: twice the amplitude.
  const TFrames plain = DecodeFile(FormatFile("piece1.opus"), "opus");
  const TFrames louder = DecodeFile(FormatFile("piece1_gain6db.opus"), "opus");
  ASSERT_EQ(FrameCount(plain), FrameCount(louder));
  ASSERT_GT(FrameCount(plain), 30000u);
  const float ratio = Peak(louder, 0, FrameCount(louder)) / Peak(plain, 0, FrameCount(plain));
  EXPECT_NEAR(ratio, 2.0f, 0.02f);
}

// The float frames of a WAV file vorlamp-render wrote.
TFrames ReadRendered(const std::string& path) {
  const std::string bytes = ReadFile(path);
  TFrames out;
  if (bytes.size() < 58 || bytes.compare(50, 4, "data") != 0) return out;
  out.resize((bytes.size() - 58) / sizeof(float));
  std::memcpy(out.data(), bytes.data() + 58, out.size() * sizeof(float));
  return out;
}

// The span from the first to the last frame with sound, and the longest run
// of silent frames inside it.
struct TSpan {
  size_t first = 0, end = 0, longestGap = 0;
};
TSpan SoundSpan(const TFrames& f) {
  TSpan s;
  const size_t n = FrameCount(f);
  auto loud = [&](size_t i) { return std::abs(f[2 * i]) > 1e-3f || std::abs(f[2 * i + 1]) > 1e-3f; };
  while (s.first < n && !loud(s.first)) ++s.first;
  s.end = n;
  while (s.end > s.first && !loud(s.end - 1)) --s.end;
  for (size_t i = s.first, run = 0; i < s.end; ++i) {
    run = loud(i) ? 0 : run + 1;
    s.longestGap = std::max(s.longestGap, run);
  }
  return s;
}

TEST(FormatPlayback, ThreePiecesJoinWithoutAGap) {
  struct Case {
    const char* suffix;
    size_t tolerance;  // frames; Opus is encoded at 48 kHz and converted back, piece by piece
  };
  const Case cases[] = {{".opus", 3}, {"_aac.m4a", 64}, {"_smpb.m4a", 0}, {".wv", 0}, {".mpc", 0}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    const std::string out = dir.File("out.wav");
    std::string command = "timeout 300 " + std::string(VRL_BINARY_DIR) + "/bin/vorlamp-render '" + out + "'";
    for (int i = 1; i <= 3; ++i) command += " '" + FormatFile("piece" + std::to_string(i) + c.suffix) + "'";
    ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0);
    const TSpan span = SoundSpan(ReadRendered(out));
    // A sine sounds from its first frames on; it crosses zero for a frame at most.
    EXPECT_LE(span.first, 3u);
    EXPECT_LE(span.longestGap, 2u);
    const size_t played = span.end;
    EXPECT_LE(played > kSourceFrames ? played - kSourceFrames : kSourceFrames - played, c.tolerance)
        << played << " frames played";
  }
}

}  // namespace
}  // namespace vrl::test
