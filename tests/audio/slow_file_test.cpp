// Files that open slowly (on a network or user-space mount) open on a worker,
// as addresses do. A named pipe stands in for a file that the system holds
// up: without a writer its open(2) never returns, and with a silent writer
// its read(2) does not either; neither can be interrupted from the program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "tests/audio/engine_rig.h"
#include "tests/support/temp_dir.h"

namespace vrl::test {
namespace {

using std::chrono::milliseconds;

constexpr size_t kRamp = 300;
constexpr milliseconds kBound(20000);  // a generous bound that only a hang reaches

size_t ThreadCount() {
  return static_cast<size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

// Waits (bounded) until the process runs no more threads than before: every
// worker has ended, whatever the engine left behind.
bool ThreadsBackTo(size_t count) {
  const auto until = std::chrono::steady_clock::now() + kBound;
  while (ThreadCount() > count && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(milliseconds(10));
  return ThreadCount() <= count;
}

// Whether a thread of this process waits inside open(2) of a named pipe.
bool SomeThreadWaitsInOpen() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream wchan(task.path() / "wchan");
    std::string where;
    if (wchan >> where && where == "wait_for_partner") return true;
  }
  return false;
}

// A named pipe that looks like an MP3 file.
class StuckFile {
 public:
  explicit StuckFile(const TempDir& dir) : path_(dir.File("stuck.mp3")) { EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0); }
  ~StuckFile() { Release(); }
  const std::string& Path() const { return path_; }
  // Waits until a reader is inside open(2), and leaves it there.
  bool WaitForOpener() {
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (!SomeThreadWaitsInOpen() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(milliseconds(5));
    return SomeThreadWaitsInOpen();
  }
  // Waits until a reader is inside open(2) and becomes its silent writer: the
  // reader goes on into read(2) and waits there. False when none came.
  bool Hold() {
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (writer_ < 0 && std::chrono::steady_clock::now() < until) {
      writer_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // fails while nobody reads
      if (writer_ < 0) std::this_thread::sleep_for(milliseconds(5));
    }
    return writer_ >= 0;
  }
  // Lets the reader go: it reads the end of an empty file.
  void Release() {
    if (writer_ >= 0) close(writer_);
    writer_ = -1;
  }

 private:
  std::string path_;
  int writer_ = -1;
};

bool AllSlow(const std::string&) { return true; }

// Open answers at once and the slot stalls; the deadline ends the attempt as a
// failure whether the file is missing or the system holds it in open or read.
TEST(SlowFile, OpenAnswersAtOnceAndTheDeadlineEndsAStuckFile) {
  enum class Stuck { Missing, InOpen, InRead };
  const struct {
    const char* what;
    Stuck stuck;
  } cases[] = {{"a missing file", Stuck::Missing}, {"stuck in open", Stuck::InOpen}, {"stuck in read", Stuck::InRead}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t threads = ThreadCount();
    TempDir dir;
    StuckFile pipe(dir);
    const std::string name = c.stuck == Stuck::Missing ? dir.File("missing.mp3") : pipe.Path();
    {
      EngineRig rig;
      rig.engine.SetOpensSlowly(AllSlow);
      rig.engine.SetOpenDeadline(c.stuck == Stuck::Missing ? 600000 : 1000);
      bool opened = false;
      FinishesWithin(std::chrono::seconds(20), "Open of a slow file", [&] { opened = rig.engine.Open(name, 0, true); });
      EXPECT_TRUE(opened) << "a slow file is not looked at before its worker opens it";
      EXPECT_TRUE(rig.engine.Opening());
      EXPECT_EQ(rig.engine.GetStatus(), 3);
      if (c.stuck == Stuck::InOpen) EXPECT_TRUE(pipe.WaitForOpener());
      if (c.stuck == Stuck::InRead) EXPECT_TRUE(pipe.Hold());
      ASSERT_TRUE(rig.FinishOpening(kBound));
      EXPECT_EQ(rig.events, (std::vector<std::string>{"failed " + name}));
      EXPECT_EQ(rig.engine.GetStatus(), 0);
      if (c.stuck == Stuck::InOpen) EXPECT_TRUE(pipe.Hold()) << "the worker was not inside open";
    }
    pipe.Release();
    EXPECT_TRUE(ThreadsBackTo(threads)) << "a worker never ended";
  }
}

struct Cancel {
  const char* what;
  std::function<void(std::unique_ptr<Tbassfader>&)> act;
  int32_t status;  // after the act
};

// Whatever ends an attempt ends it at once, though the worker stays stuck in
// the system, and no notice of it is ever posted. The worker ends by itself
// once the system lets it go, also after its engine has gone.
TEST(SlowFile, StopOpenAndTheEnginesEndDoNotWaitForAStuckWorker) {
  const Cancel cases[] = {
      {"Stop", [](std::unique_ptr<Tbassfader>& e) { e->Stop(0); }, 0},
      {"Open of a local file",
       [](std::unique_ptr<Tbassfader>& e) {
         e->SetOpensSlowly({});
         e->Open(AudioFixture("sweep_b_9001.wav"), 0, true);
       },
       1},
      {"destroying the engine", [](std::unique_ptr<Tbassfader>& e) { e.reset(); }, 0},
  };
  for (const bool inOpen : {true, false}) {
    for (const Cancel& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (inOpen ? ", stuck in open" : ", stuck in read"));
      const size_t threads = ThreadCount();
      TempDir dir;
      StuckFile pipe(dir);
      TNoticeQueue window;
      auto engine = std::make_unique<Tbassfader>(window, kOfflineDevice);
      engine->SetOpensSlowly(AllSlow);
      engine->SetOpenDeadline(600000);
      ASSERT_TRUE(engine->Open(pipe.Path(), 0, true));
      ASSERT_TRUE(inOpen ? pipe.WaitForOpener() : pipe.Hold());
      FinishesWithin(std::chrono::seconds(20), c.what, [&] { c.act(engine); });
      if (engine) {
        EXPECT_FALSE(engine->Opening());
        EXPECT_EQ(engine->GetStatus(), c.status);
      }
      if (inOpen) EXPECT_TRUE(pipe.Hold()) << "the worker was not inside open";
      pipe.Release();
      engine.reset();
      EXPECT_EQ(window.Pending(), 0u);
      EXPECT_TRUE(ThreadsBackTo(threads)) << "a worker never ended";
    }
  }
}

// Real files that open slowly play as local ones do: from their first frame,
// and joined gaplessly to the next, which was opened ahead on a worker.
TEST(SlowFile, SlowFilesJoinGaplesslyWithTheNextOpenedAhead) {
  const TFrames a = DecodeFile(AudioFixture("sweep_a_12007.wav")), b = DecodeFile(AudioFixture("sweep_b_9001.wav"));
  EngineRig rig;
  rig.engine.SetOpensSlowly(AllSlow);
  ASSERT_TRUE(rig.Start({AudioFixture("sweep_a_12007.wav"), AudioFixture("sweep_b_9001.wav")}));
  ASSERT_TRUE(rig.FinishOpening());
  ASSERT_TRUE(rig.FinishPreparing());
  EXPECT_EQ(rig.engine.GetLength(), 272);  // 12007 frames: the stream is in place
  const TFrames out = rig.Play(12007 + 9001 + 3000);
  EXPECT_EQ(CountDiffering(out, kRamp, a, kRamp, 12007 - kRamp), 0u);
  EXPECT_EQ(CountDiffering(out, 12007, b, 0, 9001), 0u);
  EXPECT_TRUE(IsSilent(out, 12007 + 9001, 3000));
  EXPECT_EQ(rig.events, (std::vector<std::string>{"sync", "next " + AudioFixture("sweep_b_9001.wav"), "sync", "end"}));
}

// A seek asked for while the file opens (a resumed track) is where it starts.
TEST(SlowFile, ASeekWhileItOpensIsWhereItStarts) {
  const TFrames a = DecodeFile(AudioFixture("sweep_a_12007.wav"));
  EngineRig rig;
  rig.engine.SetOpensSlowly(AllSlow);
  ASSERT_TRUE(rig.engine.Open(AudioFixture("sweep_a_12007.wav"), 0, true));
  rig.engine.SetPosition(100);  // 4410 frames
  EXPECT_EQ(rig.engine.GetPosition(), 100);
  ASSERT_TRUE(rig.FinishOpening());
  EXPECT_EQ(rig.engine.GetPosition(), 100);
  const TFrames out = rig.Play(4000, 1000);
  EXPECT_EQ(CountDiffering(out, kRamp, a, 4410 + kRamp, 4000 - kRamp), 0u);
}

// The parts of an album image keep their ranges on the worker, both opened
// and opened ahead.
TEST(SlowFile, PartsOfASlowImageJoinSampleExact) {
  const std::string image = std::string(VRL_TEST_DATA_DIR) + "/cue/image_29400.flac";
  const TFrames whole = DecodeFile(image, "flac");
  ASSERT_EQ(FrameCount(whole), 29400u);
  const TPlayRange parts[] = {{0, 9996, 44100}, {9996, 20580, 44100}, {20580, -1, 44100}};
  EngineRig rig;
  rig.engine.SetOpensSlowly(AllSlow);
  size_t cursor = 0;
  rig.engine.SetOnNextStarted([&](Tbassfader& e, const std::string&) {
    ++cursor;
    e.SetNextFile(cursor + 1 < std::size(parts) ? image : "",
                  cursor + 1 < std::size(parts) ? parts[cursor + 1] : TPlayRange{});
  });
  rig.engine.SetNextFile(image, parts[1]);
  ASSERT_TRUE(rig.engine.Open(image, 0, true, parts[0]));
  ASSERT_TRUE(rig.FinishOpening());
  ASSERT_TRUE(rig.FinishPreparing());
  TFrames out = rig.Play(9996 + 1004, 1004);
  EXPECT_EQ(cursor, 1u);
  ASSERT_TRUE(rig.FinishPreparing());
  const TFrames rest = rig.Play(29400 - 11000 + 3000, 1000);
  out.insert(out.end(), rest.begin(), rest.end());
  EXPECT_EQ(cursor, 2u);
  EXPECT_EQ(CountDiffering(out, kRamp, whole, kRamp, 29400 - kRamp), 0u);
  EXPECT_TRUE(IsSilent(out, 29400, 3000));
}

// A next file that cannot be opened ahead is tried again, on a worker, when
// its turn comes; its failure is reported then.
TEST(SlowFile, ANextFileThatFailsAheadFailsAgainAtItsTurn) {
  TempDir dir;
  const std::string missing = dir.File("missing.wav");
  EngineRig rig;
  rig.engine.SetOpensSlowly(AllSlow);
  ASSERT_TRUE(rig.Start({AudioFixture("sweep_b_9001.wav"), missing}));
  ASSERT_TRUE(rig.FinishOpening());
  ASSERT_TRUE(rig.FinishPreparing());
  rig.Play(9001 + 2000);
  ASSERT_TRUE(rig.FinishOpening());
  EXPECT_EQ(rig.events, (std::vector<std::string>{"sync", "next " + missing, "failed " + missing}));
  EXPECT_EQ(rig.engine.GetStatus(), 0);
}

}  // namespace
}  // namespace vrl::test
