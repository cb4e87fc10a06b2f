// vorlamp-render: what the engine plays, written to a WAV file.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/audio/audio_test_support.h"
#include "tests/audio/loopback_http_server.h"
#include "tests/support/temp_dir.h"

namespace vrl::test {
namespace {

constexpr size_t kRamp = 300;

const std::string kTool = std::string(VRL_BINARY_DIR) + "/bin/vorlamp-render";

int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Runs the tool; standard error goes to *err when given.
int RunTool(const std::string& args, std::string* err = nullptr, const TempDir* dir = nullptr) {
  const std::string errFile = err && dir ? dir->File("stderr") : "";
  const int status = RunRenderTool(args, errFile);
  if (err && dir) *err = ReadFile(errFile);
  return status;
}

std::string Quote(const std::string& path) { return "'" + path + "'"; }

// The first frame from `from` on that is not silent.
size_t FirstSound(const TFrames& frames, size_t from) {
  while (from < FrameCount(frames) && IsSilent(frames, from, 1)) ++from;
  return from;
}

size_t Entries(const std::string& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                           std::filesystem::directory_iterator()));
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

// Every track of an image's sheet in order sounds, sample for sample, as
// the whole image; one track alone plays exactly its part.
TEST(RenderTool, ACueSheetPlaysItsTracksJoinedAsTheWholeImage) {
  TempDir dir;
  const std::string cue = std::string(VRL_TEST_DATA_DIR) + "/cue/";
  ASSERT_EQ(RunTool(dir.File("whole.wav") + " " + cue + "image_29400.flac"), 0);
  ASSERT_EQ(RunTool(dir.File("tracks.wav") + " " + cue + "image_29400.cue"), 0);
  const TFrames whole = ReadFloatWav(dir.File("whole.wav")), tracks = ReadFloatWav(dir.File("tracks.wav"));
  ASSERT_GE(FrameCount(whole), 29400u);
  ASSERT_GE(FrameCount(tracks), 29400u);
  EXPECT_EQ(CountDiffering(tracks, 0, whole, 0, 29400), 0u);
  EXPECT_TRUE(IsSilent(tracks, 29400, FrameCount(tracks) - 29400));

  // Tracks 1 and 2 before a data track: the sound ends exactly where track
  // 2 does.
  const std::string middle = dir.Write("middle.cue", "FILE \"" + cue + "image_29400.flac\" WAVE\n"
                                                     "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                                     "TRACK 02 AUDIO\nINDEX 00 00:00:15\nINDEX 01 00:00:17\n"
                                                     "TRACK 03 DATA\nINDEX 01 00:00:35\n");
  ASSERT_EQ(RunTool(dir.File("two.wav") + " " + middle), 0);
  const TFrames two = ReadFloatWav(dir.File("two.wav"));
  ASSERT_GE(FrameCount(two), 20580u);
  EXPECT_EQ(CountDiffering(two, 0, whole, 0, 20580), 0u);
  EXPECT_TRUE(IsSilent(two, 20580, FrameCount(two) - 20580)) << "a track played past its end";

  EXPECT_EQ(RunTool(dir.File("none.wav") + " " + cue + "no_audio.cue"), 1);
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
  EXPECT_EQ(RunTool("--replaygain loud " + dir.File("out.wav") + " a.mp3"), 2);
  EXPECT_EQ(RunTool("--preamp 16 " + dir.File("out.wav") + " a.mp3"), 2);
  EXPECT_EQ(RunTool("--fallback -3dB " + dir.File("out.wav") + " a.mp3"), 2);
}

// Files that cannot be played are named and skipped; every playable one is
// rendered in order, gapless and crossfaded alike.
TEST(RenderTool, RendersEveryPlayableFileAndNamesTheOthers) {
  TempDir dir;
  const std::string a = AudioFixture("sweep_a_12007.mp3"), b = AudioFixture("sweep_b_9001.flac");
  const std::string empty = dir.Write("zero.mp3", ""), damaged = dir.Write("noise.ogg", std::string(5000, '\x5A'));
  const std::string missing = dir.File("missing.wav");
  const TFrames da = DecodeFile(a), db = DecodeFile(b, "flac");
  const size_t soundB = FirstSound(db, 0);

  std::string err;
  ASSERT_EQ(RunTool(Quote(dir.File("out.wav")) + " " + a + " " + Quote(empty) + " " + Quote(missing) +
                        " " + Quote(damaged) + " " + b + " " + Quote(empty),
                    &err, &dir),
            1);
  EXPECT_EQ(err, "vorlamp-render: cannot play " + empty + "\n" + "vorlamp-render: cannot play " + missing +
                     "\n" + "vorlamp-render: cannot play " + damaged + "\n" +
                     "vorlamp-render: cannot play " + empty + "\n");
  TFrames out = ReadFloatWav(dir.File("out.wav"));
  ASSERT_GE(FrameCount(out), 12007u + 9001u);
  EXPECT_EQ(CountDiffering(out, kRamp, da, kRamp, 12007 - kRamp), 0u);
  // It starts at the first chunk (1024 frames) after the output fell silent,
  // after the usual start ramp.
  const size_t startB = (FirstSound(out, 12007) - soundB) / 1024 * 1024;
  ASSERT_LT(startB, 12007u + 4096u) << "the file after the bad ones started late or never";
  EXPECT_EQ(CountDiffering(out, startB + kRamp, db, kRamp, 9001 - kRamp), 0u);
  EXPECT_TRUE(IsSilent(out, startB + 9001, FrameCount(out) - startB - 9001));

  // With a crossfade the track before the bad file fades out, then the next plays whole.
  const std::string la = AudioFixture("long_a_154350.ogg"), lb = AudioFixture("long_b_154350.ogg");
  const TFrames dlb = DecodeFile(lb);
  ASSERT_EQ(RunTool("--overlap 3000 " + Quote(dir.File("fade.wav")) + " " + la + " " + Quote(damaged) + " " + lb,
                    &err, &dir),
            1);
  EXPECT_EQ(err, "vorlamp-render: cannot play " + damaged + "\n");
  out = ReadFloatWav(dir.File("fade.wav"));
  const size_t startLb = (FirstSound(out, 154350) - FirstSound(dlb, 0)) / 1024 * 1024;
  ASSERT_LT(startLb, 154350u + 4096u);
  ASSERT_GE(FrameCount(out), startLb + 154350);
  EXPECT_EQ(CountDiffering(out, startLb + kRamp, dlb, kRamp, 154350 - kRamp), 0u);

  // Nothing playable at all: silence, status 1.
  EXPECT_EQ(RunTool(Quote(dir.File("none.wav")) + " " + Quote(empty) + " " + Quote(missing)), 1);
  EXPECT_TRUE(IsSilent(ReadFloatWav(dir.File("none.wav")), 0, 1u << 20));
}

// Addresses open on the engine's worker: the output waits for them, so a
// stream starts at once, and one that fails is named and skipped like a file.
TEST(RenderTool, WaitsForAddressesAndSkipsOnesThatFail) {
  TempDir dir;
  const std::string b = AudioFixture("sweep_b_9001.flac");
  const TFrames da = DecodeFile(AudioFixture("sweep_a_12007.mp3")), db = DecodeFile(b, "flac");
  LoopbackHttpServer good(ReadFile(AudioFixture("sweep_a_12007.mp3")));
  LoopbackHttpServer closing(ReadFile(AudioFixture("sweep_a_12007.mp3")), 0, LoopbackHttpServer::TAfterStall::Close);
  const std::string url = good.Origin() + "/a.mp3", bad = closing.Origin() + "/gone.mp3";
  std::string err;
  ASSERT_EQ(RunTool(Quote(dir.File("out.wav")) + " " + url + " " + bad + " " + b, &err, &dir), 1);
  EXPECT_EQ(err, "vorlamp-render: cannot play " + bad + "\n");
  const TFrames out = ReadFloatWav(dir.File("out.wav"));
  ASSERT_GE(FrameCount(out), 12007u + 9001u);
  EXPECT_EQ(CountDiffering(out, kRamp, da, kRamp, 12007 - kRamp), 0u);
  const size_t startB = (FirstSound(out, 12007) - FirstSound(db, 0)) / 1024 * 1024;
  ASSERT_LT(startB, 12007u + 4096u) << "the file after the failed address started late or never";
  EXPECT_EQ(CountDiffering(out, startB + kRamp, db, kRamp, 9001 - kRamp), 0u);
}

TEST(RenderTool, OutputNeverClobbersWhatIsNotItsOwn) {
  TempDir dir;
  const std::string a = AudioFixture("sweep_a_12007.mp3"), b = AudioFixture("sweep_b_9001.flac");
  // A file with the name another tool might use for its temporary file stays.
  const std::string bystander = dir.Write("out.wav.part", "not mine");
  ASSERT_EQ(RunTool(Quote(dir.File("out.wav")) + " " + a), 0);
  EXPECT_EQ(ReadFile(bystander), "not mine");
  const std::string aloneA = ReadFile(dir.File("out.wav"));
  ASSERT_EQ(RunTool(Quote(dir.File("b.wav")) + " " + b), 0);
  const std::string aloneB = ReadFile(dir.File("b.wav"));
  ASSERT_NE(aloneA, aloneB);

  // Two renders to one output at once: each writes its own whole file and the
  // last rename wins; neither exits 0 with the other's audio half-written.
  const std::string out = Quote(dir.File("shared.wav"));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const std::string command = "(" + kTool + " " + out + " " + a + "; echo $? >'" + dir.File("s1") + "') & (" +
                                kTool + " " + out + " " + b + "; echo $? >'" + dir.File("s2") + "') & wait";
    ASSERT_EQ(ExitStatus(std::system(command.c_str())), 0);
    EXPECT_EQ(ReadFile(dir.File("s1")), "0\n");
    EXPECT_EQ(ReadFile(dir.File("s2")), "0\n");
    const std::string shared = ReadFile(dir.File("shared.wav"));
    EXPECT_TRUE(shared == aloneA || shared == aloneB) << "round " << round;
  }
  EXPECT_EQ(Entries(dir.Path()), 6u) << "a temporary file was left";  // out.wav.part, out, b, shared, s1, s2

  // Targets that are no regular file are refused and left as they are.
  ASSERT_EQ(::mkfifo(dir.File("pipe.wav").c_str(), 0600), 0);
  std::vector<std::string> refused = {dir.File("pipe.wav"), dir.Path()};
  if (::mknod(dir.File("null.wav").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) refused.push_back(dir.File("null.wav"));
  ASSERT_EQ(::symlink("/dev/null", dir.File("devlink.wav").c_str()), 0);
  refused.push_back(dir.File("devlink.wav"));
  const size_t entries = Entries(dir.Path());
  for (const std::string& target : refused) {
    SCOPED_TRACE(target);
    std::string err;
    EXPECT_EQ(RunTool(Quote(target) + " " + a, &err, &dir), 1) << target;
    EXPECT_NE(err.find("Cannot create file \"" + target + "\"."), std::string::npos) << err;
    std::filesystem::remove(dir.File("stderr"));
  }
  struct stat st;
  ASSERT_EQ(::stat(dir.File("pipe.wav").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(Entries(dir.Path()), entries);

  // A symbolic link stays; the file it names gets the render.
  const std::string real = dir.Write("real/render.wav", "old");
  ASSERT_EQ(::symlink("real/render.wav", dir.File("link.wav").c_str()), 0);
  ASSERT_EQ(RunTool(Quote(dir.File("link.wav")) + " " + a), 0);
  ASSERT_EQ(::lstat(dir.File("link.wav").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(real), aloneA);
}

TEST(RenderTool, DashWritesToStandardOutput) {
  TempDir dir;
  const std::string a = AudioFixture("sweep_a_12007.mp3");
  ASSERT_EQ(RunTool(Quote(dir.File("file.wav")) + " " + a), 0);
  const std::string expected = ReadFile(dir.File("file.wav"));
  // Redirected to a file: the header is completed as in a file of its own.
  ASSERT_EQ(RunTool("- " + a + " >'" + dir.File("redirected.wav") + "'"), 0);
  EXPECT_EQ(ReadFile(dir.File("redirected.wav")), expected);
  // Through a pipe: the same audio, sizes stated as unknown.
  ASSERT_EQ(RunTool("- " + a + " | cat >'" + dir.File("piped.wav") + "'"), 0);
  std::string piped = ReadFile(dir.File("piped.wav"));
  ASSERT_EQ(piped.size(), expected.size());
  EXPECT_EQ(piped.compare(4, 4, "\xFF\xFF\xFF\xFF"), 0);
  EXPECT_EQ(piped.compare(54, 4, "\xFF\xFF\xFF\xFF"), 0);
  EXPECT_EQ(piped.substr(58), expected.substr(58));
  EXPECT_FALSE(std::filesystem::exists("-"));
}

TEST(RenderTool, HelpDescribesEveryOption) {
  const std::string command = "timeout 60 " + kTool + " --help 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[1024];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(ExitStatus(pclose(pipe)), 0);
  for (const char* needle : {"usage: vorlamp-render [--overlap MS] [--no-fade] [--replaygain off|track|album|auto]",
                             "[--no-clip-prevention] OUT FILE...", "\n  --overlap MS ", "\n  --no-fade ",
                             "\n  --replaygain MODE ", "\n  --preamp DB ", "\n  --fallback DB ",
                             "\n  --no-clip-prevention ", "\n  --help ", "\n  OUT ", "\"-\" writes to standard output",
                             "\n  FILE ", "Exit status"})
    EXPECT_NE(text.find(needle), std::string::npos) << needle << "\n" << text;
}

}  // namespace
}  // namespace vrl::test
