// The playlist tools through the main window's own actions: sorting, the
// live filter and its walk, undo and redo of every kind of edit, removing
// duplicates and dead entries, the row menu, the autosave and resuming where
// the last run left. Offscreen, with the engine on the offline device.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <filesystem>

#include "app/mainform.h"
#include "audio/vrl_bass_fader.h"
#include "platform/audio/vrl_audio_library.h"
#include "platform/files/vrl_files.h"
#include "playlist/frm_playlist.h"
#include "playlist/vrl_playlist_search.h"
#include "playlist_files/vrl_tabset_autosave.h"
#include "playlist_files/vrl_tabset_saver.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

namespace fs = std::filesystem;

const std::string kData = VRL_TEST_DATA_DIR;
const std::string kLongA = kData + "/audio/long_a_154350.ogg";  // 3.5 s
const std::string kLongB = kData + "/audio/long_b_154350.ogg";

struct TTrackRow {
  const char* Title;
  const char* Artist;
  const char* Album;
  int TrackNumber;
  const char* File;
  int32_t Length;
  int64_t Start = -1, End = -1;  // a part of an image with its cue sheet
};

// Numbers in texts, accents, case, empty fields and two parts of one image.
const TTrackRow kTricky[] = {
    {"Track 10", "beta", "Album B", 2, "/m/b/10.mp3", 200},
    {"track 2", "Äpfel", "Album A", 1, "/m/a/2.mp3", 20},
    {"Élan", "", "", 0, "/m/c/élan.mp3", 0},
    {"eclipse", "beta", "Album A", 3, "/m/a/eclipse.mp3", 120},
    {"Zebra", "Apfel", "Live", 2, "/m/live.flac", 40, 441000, 882000},
    {"Anfang", "Apfel", "Live", 1, "/m/live.flac", 30, 0, 441000},
};

TrackRef MakeTrack(const TTrackRow& row, const std::string& file = {}) {
  TrackRef t = NewTrack();
  t->SetHasTag(true);
  t->SetTitle(row.Title);
  t->SetArtist(row.Artist);
  t->SetAlbum(row.Album);
  t->SetTrackNumber(row.TrackNumber);
  t->SetFileName(file.empty() ? row.File : file);
  t->SetDuration(row.Length);
  if (row.Start >= 0) t->SetRange(row.Start, row.End);
  return t;
}

class ToolsWindowTest : public ::testing::Test {
 protected:
  Tmainform& Start(int autosaveDelayMs = 60000) {
    TStartup startup;
    startup.ProgramPath = std::string(VRL_BINARY_DIR) + "/bin/vorlamp";
    startup.ConfigFolder = dir.Path();
    startup.AudioDevice = kOfflineDevice;
    startup.AutosaveDelayMs = autosaveDelayMs;
    window = std::make_unique<Tmainform>(std::move(startup));
    window->ShowError = [this](const std::string& text) { errors.push_back(text); };
    window->OpenUrl = [this](const QUrl& url) {
      opened.push_back(url);
      return true;
    };
    window->show();
    WaitIdle();
    return *window;
  }

  void Stop() {
    window->close();
    window.reset();
  }

  void WaitIdle() {
    QElapsedTimer clock;
    clock.start();
    do {
      QCoreApplication::processEvents();
    } while (window->AdditionPending() && clock.elapsed() < 20000);
    QCoreApplication::processEvents();
    ASSERT_FALSE(window->AdditionPending());
  }

  void Render(double seconds) {
    std::vector<float> buffer(4410 * 2);
    auto frames = static_cast<size_t>(seconds * 44100);
    while (frames > 0) {
      const size_t n = std::min<size_t>(frames, 4410);
      window->Engine().Library().Render(buffer.data(), n);
      window->Engine().Library().DispatchSyncs();
      QCoreApplication::processEvents();
      frames -= n;
    }
  }

  // A new tab holding tracks; it becomes the selected tab.
  Tfrm_PlaylistForm& TabWith(const TTrackArray& tracks) {
    const std::string tab = window->NewTab("Playlist", true);
    Tfrm_PlaylistForm* frame = window->FrameOf(tab);
    frame->AddTracks(tracks);
    frame->Rows().ClearHistory();
    return *frame;
  }

  Tfrm_PlaylistForm& TrickyTab() {
    TTrackArray tracks;
    for (const TTrackRow& row : kTricky) tracks.push_back(MakeTrack(row));
    return TabWith(tracks);
  }

  std::string Copy(const std::string& from, const std::string& name) {
    const std::string to = dir.File(name);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to;
  }

  static std::vector<std::string> Titles(const Tfrm_PlaylistForm& frame) {
    std::vector<std::string> out;
    for (const TrackRef& t : frame.GetTracks()) out.push_back(t->Title());
    return out;
  }

  static std::vector<std::string> TitlesOf(std::initializer_list<int> rows) {
    std::vector<std::string> out;
    for (int r : rows) out.push_back(kTricky[r].Title);
    return out;
  }

  QAction* SortAction(const char* name) {
    for (QAction* a : window->SortMenu()->actions())
      if (a->objectName() == QLatin1String(name)) return a;
    return nullptr;
  }

  test::TempDir dir;
  std::unique_ptr<Tmainform> window;
  std::vector<std::string> errors;
  std::vector<QUrl> opened;
};

// --- Sort -----------------------------------------------------------------------

TEST_F(ToolsWindowTest, EachSortKeyOrdersTrickyTextsAndUndoRestoresTheOrder) {
  struct TCase {
    const char* Action;
    std::vector<std::string> Expected;
  };
  const TCase cases[] = {
      // Natural numbers, accents beside their letters, case ignored.
      {"SortTitle", TitlesOf({5, 3, 2, 1, 0, 4})},
      // Artist, then album, then track number; the empty artist last.
      {"SortArtist", TitlesOf({5, 4, 1, 3, 0, 2})},
      {"SortAlbum", TitlesOf({1, 3, 0, 5, 4, 2})},
      // Equal numbers keep their order; no number goes last.
      {"SortTrackNumber", TitlesOf({1, 5, 0, 4, 3, 2})},
      {"SortFileName", TitlesOf({1, 0, 3, 2, 4, 5})},
      {"SortFolder", TitlesOf({4, 5, 1, 3, 0, 2})},
      {"SortLength", TitlesOf({1, 5, 4, 3, 0, 2})},
      {"SortReverse", TitlesOf({5, 4, 3, 2, 1, 0})},
  };
  Tmainform& w = Start();
  Tfrm_PlaylistForm& frame = TrickyTab();
  const std::vector<std::string> original = Titles(frame);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Action);
    frame.SetCurrent(3);  // "eclipse"
    QAction* sort = SortAction(c.Action);
    ASSERT_TRUE(sort);
    sort->trigger();
    EXPECT_EQ(Titles(frame), c.Expected);
    // The current track stays current, wherever its row went.
    EXPECT_EQ(frame.CurrentTrack()->Title(), "eclipse");
    // Captions follow the new order.
    EXPECT_EQ(frame.Rows().Caption(0), "#1");
    EXPECT_EQ(w.actUndo->text(), "Undo Sort");
    w.actUndo->trigger();
    EXPECT_EQ(Titles(frame), original);
    EXPECT_EQ(w.actRedo->text(), "Redo Sort");
    w.actRedo->trigger();
    EXPECT_EQ(Titles(frame), c.Expected);
    w.actUndo->trigger();
  }
  // The row menu offers the same submenu.
  QMenu* menu = w.RowMenu(frame, 0);
  bool hasSort = false;
  for (QAction* a : menu->actions()) hasSort |= a->menu() == w.SortMenu();
  EXPECT_TRUE(hasSort);
}

// --- Undo and redo of every kind of edit --------------------------------------------

TEST_F(ToolsWindowTest, UndoAndRedoRestoreTheRowsAfterEachKindOfEdit) {
  const std::string alive = Copy(kLongA, "alive.ogg");
  struct TCase {
    const char* Name;  // the action's name in the menu
    std::function<void(Tmainform&, Tfrm_PlaylistForm&)> Edit;
    bool Renumbers = false;  // removals keep the numbers until the next addition
  };
  const TCase cases[] = {
      {"Add", [](Tmainform&, Tfrm_PlaylistForm& f) { f.AddTracks({MakeTrack({"New", "", "", 0, "/m/new.mp3", 1})}); },
       true},
      {"Remove",
       [](Tmainform& w, Tfrm_PlaylistForm& f) {
         f.Rows().UserSelectOnly(1);
         f.Rows().UserSetSelected(3, true);
         w.actRemoveSelected->trigger();
       }},
      {"Remove All", [](Tmainform& w, Tfrm_PlaylistForm&) { w.actRemoveAll->trigger(); }},
      {"Sort", [](Tmainform& w, Tfrm_PlaylistForm&) { w.SortSelectedTab(skTitle); }, true},
      {"Move",
       [](Tmainform&, Tfrm_PlaylistForm& f) {
         f.Rows().UserSelectOnly(0);
         f.Rows().UserSetSelected(2, true);
         f.Rows().MoveSelectedRows(-1);  // what a drop below the last row does
       },
       true},
      {"Remove Duplicates", [](Tmainform& w, Tfrm_PlaylistForm&) { w.actRemoveDuplicates->trigger(); }},
      {"Remove Dead Entries", [](Tmainform& w, Tfrm_PlaylistForm&) { w.actRemoveDead->trigger(); }},
  };
  Tmainform& w = Start();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTrackArray tracks;
    for (const TTrackRow& row : kTricky) tracks.push_back(MakeTrack(row));
    tracks.push_back(tracks[0]);                                      // a duplicate row
    tracks.push_back(MakeTrack({"Alive", "", "", 0, "", 3}, alive));  // the one file that exists
    Tfrm_PlaylistForm& frame = TabWith(tracks);
    const TTrackArray before = frame.GetTracks();
    c.Edit(w, frame);
    QCoreApplication::processEvents();  // the menu entries are named after the event
    const TTrackArray after = frame.GetTracks();
    ASSERT_NE(after, before);
    EXPECT_EQ(w.actUndo->text().toStdString(), std::string("Undo ") + c.Name);
    w.actUndo->trigger();
    EXPECT_EQ(frame.GetTracks(), before);
    EXPECT_EQ(w.actRedo->text().toStdString(), std::string("Redo ") + c.Name);
    w.actRedo->trigger();
    EXPECT_EQ(frame.GetTracks(), after);
    for (int32_t i = 0; c.Renumbers && i < frame.RowCount(); ++i)
      EXPECT_EQ(frame.Rows().Caption(i), "#" + std::to_string(i + 1));
    w.CloseSelectedTab();
  }
}

TEST_F(ToolsWindowTest, ClosedTabsComeBackInPlaceAndBeforeOlderRowEdits) {
  Tmainform& w = Start();
  Tfrm_PlaylistForm& first = TrickyTab();
  w.SortSelectedTab(skReverse);
  const TTrackArray sorted = first.GetTracks();
  TabWith({MakeTrack(kTricky[0])});
  const std::string third = w.NewTab("Rock", true);
  w.FrameOf(third)->AddTracks({MakeTrack(kTricky[1]), MakeTrack(kTricky[2])});
  const TTrackArray rock = w.FrameOf(third)->GetTracks();

  // Close "Rock" (the last), then the middle tab with the middle button.
  w.CloseSelectedTab();
  w.CloseTabAt(1);
  ASSERT_EQ(w.Tabs()->count(), 1);
  EXPECT_EQ(w.actUndo->text(), "Undo Close Tab");
  w.actUndo->trigger();  // the middle tab, at its place
  ASSERT_EQ(w.Tabs()->count(), 2);
  EXPECT_EQ(w.Tabs()->tabText(1), "Playlist02");
  w.actUndo->trigger();  // "Rock", last again, with its rows
  ASSERT_EQ(w.Tabs()->count(), 3);
  EXPECT_EQ(w.Tabs()->tabText(2), "Rock");
  EXPECT_EQ(w.FrameOf(w.SelectedTab())->GetTracks(), rock);

  // Nothing closed is left: Undo goes back to the selected tab's row edits.
  w.Tabs()->setCurrentIndex(0);
  EXPECT_EQ(w.actUndo->text(), "Undo Sort");
  w.actUndo->trigger();
  EXPECT_NE(first.GetTracks(), sorted);
  EXPECT_EQ(Titles(first), TitlesOf({0, 1, 2, 3, 4, 5}));
}

// --- Duplicates and dead entries ---------------------------------------------------------

TEST_F(ToolsWindowTest, DuplicatesAndDeadEntriesGoAndTheCountIsReported) {
  const std::string a = Copy(kLongA, "a.ogg");
  const std::string b = Copy(kLongB, "b.ogg");
  Tmainform& w = Start();
  TTrackArray tracks = {
      MakeTrack({"A", "", "", 0, "", 3}, a),
      MakeTrack({"Gone", "", "", 0, "", 3}, dir.File("gone.ogg")),
      MakeTrack({"A again", "", "", 0, "", 3}, a),  // another record, the same file
      MakeTrack({"Stream", "", "", 0, "http://radio.example/live", 0}),
      MakeTrack({"Part 1", "", "", 0, "", 1}, b),
      MakeTrack({"B", "", "", 0, "", 3}, b),
      MakeTrack({"Gone too", "", "", 0, "", 3}, dir.File("gone.ogg")),
  };
  tracks[4]->SetRange(0, 44100);
  TTrackArray withParts = tracks;
  withParts.push_back(MakeTrack({"Part 1 again", "", "", 0, "", 1}, b));
  withParts.back()->SetRange(0, 44100);
  withParts.push_back(MakeTrack({"Part 2", "", "", 0, "", 1}, b));
  withParts.back()->SetRange(44100, 88200);
  Tfrm_PlaylistForm& frame = TabWith(withParts);

  w.actRemoveDuplicates->trigger();
  // The same path goes, and the same part of an image; another part stays.
  EXPECT_EQ(Titles(frame), (std::vector<std::string>{"A", "Gone", "Stream", "Part 1", "B", "Part 2"}));
  EXPECT_EQ(w.statusBar()->currentMessage(), "3 duplicate rows removed");

  w.actRemoveDead->trigger();
  // Addresses are kept: they are not files.
  EXPECT_EQ(Titles(frame), (std::vector<std::string>{"A", "Stream", "Part 1", "B", "Part 2"}));
  EXPECT_EQ(w.statusBar()->currentMessage(), "1 dead entry removed");

  w.actRemoveDead->trigger();
  EXPECT_EQ(w.statusBar()->currentMessage(), "0 dead entries removed");
}

// --- Live filter -------------------------------------------------------------------------

TEST_F(ToolsWindowTest, FilterShowsRowsHoldingEveryWordAndLeavesTheRowsAlone) {
  struct TCase {
    const char* Query;
    std::vector<int32_t> Shown;
  };
  const TCase cases[] = {
      {"", {0, 1, 2, 3, 4, 5}},
      {"beta album", {0, 3}},
      {"ÄPFEL", {1, 4, 5}},  // accents and case ignored both ways
      {"elan", {2}},
      {"  live   ZEBRA ", {4}},
      {"eclipse.mp3", {3}},  // the file name counts
      {"album live", {}},    // words of two rows, none holding both
      {"/m/", {}},           // the folder does not
  };
  Tmainform& w = Start();
  Tfrm_PlaylistForm& frame = TrickyTab();
  const TTrackArray rows = frame.GetTracks();
  TPlaylistSearchField* search = w.SearchFieldOf(w.SelectedTab());
  ASSERT_TRUE(search);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Query);
    search->setText(QString::fromUtf8(c.Query));
    EXPECT_EQ(frame.ShownRows(), c.Shown);
    EXPECT_EQ(frame.listbox1()->model()->rowCount(), static_cast<int>(c.Shown.size()));
    EXPECT_EQ(frame.GetTracks(), rows);
  }
  // Esc clears the field and hands the focus back to the list.
  w.activateWindow();
  w.actFind->trigger();
  EXPECT_TRUE(search->hasFocus());
  QTest::keyClick(search, Qt::Key_Escape);
  EXPECT_TRUE(search->text().isEmpty());
  EXPECT_EQ(frame.ShownRows().size(), 6u);
  EXPECT_TRUE(frame.listbox1()->hasFocus());
  // The saved tabset holds every row, filtered or not.
  search->setText(QStringLiteral("zebra"));
  EXPECT_EQ(w.TabsetSnapshot()->Tabs.back().TrackCount(), 6u);
}

TEST_F(ToolsWindowTest, NextWalksTheShownRowsOnlyAfterPlayingFromTheFilteredView) {
  Tmainform& w = Start();
  const char* const titles[] = {"red one", "blue", "red two", "green", "red three"};
  TTrackArray tracks;
  for (int i = 0; i < 5; ++i)
    tracks.push_back(MakeTrack({titles[i], "", "", 0, "", 3}, Copy(i % 2 ? kLongB : kLongA, std::to_string(i) + ".ogg")));
  Tfrm_PlaylistForm& frame = TabWith(tracks);
  TPlaylistSearchField* search = w.SearchFieldOf(w.SelectedTab());
  search->setText(QStringLiteral("red"));
  QTest::keyClick(search, Qt::Key_Return);  // plays the first shown row
  EXPECT_EQ(w.Player().PlayState(), psPlaying);
  EXPECT_EQ(frame.GetCurrentIndex(), 0);
  EXPECT_EQ(w.Engine().NextFile(), tracks[2]->FileName());
  w.BtnNextClick();
  EXPECT_EQ(frame.GetCurrentIndex(), 2);
  w.BtnNextClick();
  EXPECT_EQ(frame.GetCurrentIndex(), 4);
  w.BtnPreviousClick();
  EXPECT_EQ(frame.GetCurrentIndex(), 2);

  // Played from the whole list (filter cleared, a double click): the whole tab.
  search->clear();
  frame.Rows().UserSelectOnly(0);
  frame.Rows().DoubleClick();
  EXPECT_EQ(frame.GetCurrentIndex(), 0);
  w.BtnNextClick();
  EXPECT_EQ(frame.GetCurrentIndex(), 1);

  // A filter typed while playing from the whole list changes no walk.
  search->setText(QStringLiteral("red"));
  w.BtnNextClick();
  EXPECT_EQ(frame.GetCurrentIndex(), 2);
  w.BtnNextClick();
  EXPECT_EQ(frame.GetCurrentIndex(), 3);
}

// --- Row menu -------------------------------------------------------------------------------

TEST_F(ToolsWindowTest, RowMenuPlaysRemovesOpensTheFolderAndCopiesThePath) {
  Tmainform& w = Start();
  const std::string a = Copy(kLongA, "a.ogg");
  const std::string b = Copy(kLongB, "b.ogg");
  Tfrm_PlaylistForm& frame = TabWith({MakeTrack({"A", "", "", 0, "", 3}, a), MakeTrack({"B", "", "", 0, "", 3}, b),
                                      MakeTrack({"Stream", "", "", 0, "http://radio.example/x", 0})});
  auto item = [&](int32_t row, const char* name) {
    return w.RowMenu(frame, row)->findChild<QAction*>(QString::fromLatin1(name));
  };
  item(1, "RowOpenFolder")->trigger();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(dir.Path()) + "/"));
  // No folder for an address; the menu for no row offers nothing for a row.
  EXPECT_FALSE(item(2, "RowOpenFolder")->isEnabled());
  EXPECT_TRUE(item(2, "RowCopyPath")->isEnabled());

  item(1, "RowCopyPath")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), b);

  item(1, "RowPlay")->trigger();
  EXPECT_EQ(w.Player().PlayState(), psPlaying);
  EXPECT_EQ(w.Engine().CurrentFile(), b);

  item(1, "RowInfo")->trigger();
  EXPECT_EQ(w.InfoLabel("LabelTitle")->text(), "B");

  w.DoStop();
  item(0, "RowRemove")->trigger();
  EXPECT_EQ(Titles(frame), (std::vector<std::string>{"B", "Stream"}));
}

// --- Autosave and the record shown --------------------------------------------------------

TEST_F(ToolsWindowTest, ChangesAreWrittenInTheBackgroundAndShowingATrackReplacesItsRecord) {
  const std::string tagged = Copy(kLongA, "tagged.ogg");
  Tmainform& w = Start(0);
  const uint64_t writes = w.AutosaveWrites();
  // A row of a file that was never read: the panel reads its tags.
  TrackRef bare = NewTrack();
  bare->SetFileName(tagged);
  w.NewTab("Playlist", true);
  Tfrm_PlaylistForm* frame = w.FrameOf(w.SelectedTab());
  frame->AddTracks({bare});
  w.RenameActiveTab();
  w.FlushAutosave();
  EXPECT_GT(w.AutosaveWrites(), writes);
  {
    Tvrl_tabset_saver saved(dir.File("tabset.xml"));
    saved.LoadTabs();
    ASSERT_EQ(saved.TabCount(), 1u);
    ASSERT_EQ(saved.Tab(0).TrackCount(), 1u);
    EXPECT_EQ(saved.Tab(0).Track(0)->FileName(), tagged);
  }

  // The record in the rows is replaced, never changed: a writer holding the
  // old one reads what it read before.
  w.ShowTrackInfo(bare);
  const TrackRef shown = frame->Rows().Row(0).Track;
  EXPECT_NE(shown, bare);
  EXPECT_EQ(bare->DurationText(), "");
  EXPECT_EQ(shown->DurationText(), "00:00:04");
  EXPECT_EQ(shown->FileName(), tagged);
}

// A snapshot copies the tracks of the tabs that changed since the last one
// only; an unchanged tab's array is shared, and stays as it was when its tab
// changes later.
TEST_F(ToolsWindowTest, SnapshotsShareTheTracksOfUnchangedTabs) {
  Tmainform& w = Start();
  w.NewTab("One", true);
  w.FrameOf(w.SelectedTab())->AddTracks({MakeTrack(kTricky[0]), MakeTrack(kTricky[1])});
  w.NewTab("Two", true);
  Tfrm_PlaylistForm* two = w.FrameOf(w.SelectedTab());
  two->AddTracks({MakeTrack(kTricky[2])});
  const auto first = w.TabsetSnapshot();
  ASSERT_EQ(first->Tabs.size(), 2u);

  two->AddTracks({MakeTrack(kTricky[3])});
  const auto second = w.TabsetSnapshot();
  EXPECT_EQ(&second->Tabs[0].Tracks(), &first->Tabs[0].Tracks()) << "the unchanged tab is shared";
  EXPECT_NE(&second->Tabs[1].Tracks(), &first->Tabs[1].Tracks());
  EXPECT_EQ(first->Tabs[1].TrackCount(), 1u) << "the earlier snapshot keeps what it held";
  EXPECT_EQ(second->Tabs[1].TrackCount(), 2u);
  EXPECT_EQ(second->Tabs[1].Tracks(), two->GetTracks());
}

// --- Resume --------------------------------------------------------------------------------

TEST_F(ToolsWindowTest, TheNextStartResumesTheTrackPositionAndState) {
  struct TCase {
    const char* Name;
    bool Resume;     // the setting
    int32_t Leave;   // the state at close
    int32_t State;   // the state after the next start
    int32_t Row;     // the current row then
    int32_t Millis;  // the position then
    const char* Tab; // the selected tab then
  };
  const TCase cases[] = {
      {"playing", true, psPlaying, psPlaying, 1, 1500, "Music"},
      {"paused", true, psPaused, psPaused, 1, 1500, "Music"},
      {"stopped", true, psStopped, psStopped, 1, 0, "Music"},
      // As without the setting: the tab selected at close, from its first row.
      {"setting off", false, psPlaying, psStopped, -1, 0, "Other"},
  };
  const std::string a = Copy(kLongA, "a.ogg");
  const std::string b = Copy(kLongB, "b.ogg");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(dir.File("tabset.xml"));
    fs::remove(dir.File("vorlamp.ini"));
    Tmainform& first = Start();
    first.Settings().ResumePlayback = c.Resume;
    first.NewTab("Other", true);
    const std::string tab = first.NewTab("Music", true);
    first.AddPaths({a, b}, tab);
    WaitIdle();
    first.PlayTrackOfSelectedTab(1);
    Render(1.5);
    if (c.Leave == psPaused) first.DoPause();
    if (c.Leave == psStopped) first.DoStop();
    first.Tabs()->setCurrentIndex(0);  // another tab selected than the one playing
    Stop();

    Tmainform& next = Start();
    EXPECT_EQ(next.Player().PlayState(), c.State);
    EXPECT_EQ(next.Tabs()->tabText(next.Tabs()->currentIndex()).toStdString(), c.Tab);
    Tfrm_PlaylistForm* frame = next.FrameOf(next.Player().PlayingTab());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetCurrentIndex(), c.Row);
    EXPECT_NEAR(next.Player().Position(), c.Millis, 50);
    if (c.State != psStopped) EXPECT_EQ(next.Engine().CurrentFile(), b);
    Stop();
  }
}

}  // namespace
}  // namespace vrl
