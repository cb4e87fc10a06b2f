// Restoring the tabs of the last run in the real window (offscreen): the tab
// on show has its rows when the window is first painted, the others follow
// right after, and nothing (a click on a tab, a save, a close) ever sees a
// tab that is still waiting for its rows.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/mainform.h"
#include "platform/audio/vrl_audio_library.h"
#include "playlist/frm_playlist.h"
#include "playlist_files/vrl_tabset_saver.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

// Tab sizes: the first is on show at start; an empty tab among the others.
const size_t kTabSizes[] = {3000, 0, 2500, 4000};

std::string PathOf(size_t tab, size_t row) {
  return "/music/tab " + std::to_string(tab) + "/track " + std::to_string(row) + ".mp3";
}

class TabsetRestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tvrl_tabset_saver saver(dir.File("tabset.xml"));
    for (size_t k = 0; k < std::size(kTabSizes); ++k) {
      Ttab tab;
      tab.SetName("Tab " + std::to_string(k));
      for (size_t i = 0; i < kTabSizes[k]; ++i) {
        TrackRef t = NewTrack();
        t->SetHasTag(true);
        t->SetTitle("Title " + std::to_string(i));
        t->SetFileName(PathOf(k, i));
        tab.AddTrack(t);
      }
      saver.AddTab(std::move(tab));
    }
    saver.SaveTabs();
  }

  // The window shown (the tabset restored), its events not yet run.
  Tmainform& Show() {
    TStartup startup;
    startup.ProgramPath = std::string(VRL_BINARY_DIR) + "/bin/vorlamp";
    startup.ConfigFolder = dir.Path();
    startup.AudioDevice = kOfflineDevice;
    startup.AutosaveDelayMs = 20;
    window = std::make_unique<Tmainform>(std::move(startup));
    window->ShowError = [](const std::string& text) { ADD_FAILURE() << text; };
    window->show();
    return *window;
  }

  // The frame of tab index, looked at without asking the window for it.
  const Tfrm_PlaylistForm& FrameAt(int index) const {
    return *window->Tabs()->widget(index)->findChild<Tfrm_PlaylistForm*>();
  }

  // Runs the event loop for ms milliseconds.
  static void RunFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  void ExpectEveryTabComplete() const {
    ASSERT_EQ(window->Tabs()->count(), static_cast<int>(std::size(kTabSizes)));
    for (size_t k = 0; k < std::size(kTabSizes); ++k) {
      const Tfrm_PlaylistForm& frame = FrameAt(static_cast<int>(k));
      EXPECT_EQ(window->Tabs()->tabText(static_cast<int>(k)).toStdString(), "Tab " + std::to_string(k));
      ASSERT_EQ(frame.RowCount(), static_cast<int32_t>(kTabSizes[k])) << k;
      const TTrackArray tracks = frame.GetTracks();
      for (size_t i = 0; i < tracks.size(); ++i) ASSERT_EQ(tracks[i]->FileName(), PathOf(k, i)) << k;
      // Restored rows are no edit to undo.
      EXPECT_EQ(frame.Rows().History().Count(), 0u) << k;
    }
  }

  void TearDown() override {
    if (window) {
      window->close();
      window.reset();
    }
  }

  test::TempDir dir;
  std::unique_ptr<Tmainform> window;
};

TEST_F(TabsetRestoreTest, HiddenTabsGetTheirRowsAfterTheFirstPaintInOrderAndUnnoticed) {
  Tmainform& w = Show();
  EXPECT_EQ(FrameAt(0).RowCount(), 3000);  // on show
  EXPECT_EQ(FrameAt(3).RowCount(), 0);     // waits for the paint
  w.grab();
  QElapsedTimer clock;
  clock.start();
  while (FrameAt(3).RowCount() < 4000 && clock.elapsed() < 20000) QCoreApplication::processEvents();
  ExpectEveryTabComplete();

  // Filling the tabs is no change to save: the autosave stays quiet.
  RunFor(200);
  EXPECT_EQ(w.AutosaveWrites(), 0u);

  // Saving what was restored gives the file back, byte for byte.
  w.SaveTabset(dir.File("again.xml"));
  EXPECT_TRUE(test::ReadFile(dir.File("again.xml")) == test::ReadFile(dir.File("tabset.xml")));
}

TEST_F(TabsetRestoreTest, AWaitingTabAskedForOrAWindowClosedEarlyHasEveryRow) {
  Tmainform& w = Show();
  ASSERT_EQ(FrameAt(3).RowCount(), 0);
  // Asked for (a click on its tab, a command, the player): all rows at once.
  const std::string page = w.Tabs()->widget(3)->objectName().toStdString();
  Tfrm_PlaylistForm* frame = w.FrameOf(page);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->RowCount(), 4000);
  EXPECT_EQ(frame->Rows().History().Count(), 0u);
  EXPECT_EQ(FrameAt(2).RowCount(), 0);  // the others still wait

  // A close before the rest came saves every tab whole.
  w.close();
  ExpectEveryTabComplete();
  Tvrl_tabset_saver saved(dir.File("tabset.xml"));
  saved.LoadTabs();
  ASSERT_EQ(saved.TabCount(), std::size(kTabSizes));
  for (size_t k = 0; k < std::size(kTabSizes); ++k) {
    ASSERT_EQ(saved.Tab(k).TrackCount(), kTabSizes[k]) << k;
    if (kTabSizes[k] > 0) {
      EXPECT_EQ(saved.Tab(k).Track(kTabSizes[k] - 1)->FileName(), PathOf(k, kTabSizes[k] - 1));
    }
  }
}

}  // namespace
}  // namespace vrl
