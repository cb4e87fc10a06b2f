// The resume point in the tabset file and the background autosave.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "playlist_files/vrl_tabset_autosave.h"
#include "playlist_files/vrl_tabset_saver.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

using namespace std::chrono_literals;

// Builds a named tab with one track that has only its file name set.
Ttab Tab(const std::string& name, const std::string& path) {
  Ttab tab;
  tab.SetName(name);
  TrackRef track = NewTrack();
  track->SetFileName(path);
  tab.AddTrack(track);
  return tab;
}

// The snapshot is handed over as shared and const. Its single tab and track carry the given name,
// so the written file shows which of several scheduled snapshots was the one saved.
std::shared_ptr<const TTabsetSnapshot> Snapshot(const std::string& name, TResumePoint resume = {}) {
  auto snapshot = std::make_shared<TTabsetSnapshot>();
  snapshot->Tabs.push_back(Tab(name, "/m/" + name + ".mp3"));
  snapshot->Resume = resume;
  return snapshot;
}

// The first tab's name and the resume point of the file.
std::pair<std::string, TResumePoint> Load(const std::string& path) {
  // A fresh saver reads the file, so nothing from the writer's object can leak into the result.
  // With no tabs the name comes back empty.
  Tvrl_tabset_saver saver(path);
  saver.LoadTabs();
  return {saver.TabCount() > 0 ? saver.Tab(0).Name() : "", saver.Resume()};
}

TEST(TabsetResume, ComesBackAsSaved) {
  test::TempDir dir;
  // The three points are a full one, one with tab zero and every other field zero or false, and
  // the default. Together they check that zero is not confused with an absent point.
  for (const TResumePoint resume : {TResumePoint{1, 42, 5000, true}, TResumePoint{0, 0, 0, false}, TResumePoint{}}) {
    Tvrl_tabset_saver saver(dir.File("t.xml"));
    saver.AddTab(Tab("A", "/m/a.mp3"));
    saver.AddTab(Tab("B", "/m/b.mp3"));
    saver.SetResume(resume);
    saver.SaveTabs();
    EXPECT_EQ(Load(dir.File("t.xml")).second, resume) << resume.Tab;
    // The word resume appears in the file exactly when Tab is zero or more, so a point with a
    // negative tab is not written at all.
    EXPECT_EQ(test::ReadFile(dir.File("t.xml")).find("resume") != std::string::npos, resume.Tab >= 0);
  }
}

TEST(TabsetResume, MalformedOrPartialPointsLoadAsNone) {
  // Each root has a single flaw: a tab that is not a number, a missing track, a negative track, or
  // an eleven-digit position. Each must load as the default point while the tab itself still
  // loads.
  const char* roots[] = {
      R"(resumeTab="x" resumeTrack="1" resumePosition="0")",
      R"(resumeTab="0" resumePosition="0")",
      R"(resumeTab="0" resumeTrack="-3" resumePosition="0")",
      R"(resumeTab="0" resumeTrack="1" resumePosition="99999999999")",
  };
  test::TempDir dir;
  for (const char* root : roots) {
    // The root carries the expected Client value, so only the resume attributes differ between
    // cases.
    const std::string path = dir.Write("t.xml", std::string("<SavedTabset Client=\"Vorlamp\" ") + root +
                                                    "><tab name=\"A\"/></SavedTabset>");
    const auto [name, resume] = Load(path);
    EXPECT_EQ(name, "A") << root;
    EXPECT_EQ(resume, TResumePoint{}) << root;
  }
}

TEST(TabsetAutosave, ChangesInQuickSuccessionAreWrittenOnceWithTheNewest) {
  test::TempDir dir;
  const std::string path = dir.File("tabset.xml");
  // A 60-second delay means the timer cannot fire during the test, so only Flush can write.
  Tvrl_tabset_autosave autosave(path, 60s);
  autosave.Schedule(Snapshot("first"));
  // Each Schedule replaces the pending snapshot, so three quick calls lead to a single write of
  // the last one.
  autosave.Schedule(Snapshot("second"));
  autosave.Schedule(Snapshot("third", {0, 0, 5000, false}));
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written before the delay";

  // Flush writes the pending snapshot without waiting for the delay, and the file is complete once
  // it returns.
  autosave.Flush();

  EXPECT_EQ(autosave.Writes(), 1u);
  EXPECT_EQ(autosave.LastError(), "");
  const auto [name, resume] = Load(path);
  EXPECT_EQ(name, "third");
  EXPECT_EQ(resume.PositionMs, 5000);
  int files = 0;
  // Counting every entry in the folder checks that the write leaves nothing beside the target
  // file.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
  EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

TEST(TabsetAutosave, WritesOnItsOwnAfterTheDelay) {
  test::TempDir dir;
  const std::string path = dir.File("tabset.xml");
  // The loop polls up to 1000 times every 10 ms, about ten seconds in all. A slow machine still
  // passes, and a working timer ends the wait early.
  Tvrl_tabset_autosave autosave(path, 10ms);
  autosave.Schedule(Snapshot("A"));
  for (int i = 0; i < 1000 && autosave.Writes() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(autosave.Writes(), 1u);
  EXPECT_EQ(Load(path).first, "A");

  // A change made after a write starts a new delay and is written on its own as well.
  autosave.Schedule(Snapshot("B"));
  for (int i = 0; i < 1000 && autosave.Writes() == 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(Load(path).first, "B");
}

TEST(TabsetAutosave, PendingChangesAreWrittenWhenItEnds) {
  test::TempDir dir;
  const std::string path = dir.File("tabset.xml");
  {
    Tvrl_tabset_autosave autosave(path, 60s);
    // Destroying the autosave with a change still pending writes that change before the destructor
    // returns, as the load right after shows.
    autosave.Schedule(Snapshot("last"));
  }
  EXPECT_EQ(Load(path).first, "last");
  {
    Tvrl_tabset_autosave idle(path, 60s);
    idle.Flush();  // nothing pending: returns without writing
    EXPECT_EQ(idle.Writes(), 0u);
  }
}

TEST(TabsetAutosave, AFailedWriteIsReportedAndTheNextChangeTriesAgain) {
  test::TempDir dir;
  // The folder later does not exist yet, so the first write must fail.
  const std::string path = dir.File("later/tabset.xml");
  Tvrl_tabset_autosave autosave(path, 60s);
  autosave.Schedule(Snapshot("A"));
  autosave.Flush();
  EXPECT_EQ(autosave.Writes(), 0u);
  // A failed write does not count in Writes and leaves its reason in LastError.
  EXPECT_NE(autosave.LastError().find("Cannot create file"), std::string::npos) << autosave.LastError();

  std::filesystem::create_directory(dir.File("later"));
  // Once the folder exists, the next change retries the write: it succeeds, is counted, and clears
  // LastError.
  autosave.Schedule(Snapshot("B"));
  autosave.Flush();
  EXPECT_EQ(autosave.Writes(), 1u);
  EXPECT_EQ(autosave.LastError(), "");
  EXPECT_EQ(Load(path).first, "B");
}

}  // namespace
}  // namespace vrl
