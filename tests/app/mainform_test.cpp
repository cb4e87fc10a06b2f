// The main window on the offscreen platform, with the engine on the offline
// device: the test renders audio itself, so positions and track ends happen
// exactly when the test says.

#include <gtest/gtest.h>

#include <QAction>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QDropEvent>
#include <QUrl>
#include <QFileSystemModel>
#include <QProgressBar>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QStyleOptionSlider>
#include <QToolBar>
#include <QTreeView>
#include <QDockWidget>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/dlg_settings.h"
#include "app/mainform.h"
#include "app/track_loader.h"
#include "app/window_placement.h"
#include "audio/vrl_bass_fader.h"
#include "metadata/vrl_multicomposer.h"
#include "platform/audio/vrl_audio_library.h"
#include "platform/files/vrl_files.h"
#include "playlist/dlg_addfiles.h"
#include "playlist/frm_filecopy.h"
#include "playlist/frm_playlist.h"
#include "playlist/vrl_folder_collector.h"
#include "playlist/vrl_playlist_delegate.h"
#include "playlist_files/vrl_playlist_manager.h"
#include "playlist_files/vrl_tabset_saver.h"
#include "platform/instance/vrl_instance.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

namespace fs = std::filesystem;

const std::string kData = VRL_TEST_DATA_DIR;
// 3.5 s each.
const std::string kLongA = kData + "/audio/long_a_154350.ogg";
const std::string kLongB = kData + "/audio/long_b_154350.ogg";
const std::string kShortMp3 = kData + "/audio/sweep_a_12007.mp3";

// The folder a dialog's folder tree has selected.
std::string FolderOfTree(QTreeView* tree) {
  auto* model = qobject_cast<QFileSystemModel*>(tree->model());
  return model && tree->currentIndex().isValid() ? model->filePath(tree->currentIndex()).toStdString() : std::string();
}

class MainformTest : public ::testing::Test {
 protected:
  // A window over the temporary folder, shown (FormShow runs) and idle.
  Tmainform& Start(const QStringList& arguments = {}, int device = kOfflineDevice, bool registerOnBus = false) {
    TStartup startup;
    startup.ProgramPath = std::string(VRL_BINARY_DIR) + "/bin/vorlamp";
    startup.ConfigFolder = dir.Path();
    startup.Arguments = arguments;
    startup.AudioDevice = device;
    startup.RegisterOnBus = registerOnBus;
    window = std::make_unique<Tmainform>(std::move(startup));
    window->ShowError = [this](const std::string& text) { errors.push_back(text); };
    window->show();
    WaitIdle();
    return *window;
  }

  // Lets additions finish and queued calls run (bounded).
  void WaitIdle() {
    QElapsedTimer clock;
    clock.start();
    do {
      QCoreApplication::processEvents();
    } while (window->AdditionPending() && clock.elapsed() < 20000);
    QCoreApplication::processEvents();
    ASSERT_FALSE(window->AdditionPending());
  }

  // Plays seconds of audio through the offline device, handing every
  // transition notice to the window as it would arrive.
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

  std::string Copy(const std::string& from, const std::string& name) {
    const std::string to = dir.File(name);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to;
  }

  Tfrm_PlaylistForm* Frame(const std::string& tab) { return window->FrameOf(tab); }

  std::vector<std::string> Captions() {
    std::vector<std::string> out;
    for (int i = 0; i < window->Tabs()->count(); ++i) out.push_back(window->Tabs()->tabText(i).toStdString());
    return out;
  }

  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int i = 0; i < window->Tabs()->count(); ++i)
      out.push_back(window->Tabs()->widget(i)->objectName().toStdString());
    return out;
  }

  std::vector<std::string> FileNames(const std::string& tab) {
    std::vector<std::string> out;
    for (const TrackRef& t : Frame(tab)->GetTracks()) out.push_back(ExtractFileName(t->FileName()));
    return out;
  }

  void WriteTabset(const std::string& path, const std::vector<std::pair<std::string, std::vector<std::string>>>& tabs) {
    Tvrl_tabset_saver saver(path);
    for (const auto& [name, files] : tabs) {
      Ttab tab;
      tab.SetName(name);
      for (const std::string& f : files) {
        TrackRef t = NewTrack();
        t->SetFileName(f);
        tab.AddTrack(t);
      }
      saver.AddTab(std::move(tab));
    }
    saver.SaveTabs();
  }

  void TearDown() override {
    if (window) {
      window->close();
      window.reset();
    }
  }

  test::TempDir dir;
  std::unique_ptr<Tmainform> window;
  std::vector<std::string> errors;
};

// --- Command line ---------------------------------------------------------------

TEST_F(MainformTest, CommandLineFilesAreSortedIntoAFirstTabAndStartAtTheFirstTick) {
  const std::string z = Copy(kLongA, "z.ogg");
  const std::string a = Copy(kLongB, "A.ogg");
  // The previous run's tabs are not restored when files are named.
  WriteTabset(dir.File("tabset.xml"), {{"Old", {z}}});
  Tmainform& w = Start({QString::fromStdString(z), QString::fromStdString(dir.File("missing.mp3")),
                        QString::fromStdString(a)});
  EXPECT_EQ(Captions(), std::vector<std::string>{"Playlist01"});
  EXPECT_EQ(FileNames("tab1"), (std::vector<std::string>{"A.ogg", "z.ogg"}));
  EXPECT_TRUE(w.SkipRestore());
  EXPECT_TRUE(w.Player().StartPending());
  EXPECT_EQ(w.Player().PlayState(), psStopped);

  w.DisplaytimerTimer();
  EXPECT_FALSE(w.Player().StartPending());
  EXPECT_EQ(w.Player().PlayState(), psPlaying);
  EXPECT_EQ(w.Player().PlayingTab(), "tab1");
  ASSERT_TRUE(w.Player().PlayingTrack());
  EXPECT_EQ(w.Player().PlayingTrack()->FileName(), a);
  EXPECT_EQ(w.Engine().CurrentFile(), a);
  EXPECT_EQ(w.Engine().NextFile(), z);
}

TEST_F(MainformTest, CommandLinePlaylistStopsTheLineAndTabsetsAddTheirTabs) {
  const std::string a = Copy(kLongA, "a.ogg");
  const std::string b = Copy(kLongB, "b.ogg");
  Tvrl_playlist_manager manager;
  TrackRef tb = NewTrack();
  tb->SetFileName(b);
  manager.SavePlaylist(dir.File("list.wpl"), {tb});
  WriteTabset(dir.File("set.xml"), {{"Playlist03", {a}}, {"Rock", {a, b}}});
  std::ofstream(dir.File("empty.m3u")).close();

  struct Case {
    QStringList args;
    std::vector<std::string> captions;
    std::vector<std::string> firstTabFiles;
  };
  const Case cases[] = {
      {{QString::fromStdString(dir.File("list.wpl")), QString::fromStdString(a)}, {"list"}, {"b.ogg"}},
      {{QString::fromStdString(a), QString::fromStdString(dir.File("list.wpl"))}, {"list"}, {"b.ogg"}},
      {{QString::fromStdString(dir.File("set.xml"))}, {"Playlist03", "Rock"}, {"a.ogg"}},
      {{QString::fromStdString(dir.File("gone.pls"))}, {"gone"}, {}},
      {{QString::fromStdString(dir.File("empty.m3u"))}, {"empty"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Tmainform& w = Start(c.args);
    EXPECT_EQ(Captions(), c.captions);
    EXPECT_EQ(FileNames(Names().front()), c.firstTabFiles);
    EXPECT_TRUE(w.SkipRestore());
    EXPECT_TRUE(errors.empty());
    window.reset();
  }
}

TEST_F(MainformTest, ATabsetNamedAloneStartsItsFirstTrackAtTheFirstTick) {
  const std::string a = Copy(kLongA, "a.ogg");
  WriteTabset(dir.File("set.xml"), {{"One", {a}}});
  Tmainform& w = Start({QString::fromStdString(dir.File("set.xml"))});
  w.DisplaytimerTimer();
  EXPECT_EQ(w.Player().PlayState(), psPlaying);
  EXPECT_EQ(w.Engine().CurrentFile(), a);
}

// --- Start and close --------------------------------------------------------------

TEST_F(MainformTest, ClosingSavesSettingsAndTabsAndTheNextStartRestoresThem) {
  const std::string a = Copy(kLongA, "a.ogg");
  const std::string b = Copy(kLongB, "b.ogg");
  {
    Tmainform& w = Start({QString::fromStdString(a), QString::fromStdString(b)});
    w.NewTab("Second", true);
    w.SetPlayMode(pmRepeat);
    w.resize(700, 600);
    w.close();
    window.reset();
  }
  const std::string ini = test::ReadFile(dir.File("vorlamp.ini"));
  EXPECT_NE(ini.find("Playmode=2"), std::string::npos);
  EXPECT_NE(ini.find("MainWidth=700"), std::string::npos);
  EXPECT_NE(ini.find("PlaylistCount=2"), std::string::npos);
  EXPECT_NE(ini.find("SelectedTabIndex=1"), std::string::npos);

  Tmainform& w = Start();
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Playlist01", "Second"}));
  EXPECT_EQ(FileNames("tab1"), (std::vector<std::string>{"a.ogg", "b.ogg"}));
  EXPECT_EQ(w.SelectedTab(), "tab2");
  EXPECT_EQ(w.Tabs()->currentIndex(), 1);
  EXPECT_EQ(w.Settings().Playmode, pmRepeat);
  EXPECT_TRUE(w.actMode[pmRepeat]->isChecked());
  EXPECT_EQ(w.width(), 700);
  EXPECT_FALSE(w.Player().StartPending());
  EXPECT_EQ(w.Player().PlayState(), psStopped);
}

TEST_F(MainformTest, FreshStartOpensLargeAndAStoredSmallSizeIsRaisedToTheMinimum) {
  {
    Tmainform& w = Start();
    EXPECT_EQ(w.Tabs()->count(), 0);
    // Without a settings file the window takes most of the (800 x 600) screen.
    const QRect screen = w.screen()->availableGeometry();
    EXPECT_GT(w.width(), screen.width() * 3 / 4);
    EXPECT_GT(w.height(), screen.height() * 3 / 4);
    EXPECT_TRUE(screen.contains(w.frameGeometry()));
    EXPECT_TRUE(w.actMode[pmDefault]->isChecked());
    EXPECT_TRUE(w.Settings().LoadPrevious);
    window.reset();
  }
  std::ofstream(dir.File("vorlamp.ini")) << "[Formular]\nMainWidth=439\nMainHeight=394\nMainPosX=20\nMainPosY=30\n";
  Tmainform& w = Start();
  EXPECT_EQ(w.width(), w.minimumWidth());
  EXPECT_EQ(w.height(), w.minimumHeight());
  EXPECT_GE(w.width(), 439);
  EXPECT_GE(w.height(), 394);
  EXPECT_EQ(w.pos(), QPoint(20, 30));
}

TEST_F(MainformTest, ASoundDeviceThatCannotBeOpenedIsNamedOnStandardErrorOnly) {
  const std::string a = Copy(kLongA, "a.ogg");
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  testing::internal::CaptureStderr();
  Tmainform& w = Start({QString::fromStdString(a)}, 7);
  const std::string printed = testing::internal::GetCapturedStderr();
  ::unsetenv("SDL_AUDIODRIVER");

  ASSERT_FALSE(w.Engine().DeviceOpen());
  ASSERT_FALSE(w.Engine().DeviceError().empty());
  EXPECT_NE(printed.find("vorlamp: " + w.Engine().DeviceError() + "\n"), std::string::npos) << printed;
  // The window itself stays silent: the file is listed, nothing plays, no error box.
  w.DoPlay();
  QCoreApplication::processEvents();
  EXPECT_EQ(FileNames("tab1"), std::vector<std::string>{"a.ogg"});
  EXPECT_NE(w.Player().PlayState(), psPlaying);
  EXPECT_TRUE(errors.empty());
}

TEST_F(MainformTest, SelectedTabIndexBeyondTheRestoredTabsKeepsTheFirst) {
  const std::string a = Copy(kLongA, "a.ogg");
  WriteTabset(dir.File("tabset.xml"), {{"One", {a}}, {"Two", {a}}});
  std::ofstream(dir.File("vorlamp.ini")) << "[Tabs]\nSelectedTabIndex=5\n";
  Tmainform& w = Start();
  EXPECT_EQ(w.Tabs()->currentIndex(), 0);
  EXPECT_EQ(w.SelectedTab(), "tab1");
  EXPECT_EQ(w.Player().PlayingTab(), "tab1");
  EXPECT_EQ(w.Engine().NextFile(), "");  // one row: nothing after it
  EXPECT_EQ(Frame("tab1")->GetCurrentIndex(), 0);
}

// Neither a damaged tabset nor another program's may be lost to the save at close.
TEST_F(MainformTest, ABrokenOrForeignTabsetIsKeptAsideAndTheWindowStillStarts) {
  struct Case {
    std::string text, says;
  };
  const std::vector<Case> cases = {
      {"<SavedTabset Client=\"Vorlamp\"><tab name=\"x\"><track track=\"abc\"/></tab></SavedTabset>", "not a whole number"},
      {"<tabs><tab name=\"Keep\"><track path=\"/m/a.mp3\" track=\"1\" playtimeseconds=\"3\"/></tab></tabs>",
       "is not a tabset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    errors.clear();
    std::ofstream(dir.File("tabset.xml")) << c.text;
    std::ofstream(dir.File("tabset.xml.bad")) << "older";
    Tmainform& w = Start();
    EXPECT_EQ(w.Tabs()->count(), 0);
    EXPECT_FALSE(FileExists(dir.File("tabset.xml")));
    EXPECT_EQ(test::ReadFile(dir.File("tabset.xml.bad")), c.text);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.says), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("tabset.xml.bad"), std::string::npos);
    // The rest of the start ran: the display timer ticks.
    EXPECT_TRUE(w.findChild<QTimer*>("Displaytimer")->isActive());
    w.close();
    window.reset();
    EXPECT_EQ(test::ReadFile(dir.File("tabset.xml.bad")), c.text);
  }
}

TEST_F(MainformTest, BadFilesNeverStopTheWindow) {
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) & 0xFF);
  std::ofstream(dir.File("vorlamp.ini"), std::ios::binary) << garbage;
  // A foreign tabset: well-formed, another program's.
  std::ofstream(dir.File("tabset.xml")) << "<SavedTabset Client=\"Other\"><tab name=\"x\"/></SavedTabset>";
  std::ofstream(dir.File("noise.mp3"), std::ios::binary) << garbage;
  Tmainform& w = Start({QString::fromStdString(dir.File("noise.mp3"))});
  EXPECT_EQ(w.Settings().MainWidth, 439);
  ASSERT_EQ(w.Tabs()->count(), 1);
  EXPECT_EQ(FileNames("tab1"), std::vector<std::string>{"noise.mp3"});
  w.DisplaytimerTimer();
  Render(0.5);
  EXPECT_TRUE(errors.empty());
}

TEST_F(MainformTest, ASettingsFileThatCannotBeWrittenIsReportedAtClose) {
  const std::string a = Copy(kLongA, "a.ogg");
  fs::create_directories(dir.File("vorlamp.ini"));  // nothing can replace a folder
  Tmainform& w = Start({QString::fromStdString(a)});
  w.close();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(dir.File("vorlamp.ini")), std::string::npos) << errors[0];
  // The tabs are saved all the same.
  EXPECT_NE(test::ReadFile(dir.File("tabset.xml")).find("a.ogg"), std::string::npos);
}

// Window tests must never reach a developer's session bus: only a window
// asked to offers the remote control. A private bus shows both choices.
TEST_F(MainformTest, OnlyAWindowAskedToRegistersOnTheSessionBus) {
  QProcess daemon;
  daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                               QStringLiteral("--print-address=1")});
  ASSERT_TRUE(daemon.waitForStarted(10000)) << "dbus-daemon is needed: run scripts/deps";
  ASSERT_TRUE(daemon.waitForReadyRead(10000));
  const QByteArray address = daemon.readLine().trimmed();
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
  QDBusConnection probe = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("probe"));
  ASSERT_TRUE(probe.isConnected());
  const QString name = QStringLiteral("org.mpris.MediaPlayer2.vorlamp");

  Start();
  EXPECT_FALSE(probe.interface()->isServiceRegistered(name).value());
  window.reset();
  Start({}, kOfflineDevice, true);
  EXPECT_TRUE(probe.interface()->isServiceRegistered(name).value());
  window.reset();
  EXPECT_FALSE(probe.interface()->isServiceRegistered(name).value());

  QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  daemon.kill();
  daemon.waitForFinished();
}

// --- Tabs -------------------------------------------------------------------------

TEST_F(MainformTest, TabNumbersFollowTheCounterThroughCloses) {
  Tmainform& w = Start();
  // Three tabs closed with "Close all tabs": the numbers start over at tab1, which plays.
  for (int i = 0; i < 3; ++i) w.NewTab("Playlist", true);
  w.CloseAllTabs();
  EXPECT_EQ(w.Tabs()->count(), 0);
  EXPECT_EQ(w.TabCounter(), 0);
  w.CloseSelectedTab();
  EXPECT_EQ(w.TabCounter(), 0);
  w.Player().SetPlayingTab("");
  EXPECT_EQ(w.NewTab("Playlist", true), "tab1");
  EXPECT_EQ(w.Player().PlayingTab(), "tab1");
  EXPECT_EQ(w.RenameField()->text(), "Playlist01");
  w.NewTab("Playlist", true);
  w.NewTab("Rock", false);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Playlist01", "Playlist02", "Rock"}));
  EXPECT_EQ(w.SelectedTab(), "tab2");

  // Closing the selected tab lowers the counter; the next number is taken, so it is skipped.
  w.Tabs()->setCurrentIndex(0);
  EXPECT_EQ(w.SelectedTab(), "tab1");
  w.CloseSelectedTab();
  EXPECT_EQ(w.TabCounter(), 2);
  EXPECT_EQ(w.SelectedTab(), "tab3");
  EXPECT_EQ(w.Player().PlayingTab(), "");
  EXPECT_EQ(w.NewTab("Playlist", true), "tab4");
  EXPECT_EQ(Captions().back(), "Playlist04");

  // The skipped number stays counted: closing these three leaves the counter at 1.
  w.CloseAllTabs();
  EXPECT_EQ(w.TabCounter(), 1);
  EXPECT_EQ(w.NewTab("Playlist", true), "tab2");
  EXPECT_EQ(w.Player().PlayingTab(), "");
}

TEST_F(MainformTest, MiddleClickClosesWithoutLoweringTheCounter) {
  Tmainform& w = Start();
  for (int i = 0; i < 3; ++i) w.NewTab("Playlist", true);
  // Left of the active tab: the active one stays active.
  w.CloseTabAt(0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"tab2", "tab3"}));
  EXPECT_EQ(w.SelectedTab(), "tab3");
  EXPECT_EQ(w.Player().PlayingTab(), "");  // tab1 was playing
  // The active tab: the one after it, or the first when it was the last.
  w.CloseTabAt(1);
  EXPECT_EQ(w.SelectedTab(), "tab2");
  w.CloseTabAt(0);
  EXPECT_EQ(w.Tabs()->count(), 0);
  EXPECT_EQ(w.TabCounter(), 3);
  EXPECT_EQ(w.NewTab("Playlist", true), "tab4");
  EXPECT_EQ(w.Player().PlayingTab(), "");
  w.DoPlay();  // no playing tab: nothing
  EXPECT_EQ(w.Player().PlayState(), psStopped);

  // A real middle-button click on the strip.
  w.NewTab("Playlist", true);
  QTabBar* bar = w.Tabs()->tabBar();
  QTest::mouseClick(bar, Qt::MiddleButton, {}, bar->tabRect(0).center());
  EXPECT_EQ(Names(), std::vector<std::string>{"tab5"});
}

TEST_F(MainformTest, RenameAndTabsetsKeepNamesAndCaptions) {
  const std::string a = Copy(kLongA, "a.ogg");
  Tmainform& w = Start();
  w.NewTab("Playlist", true);
  w.RenameField()->setText("");
  QTest::keyClick(w.RenameField(), Qt::Key_Return);
  EXPECT_EQ(Captions(), std::vector<std::string>{""});
  EXPECT_EQ(Names(), std::vector<std::string>{"tab1"});

  WriteTabset(dir.File("two.xml"), {{"Playlist03", {a}}, {"Rock", {}}, {"Playlist", {}}});
  w.LoadTabset(dir.File("two.xml"));
  EXPECT_EQ(Captions(), (std::vector<std::string>{"", "Playlist03", "Rock", "Playlist04"}));
  EXPECT_EQ(w.SelectedTab(), "tab1");  // SetFocusOnTabTabset is off

  w.SaveTabset(dir.File("out.xml"));
  Tvrl_tabset_saver reader(dir.File("out.xml"));
  reader.LoadTabs();
  ASSERT_EQ(reader.TabCount(), 4u);
  EXPECT_EQ(reader.Tab(1).Name(), "Playlist03");
  EXPECT_EQ(reader.Tab(1).TrackCount(), 1u);
}

TEST_F(MainformTest, TabListAndTrayMenusListTabsAndTracks) {
  const std::string a = Copy(kLongA, "a.ogg");
  const std::string b = Copy(kShortMp3, "b.mp3");
  Tmainform& w = Start({QString::fromStdString(a), QString::fromStdString(b)});
  w.NewTab("Other", false);
  w.BuildTabListMenu();
  ASSERT_EQ(w.TabListMenu()->actions().size(), 2);
  EXPECT_TRUE(w.TabListMenu()->actions()[0]->font().bold());
  EXPECT_FALSE(w.TabListMenu()->actions()[0]->icon().isNull());  // the playing tab
  w.TabListMenu()->actions()[1]->trigger();
  EXPECT_EQ(w.SelectedTab(), "tab2");

  w.BuildTrayPlaylistsMenu();
  w.BuildTrayTrackMenus();
  QMenu* playlists = w.TrayMenu()->findChild<QMenu*>("Playlists1");
  ASSERT_TRUE(playlists);
  ASSERT_EQ(playlists->actions().size(), 2);
  QMenu* first = playlists->actions()[0]->menu();
  ASSERT_EQ(first->actions().size(), 2);
  // Untagged files show their file name with its extension.
  EXPECT_EQ(first->actions()[0]->text(), "a.ogg");
  EXPECT_EQ(first->actions()[1]->data().toInt(), 1);
  first->actions()[1]->trigger();
  EXPECT_EQ(w.SelectedTab(), "tab1");
  EXPECT_EQ(w.Player().PlayState(), psPlaying);
  EXPECT_EQ(w.Engine().CurrentFile(), b);
}

TEST_F(MainformTest, SixTrayIconsShareTheTrayMenu) {
  Tmainform& w = Start();
  const char* const names[] = {"TrayIcon", "TrayNext", "TrayPrevious", "TrayStop", "TrayPause", "TrayPlay"};
  for (const char* name : names) {
    auto* icon = w.findChild<QSystemTrayIcon*>(name);
    ASSERT_TRUE(icon) << name;
    EXPECT_EQ(icon->contextMenu(), w.TrayMenu());
    EXPECT_FALSE(icon->icon().isNull()) << name;
  }
  EXPECT_EQ(w.actMinimizeToTray->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
  EXPECT_TRUE(w.findChild<QToolButton*>("JvCaptionButton1"));
  QStringList items;
  for (QAction* a : w.TrayMenu()->actions()) items << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(items.join('|'), "Show window|-|Play|Pause|Stop|-|Previous track|Next track|-|Playlists|-|Mode|-|Close Vorlamp");
  // A left click on a command icon runs its command.
  const std::string a = Copy(kLongA, "a.ogg");
  w.AddPaths({a}, "");
  WaitIdle();
  Frame("tab1")->SetCurrent(0);
  emit w.findChild<QSystemTrayIcon*>("TrayPlay")->activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(w.Player().PlayState(), psPlaying);
  emit w.findChild<QSystemTrayIcon*>("TrayStop")->activated(QSystemTrayIcon::Context);
  EXPECT_EQ(w.Player().PlayState(), psPlaying);
}

TEST_F(MainformTest, HandOversAddAndPlayOnceAndPlaylistsOpenTheirTab) {
  const std::string a = Copy(kLongA, "a.ogg");
  const std::string b = Copy(kLongB, "b.ogg");
  Tmainform& w = Start();
  const std::string text = QuoteCommandLine({"/usr/bin/vorlamp", a, dir.File("gone.mp3"), b});
  w.ApplicationEvents1Message(text);
  WaitIdle();
  EXPECT_EQ(FileNames("tab1"), (std::vector<std::string>{"a.ogg", "b.ogg"}));
  // Several files: the first row added plays (AutoParamPlay is on), the rest follow.
  EXPECT_EQ(Frame("tab1")->GetCurrentIndex(), 0);
  EXPECT_EQ(w.Player().PlayState(), psPlaying);
  EXPECT_EQ(w.Engine().CurrentFile(), a);
  EXPECT_EQ(w.Engine().NextFile(), b);
  // The same text again within two seconds: nothing.
  w.ApplicationEvents1Message(text);
  WaitIdle();
  EXPECT_EQ(Frame("tab1")->RowCount(), 2);
  w.tmr_paramTimer();
  w.ApplicationEvents1Message(text);
  WaitIdle();
  EXPECT_EQ(Frame("tab1")->RowCount(), 4);

  // A playlist among the files: only it opens, in a tab of its own, and plays.
  Tvrl_playlist_manager manager;
  TrackRef ta = NewTrack();
  ta->SetFileName(a);
  manager.SavePlaylist(dir.File("mix.m3u"), {ta});
  w.ApplicationEvents1Message(QuoteCommandLine({"/usr/bin/vorlamp", b, dir.File("mix.m3u")}));
  WaitIdle();
  EXPECT_EQ(Captions().back(), "mix");
  EXPECT_EQ(w.SelectedTab(), "tab2");
  EXPECT_EQ(FileNames("tab2"), std::vector<std::string>{"a.ogg"});
  EXPECT_EQ(w.Player().PlayingTab(), "tab2");
  EXPECT_EQ(w.Engine().CurrentFile(), a);
  EXPECT_EQ(Frame("tab1")->RowCount(), 4);
}

TEST_F(MainformTest, PanelsAndToolbarsKeepTheirPlaceAcrossStarts) {
  {
    Tmainform& w = Start();
    w.actShowCover->trigger();
    w.close();
    window.reset();
  }
  EXPECT_NE(test::ReadFile(dir.File("toolbar.ini")).find("[toolbartbxCover]"), std::string::npos);
  Tmainform& w = Start();
  EXPECT_TRUE(w.findChild<QDockWidget*>("tbxCover")->isHidden());
  EXPECT_FALSE(w.findChild<QDockWidget*>("tbxFileInfos")->isHidden());
  w.actShowCover->trigger();
  EXPECT_FALSE(w.findChild<QDockWidget*>("tbxCover")->isHidden());
}

// --- Transport --------------------------------------------------------------------

class TransportTest : public MainformTest {
 protected:
  // Two 3.5 s tracks in tab1, the first playing.
  Tmainform& Playing() {
    a = Copy(kLongA, "a.ogg");
    b = Copy(kLongB, "b.ogg");
    Tmainform& w = Start({QString::fromStdString(a), QString::fromStdString(b)});
    w.DisplaytimerTimer();
    EXPECT_EQ(w.Player().PlayState(), psPlaying);
    return w;
  }
  std::string a, b;
};

TEST_F(TransportTest, PreviousRestartsAfterTwoSecondsAndGoesBackBefore) {
  Tmainform& w = Playing();
  w.BtnNextClick();
  EXPECT_EQ(w.Engine().CurrentFile(), b);
  Render(2.5);
  w.BtnPreviousClick();
  EXPECT_EQ(Frame("tab1")->GetCurrentIndex(), 1);
  EXPECT_EQ(w.Engine().CurrentFile(), b);
  EXPECT_LT(w.Engine().GetPosition(), 500);

  Render(1.5);
  w.BtnPreviousClick();
  EXPECT_EQ(Frame("tab1")->GetCurrentIndex(), 0);
  EXPECT_EQ(w.Engine().CurrentFile(), a);
  EXPECT_EQ(w.Player().PlayState(), psPlaying);
}

TEST_F(TransportTest, PlayPauseAndStopFollowTheEngine) {
  Tmainform& w = Playing();
  Render(0.5);
  w.DoPlay();  // playing: nothing
  EXPECT_GE(w.Engine().GetPosition(), 400);
  w.DoPause();
  EXPECT_EQ(w.Player().PlayState(), psPaused);
  // Paused: Next moves the cursor and the display only.
  w.BtnNextClick();
  EXPECT_EQ(Frame("tab1")->GetCurrentIndex(), 1);
  EXPECT_EQ(w.Engine().CurrentFile(), a);
  w.DoPlay();  // resumes the paused track
  EXPECT_EQ(w.Player().PlayState(), psPlaying);
  EXPECT_EQ(w.Engine().CurrentFile(), a);
  w.DoStop();
  EXPECT_EQ(w.Player().PlayState(), psStopped);
  EXPECT_EQ(w.Engine().GetStatus(), 0);
  w.DoPlay();  // stopped: the current row plays
  EXPECT_EQ(w.Engine().CurrentFile(), b);

  // An empty playing tab: Play stops.
  w.RemoveRows(true);
  w.Player().Restart();
  EXPECT_EQ(w.Player().PlayState(), psStopped);
  EXPECT_EQ(w.Engine().GetStatus(), 0);
}

TEST_F(TransportTest, TracksAdvanceAtTheirEndAndTheListEndStops) {
  Tmainform& w = Playing();
  Render(3.7);
  EXPECT_EQ(Frame("tab1")->GetCurrentIndex(), 1);
  EXPECT_EQ(w.Player().PlayingTrack()->FileName(), b);
  EXPECT_EQ(w.Player().PlayState(), psPlaying);
  EXPECT_EQ(w.Engine().NextFile(), "");
  Render(3.7);
  // Default mode: the first track of the order is shown, not played.
  EXPECT_EQ(w.Player().PlayState(), psStopped);
  EXPECT_EQ(Frame("tab1")->GetCurrentIndex(), 0);
  EXPECT_EQ(w.Engine().GetStatus(), 0);

  // Next on the last track while playing restarts it.
  w.BtnNextClick();
  w.DoPlay();
  Render(1.0);
  w.BtnNextClick();
  EXPECT_EQ(Frame("tab1")->GetCurrentIndex(), 1);
  w.BtnNextClick();
  EXPECT_EQ(Frame("tab1")->GetCurrentIndex(), 1);
  EXPECT_EQ(w.Engine().CurrentFile(), b);
  EXPECT_LT(w.Engine().GetPosition(), 500);
}

TEST_F(TransportTest, PlayModeChangesRequeueTheNextFileWithoutInterrupting) {
  Tmainform& w = Playing();
  struct Case {
    int32_t mode;
    std::string next;
  };
  for (const Case& c : {Case{pmRepeatOne, a}, Case{pmDefault, b}, Case{pmRepeat, b}}) {
    w.SetPlayMode(c.mode);
    EXPECT_EQ(w.Engine().NextFile(), c.next) << c.mode;
    EXPECT_TRUE(w.actMode[c.mode]->isChecked());
    EXPECT_TRUE(w.actTrayMode[c.mode]->isChecked());
    EXPECT_EQ(w.Engine().CurrentFile(), a);
  }
  w.BtnNextClick();
  EXPECT_EQ(w.Engine().NextFile(), a);  // Repeat wraps
  // Modes outside 0 to 3 check nothing and play like Default.
  w.SetPlayMode(7);
  for (QAction* action : w.actMode) EXPECT_FALSE(action->isChecked());
}

TEST_F(TransportTest, SelectionWhileStoppedShowsAndWhilePlayingRefuses) {
  Tmainform& w = Playing();
  Tfrm_PlaylistForm* frame = Frame("tab1");
  frame->Rows().UserSelectOnly(1);
  EXPECT_EQ(frame->GetCurrentIndex(), 0);
  EXPECT_EQ(w.Engine().CurrentFile(), a);
  w.DoStop();
  frame->Rows().UserSetSelected(1, false);
  EXPECT_EQ(frame->GetCurrentIndex(), 1);
  w.DoPlay();
  EXPECT_EQ(w.Engine().CurrentFile(), b);
  // A double click plays its row at once.
  frame->Rows().UserSelectOnly(0);
  frame->Rows().DoubleClick();
  EXPECT_EQ(w.Engine().CurrentFile(), a);
  EXPECT_EQ(frame->Rows().Row(0).ImageIndex, 1);
}

TEST_F(TransportTest, TimesVolumeAndSeeking) {
  Tmainform& w = Playing();
  Render(1.2);
  w.DisplaytimerTimer();
  EXPECT_EQ(w.SeekBar()->maximum(), 3);
  EXPECT_EQ(w.SeekBar()->value(), 1);
  EXPECT_EQ(w.StatusText(0), QString("  Length: 00:00:04   Position: 00:00:01"));
  EXPECT_TRUE(w.TrayHint().endsWith(QString("\r\nLength: 00:00:04   Position: 00:00:01")));

  // The keyboard moves the bar and the display, not the playback.
  w.SeekBar()->setFocus();
  QTest::keyClick(w.SeekBar(), Qt::Key_Right);
  EXPECT_EQ(w.SeekBar()->value(), 2);
  EXPECT_LT(w.Engine().GetPosition(), 1500);
  EXPECT_EQ(w.StatusText(0), QString("  Length: 00:00:04   Position: 00:00:02"));
  w.SeekWithMouse(3);
  EXPECT_GE(w.Engine().GetPosition(), 2900);
  EXPECT_FALSE(w.Seeking());

  w.ClickSpeaker();
  EXPECT_TRUE(w.Player().Muted());
  EXPECT_EQ(w.Engine().Volume(), 0u);
  w.VolumeBar()->setValue(40);
  EXPECT_FALSE(w.Player().Muted());
  EXPECT_EQ(w.Engine().Volume(), 40u);
}

// Remotes learn of every jump of the position, whoever made it; the
// gapless next track plays on and is no jump.
TEST_F(TransportTest, PositionJumpsAreAnnouncedButNotTheGaplessNext) {
  Tmainform& w = Playing();
  std::vector<int32_t> jumps;
  QObject guard;  // ends the connection with the test
  QObject::connect(&w.Player(), &TPlayer::PositionJumped, &guard, [&](int32_t ms) { jumps.push_back(ms); });
  Render(2.5);
  w.SeekWithMouse(1);
  EXPECT_EQ(jumps, std::vector<int32_t>{1000});
  Render(1.5);
  w.BtnPreviousClick();  // past two seconds: the same track again
  EXPECT_EQ(jumps, (std::vector<int32_t>{1000, 0}));
  Render(3.7);
  EXPECT_EQ(w.Engine().CurrentFile(), b);
  EXPECT_EQ(jumps.size(), 2u);
  w.BtnPreviousClick();  // early in b: back to a, which starts over
  EXPECT_EQ(w.Engine().CurrentFile(), a);
  EXPECT_EQ(jumps, (std::vector<int32_t>{1000, 0, 0}));
  // A jump from outside the window moves the seek bar at once.
  w.Player().SeekTo(2000);
  EXPECT_EQ(w.SeekBar()->value(), 2);
  w.DoStop();
  w.SeekWithMouse(1);  // nothing plays: nothing moves
  EXPECT_EQ(jumps.size(), 4u);
}

TEST_F(TransportTest, EachStateIsAnnouncedOnceAndARestartIsNoStop) {
  Tmainform& w = Playing();
  std::vector<int32_t> states;
  QObject guard;  // ends the connection with the test
  QObject::connect(&w.Player(), &TPlayer::StateChanged, &guard, [&](int32_t s) { states.push_back(s); });
  QAction* space = w.findChild<QAction*>("PlayPause");
  ASSERT_TRUE(space);
  space->trigger();
  space->trigger();
  w.BtnNextClick();  // b starts over while playing
  w.DoStop();
  w.DoStop();
  space->trigger();
  EXPECT_EQ(states, (std::vector<int32_t>{psPaused, psPlaying, psStopped, psPlaying}));
  EXPECT_EQ(w.Engine().CurrentFile(), b);
}

TEST_F(TransportTest, TheVolumeBarAndThePlayersVolumeFollowEachOther) {
  Tmainform& w = Playing();
  std::vector<int> volumes;
  QObject guard;  // ends the connection with the test
  QObject::connect(&w.Player(), &TPlayer::VolumeChanged, &guard, [&](int v) { volumes.push_back(v); });
  w.Player().SetVolume(30);  // as a remote sets it
  EXPECT_EQ(w.VolumeBar()->value(), 30);
  EXPECT_EQ(w.Engine().Volume(), 30u);
  w.ClickSpeaker();
  EXPECT_EQ(w.Engine().Volume(), 0u);
  EXPECT_FALSE(w.findChild<QWidget*>("img_soundOff")->isHidden());
  w.VolumeBar()->setValue(55);
  EXPECT_FALSE(w.Player().Muted());
  EXPECT_TRUE(w.findChild<QWidget*>("img_soundOff")->isHidden());
  EXPECT_EQ(w.Player().Volume(), 55);
  w.Player().SetVolume(140);
  EXPECT_EQ(w.VolumeBar()->value(), 100);
  EXPECT_EQ(volumes, (std::vector<int>{30, 55, 100}));
}

// Good, missing, damaged, good: a file that cannot be played counts as
// ended at once, and playback goes on with the next file of the order.
TEST_F(MainformTest, UnplayableFilesArePassedOverInEveryMode) {
  const std::string good1 = Copy(kLongA, "1.ogg");
  const std::string good2 = Copy(kLongB, "4.ogg");
  const std::string damaged = dir.Write("3.ogg", std::string(4096, '\x5a'));
  const std::string missing = dir.File("2.ogg");
  for (int32_t mode : {pmDefault, pmRandom, pmRepeat, pmRepeatOne}) {
    SCOPED_TRACE(mode);
    Tmainform& w = Start();
    w.SetPlayMode(mode);
    w.AddPaths({good1, missing, damaged, good2}, "");
    WaitIdle();
    Tfrm_PlaylistForm* frame = Frame("tab1");
    frame->SetCurrent(1);  // the missing file
    w.DoPlay();
    if (mode == pmRepeatOne) {
      // The one track repeated cannot play: playback stops.
      EXPECT_EQ(w.Player().PlayState(), psStopped);
      EXPECT_EQ(w.Engine().GetStatus(), 0);
    } else if (w.Player().PlayState() == psPlaying) {
      // Whatever the order, what plays is a good file and the engine plays it.
      const std::string playing = w.Engine().CurrentFile();
      EXPECT_TRUE(playing == good1 || playing == good2) << playing;
      EXPECT_EQ(w.Player().PlayingTrack()->FileName(), playing);
      EXPECT_EQ(w.Engine().GetStatus(), 1);
    } else {
      EXPECT_EQ(mode, pmRandom);  // only a shuffled order can end right after the bad files
      EXPECT_EQ(w.Engine().GetStatus(), 0);
    }
    if (mode == pmDefault) {
      EXPECT_EQ(w.Engine().CurrentFile(), good2);
      EXPECT_EQ(frame->GetCurrentIndex(), 3);
      // From the first file on, the transition passes over both bad files.
      w.PlayTrackOfSelectedTab(0);
      EXPECT_EQ(w.Engine().NextFile(), missing);
      Render(3.7);
      EXPECT_EQ(w.Engine().CurrentFile(), good2);
      EXPECT_EQ(frame->GetCurrentIndex(), 3);
      EXPECT_EQ(w.Player().PlayState(), psPlaying);
      EXPECT_EQ(w.Engine().GetStatus(), 1);
    }
    window.reset();
  }
}

TEST_F(MainformTest, AListOfOnlyUnplayableFilesStopsInRepeatMode) {
  const std::string damaged = dir.Write("bad.ogg", std::string(4096, '\x5a'));
  Tmainform& w = Start();
  w.SetPlayMode(pmRepeat);
  w.AddPaths({dir.File("gone.ogg"), damaged, dir.File("gone.mp3")}, "");
  WaitIdle();
  w.PlaySelectedTab();
  EXPECT_EQ(w.Player().PlayState(), psStopped);
  EXPECT_EQ(w.Engine().GetStatus(), 0);
  EXPECT_EQ(Frame("tab1")->GetCurrentIndex(), 0);
}

// Files on a slow mount open on the engine's worker, as addresses do: Play
// answers before the outcome is known, a file that cannot be opened is
// passed over when its opening has failed, a list of only such files still
// ends in Repeat mode, and the next start by the user tries every row again.
TEST_F(MainformTest, UnplayableFilesOnASlowMountArePassedOverWhenTheirOpeningFails) {
  fs::create_directories(dir.File("nfs"));
  const std::string damaged = dir.Write("nfs/bad.ogg", std::string(4096, '\x5a'));
  setenv("VORLAMP_TEST_SLOW_FOLDERS", dir.File("nfs").c_str(), 1);
  Tmainform& w = Start();
  unsetenv("VORLAMP_TEST_SLOW_FOLDERS");
  const auto soon = [](const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  };
  w.SetPlayMode(pmRepeat);
  w.AddPaths({dir.File("nfs/gone.ogg"), damaged}, "");
  WaitIdle();
  w.PlaySelectedTab();
  EXPECT_EQ(w.Player().PlayState(), psPlaying);
  EXPECT_TRUE(w.Engine().Opening());
  EXPECT_TRUE(soon([&] { return w.Player().PlayState() == psStopped; }));
  EXPECT_EQ(w.Engine().GetStatus(), 0);
  EXPECT_EQ(Frame("tab1")->GetCurrentIndex(), 0);

  const std::string good = Copy(kLongA, "nfs/good.ogg");
  w.AddPaths({good}, "tab1");
  WaitIdle();
  w.PlaySelectedTab();
  EXPECT_TRUE(soon([&] { return w.Engine().GetStatus() == 1; }));
  EXPECT_EQ(w.Engine().CurrentFile(), good);
  EXPECT_EQ(w.Player().PlayState(), psPlaying);
  EXPECT_EQ(Frame("tab1")->GetCurrentIndex(), 2);
}

TEST(SecondsToClock, HoursTakeTheDigitsTheyNeed) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "00:00:00"}, {59, "00:00:59"}, {3725, "01:02:05"}, {360000, "100:00:00"}, {-5, "00:00:00"}};
  for (const auto& [s, text] : cases) EXPECT_EQ(SecondsToClock(s), text) << s;
}

// --- Additions -----------------------------------------------------------------------

TEST_F(MainformTest, AdditionsRunInOrderAndDropRowsOfAClosedTab) {
  const std::string a = Copy(kLongA, "a.ogg");
  const std::string b = Copy(kShortMp3, "b.mp3");
  Tmainform& w = Start();
  w.NewTab("Playlist", true);
  w.NewTab("Playlist", true);
  std::vector<std::string> order;
  w.AddPaths({a, b}, "tab1", [&] { order.push_back("first"); });
  w.AddPaths({b}, "tab1", [&] { order.push_back("second"); });
  w.AddPaths({a}, "tab2", [&] { order.push_back("third"); });
  w.CloseSelectedTab();  // tab2, while its addition waits
  WaitIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(FileNames("tab1"), (std::vector<std::string>{"a.ogg", "b.mp3", "b.mp3"}));
  EXPECT_FALSE(w.WaitPanel()->isVisible());
  // The rows were read: durations and technical fields are there.
  EXPECT_EQ(Frame("tab1")->GetTracks()[0]->DurationText(), "00:00:04");

  // A re-read keeps rows whose files are gone.
  fs::remove(b);
  w.ReloadTags("tab1");
  WaitIdle();
  EXPECT_EQ(FileNames("tab1"), (std::vector<std::string>{"a.ogg", "b.mp3", "b.mp3"}));
}

// --- Dropped paths and the cover ------------------------------------------------------

TEST_F(MainformTest, DroppedFoldersFillTabsAsTheOptionsSay) {
  fs::create_directories(dir.File("Rock & Pop/Live"));
  fs::create_directories(dir.File("Rock & Pop/.git"));
  Copy(kShortMp3, "Rock & Pop/x.mp3");
  Copy(kShortMp3, "Rock & Pop/Live/y.mp3");
  Copy(kShortMp3, "Rock & Pop/.git/z.mp3");
  std::ofstream(dir.File("Rock & Pop/readme.txt")) << "text";
  const std::string b = Copy(kShortMp3, "b.mp3");
  const std::string a = Copy(kLongA, "A.ogg");

  struct Case {
    bool inclSubDirs, tabPerFolder;
    std::vector<std::string> captions;
    std::vector<std::vector<std::string>> files;
  };
  const Case cases[] = {
      {true, false, {"Playlist01"}, {{"A.ogg", "b.mp3", "y.mp3", "x.mp3"}}},
      // The first folder's tab is the first tab, so it is the selected one the loose files go to.
      {true, true, {"Rock && Pop", "Live"}, {{"x.mp3", "A.ogg", "b.mp3"}, {"y.mp3"}}},
      {false, true, {"Playlist01"}, {{"A.ogg", "b.mp3", "x.mp3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.captions.size());
    Tmainform& w = Start();
    w.Settings().InclSubDirs = c.inclSubDirs;
    w.Settings().TabPerFolder = c.tabPerFolder;
    w.WMDropFiles({b, dir.File("Rock & Pop"), a});
    EXPECT_EQ(w.Tabs()->count(), 0);  // the folders are searched off the window thread
    WaitIdle();
    EXPECT_EQ(Captions(), c.captions);
    EXPECT_EQ(w.SelectedTab(), "tab1");  // SetFocusOnTabDir is off
    for (size_t i = 0; i < c.files.size() && i < Names().size(); ++i) EXPECT_EQ(FileNames(Names()[i]), c.files[i]);
    window.reset();
  }
}

TEST_F(MainformTest, ADroppedPlaylistEndsTheDropAndTextFilesStillMakeATab) {
  const std::string a = Copy(kShortMp3, "a.mp3");
  std::ofstream(dir.File("list.m3u")) << a << "\n";
  std::ofstream(dir.File("readme.txt")) << "text";
  Tmainform& w = Start();
  w.WMDropFiles({dir.File("readme.txt")});
  WaitIdle();
  EXPECT_EQ(Captions(), std::vector<std::string>{"Playlist01"});
  EXPECT_EQ(Frame("tab1")->RowCount(), 0);

  // A real drop event, as a file manager sends it.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)),
                QUrl::fromLocalFile(QString::fromStdString(dir.File("list.m3u")))});
  QDragEnterEvent enter(QPoint(50, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(50, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &drop);
  WaitIdle();
  ASSERT_EQ(Captions(), (std::vector<std::string>{"Playlist01", "list"}));
  EXPECT_EQ(Frame("tab1")->RowCount(), 0);
  EXPECT_EQ(FileNames("tab2"), std::vector<std::string>{"a.mp3"});
}

TEST_F(MainformTest, ShownTracksFillThePanelAndTheirCoversShow) {
  // Not in the settings folder, where the window keeps its own cover.jpg.
  fs::create_directories(dir.File("music"));
  const std::string cover = Copy(kData + "/tags/tone_id3v23_cover_id3v1.mp3", "music/cover.mp3");
  const std::string plain = Copy(kData + "/audio/sweep_a_12007.wav", "music/plain.wav");
  Tmainform& w = Start({QString::fromStdString(cover), QString::fromStdString(plain)});
  EXPECT_FALSE(w.CoverShown());
  // The cover is decoded off the window thread: the panel shows it a moment later.
  const auto coverShownSoon = [&w](bool shown) {
    QElapsedTimer clock;
    clock.start();
    while (w.CoverShown() != shown && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return w.CoverShown() == shown;
  };
  w.DisplaytimerTimer();
  EXPECT_TRUE(coverShownSoon(true));
  EXPECT_TRUE(FileExists(dir.File("cover.jpg")));
  EXPECT_EQ(w.InfoLabel("LabelFrequency")->text(), "8000 Hz");
  EXPECT_TRUE(w.StatusText(1).startsWith(" [01/02] "));
  // A track without a picture clears the panel.
  w.BtnNextClick();
  EXPECT_TRUE(coverShownSoon(false));
  EXPECT_TRUE(w.StatusText(1).startsWith(" [02/02] "));
  EXPECT_EQ(w.InfoLabel("LabelArtist")->text(), "");
  // A picture that cannot be decoded hides it.
  w.ShowCover(std::string("\x89PNG\r\n\x1a\n not a png"));
  EXPECT_TRUE(coverShownSoon(false));
}

// A file on a network mount (the test hook marks the folder as one) is read
// off the window thread: the panel shows what the record knows at once and
// the file's tags and cover when they come; a result that comes after
// another track was shown is dropped.
TEST_F(MainformTest, ATrackOnASlowMountFillsThePanelOffTheWindowThread) {
  fs::create_directories(dir.File("nfs"));
  const std::string slow = Copy(kData + "/tags/tone_id3v23_cover_id3v1.mp3", "nfs/cover.mp3");
  const std::string local = Copy(kData + "/audio/sweep_a_12007.wav", "plain.wav");
  Tvrl_multicomposer composer;
  ReadEveryTagKind(composer);
  ASSERT_TRUE(composer.LoadFile(slow));
  const QString title = QString::fromStdString(composer.Compose()->Title());
  ASSERT_FALSE(title.isEmpty());
  setenv("VORLAMP_TEST_SLOW_FOLDERS", dir.File("nfs").c_str(), 1);
  Tmainform& w = Start();
  unsetenv("VORLAMP_TEST_SLOW_FOLDERS");
  ASSERT_TRUE(w.Player().OpensSlowly(slow));
  ASSERT_FALSE(w.Player().OpensSlowly(local));
  const auto settle = [] {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  const auto titleSoon = [&w](const QString& expected) {
    QElapsedTimer clock;
    clock.start();
    while (w.InfoLabel("LabelTitle")->text() != expected && clock.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return w.InfoLabel("LabelTitle")->text() == expected;
  };
  const auto bare = [](const std::string& path) {
    TrackRef t = NewTrack();
    t->SetFileName(path);
    t->SetTitle("from the row");
    return t;
  };

  const TrackRef shown = bare(slow);
  EXPECT_EQ(w.ShowTrackInfo(shown), shown);
  EXPECT_EQ(w.InfoLabel("LabelTitle")->text(), "from the row");
  EXPECT_EQ(w.InfoLabel("LabelFrequency")->text(), "---");
  EXPECT_FALSE(w.CoverShown());
  EXPECT_TRUE(titleSoon(title));
  EXPECT_EQ(w.InfoLabel("LabelFrequency")->text(), "8000 Hz");
  for (int i = 0; i < 500 && !w.CoverShown(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(w.CoverShown());

  // A local track shown meanwhile wins over the slow one's late result.
  w.ShowTrackInfo(bare(slow));
  w.ShowTrackInfo(bare(local));
  EXPECT_EQ(w.InfoLabel("LabelFrequency")->text(), "44100 Hz");
  settle();
  EXPECT_EQ(w.InfoLabel("LabelFrequency")->text(), "44100 Hz");
}

// Each format's embedded picture, then the folder's, then none: the panel
// always shows the shown track's own cover. The fixtures' JPEG is red and
// their PNG blue, so a stale cover shows as the wrong colour.
TEST_F(MainformTest, TheCoverPanelShowsEachTracksOwnPicture) {
  const std::string formats = kData + "/formats/";
  fs::create_directories(dir.File("music/album"));
  const struct {
    std::string from, name;
    QColor colour;  // invalid: no picture
  } tracks[] = {
      {formats + "tone_114660.flac", "music/1.flac", Qt::red},
      {formats + "tone_114660.opus", "music/2.opus", Qt::blue},
      {formats + "tone_114660_vorbis.ogg", "music/3.ogg", Qt::red},
      {formats + "tone_114660_alac.m4a", "music/4.m4a", Qt::red},
      {kData + "/audio/sweep_a_12007.wav", "music/5.wav", QColor()},
      {kData + "/audio/sweep_a_12007.wav", "music/album/6.wav", Qt::blue},
  };
  Copy(formats + "cover.png", "music/album/Folder.PNG");
  QStringList arguments;
  for (const auto& t : tracks) arguments << QString::fromStdString(Copy(t.from, t.name));
  Tmainform& w = Start(arguments);
  auto* panel = w.findChild<QLabel*>(QStringLiteral("img_cover"));
  ASSERT_NE(panel, nullptr);
  const auto panelColour = [&]() -> QColor {
    QElapsedTimer clock;
    clock.start();
    QColor shown;
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      const QImage image = panel->isHidden() ? QImage() : panel->pixmap().toImage();
      shown = image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    } while (clock.elapsed() < 1500);  // lets a late or stale decode arrive too
    return shown;
  };
  w.DisplaytimerTimer();
  for (size_t i = 0; i < std::size(tracks); ++i) {
    SCOPED_TRACE(tracks[i].name);
    if (i > 0) w.BtnNextClick();
    const QColor shown = panelColour();
    ASSERT_EQ(shown.isValid(), tracks[i].colour.isValid());
    if (!shown.isValid()) continue;
    const bool red = tracks[i].colour == Qt::red;
    EXPECT_GT(red ? shown.red() : shown.blue(), 200);
    EXPECT_LT(red ? shown.blue() : shown.red(), 60);
  }
}

// --- Window layout and placement ------------------------------------------------------

// Screens as a user meets them: a laptop, the same laptop at scale factor 2
// (its logical size halves), and a laptop beside a larger monitor.
TEST(PlaceWindow, TheWindowFitsTheScreenItOpensOn) {
  const QMargins frame(4, 30, 4, 4);
  const QSize minimum(485, 400);
  const QSize preferred(980, 660);
  const QRect laptop(0, 0, 1366, 740);  // below it a 28-pixel panel
  const QRect scaled(0, 0, 683, 370);
  const QRect monitor(1366, 0, 1920, 1050);
  struct Case {
    const char* what;
    QPoint stored;
    QSize storedClient;
    bool firstStart;
    QList<QRect> screens;
    QPoint corner;
    QSize client;
  };
  const Case cases[] = {
      {"first start: centred at the preferred size", {-1, -1}, {439, 394}, true, {laptop}, {189, 23}, {980, 660}},
      {"a stored place is kept exactly", {100, 50}, {700, 500}, false, {laptop}, {100, 50}, {700, 500}},
      {"the corner of a fresh settings file comes onto the screen", {-1, -1}, {485, 400}, false, {laptop}, {0, 0}, {485, 400}},
      {"a title bar above the screen comes down", {300, -40}, {700, 500}, false, {laptop}, {300, 0}, {700, 500}},
      {"a place beyond the right edge comes back", {1200, 100}, {700, 500}, false, {laptop}, {658, 100}, {700, 500}},
      {"a size stored at scale 1 shrinks to the scaled screen", {100, 50}, {1200, 700}, false, {scaled}, {0, 0}, {675, 336}},
      {"the first start on the scaled screen fits it", {-1, -1}, {439, 394}, true, {scaled}, {0, 0}, {675, 336}},
      {"the second monitor keeps a window stored on it", {1500, 200}, {1200, 800}, false, {laptop, monitor}, {1500, 200}, {1200, 800}},
      {"a monitor that is gone: the window comes to the laptop", {3500, 200}, {1200, 600}, false, {laptop}, {158, 106}, {1200, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QSize min = MinimumClientFor(minimum, frame, c.screens.front());
    const TWindowPlacement place = PlaceWindow(c.stored, c.storedClient, c.firstStart, preferred, min, frame, c.screens);
    EXPECT_EQ(place.FrameTopLeft, c.corner);
    EXPECT_EQ(place.ClientSize, c.client);
    const QRect outer(place.FrameTopLeft, place.ClientSize.grownBy(frame));
    bool onAScreen = false;
    for (const QRect& screen : c.screens) onAScreen = onAScreen || screen.contains(outer);
    EXPECT_TRUE(onAScreen);
  }
}

TEST_F(MainformTest, TheListTakesTheHeightAndThePanelsDockBesideIt) {
  Tmainform& w = Start();
  auto* infos = w.findChild<QDockWidget*>("tbxFileInfos");
  auto* cover = w.findChild<QDockWidget*>("tbxCover");
  ASSERT_TRUE(infos && cover);
  EXPECT_EQ(w.dockWidgetArea(infos), Qt::RightDockWidgetArea);
  EXPECT_EQ(w.dockWidgetArea(cover), Qt::RightDockWidgetArea);
  for (QDockWidget* dock : {infos, cover})
    EXPECT_TRUE(dock->features().testFlags(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable));
  w.NewTab("Playlist", true);
  QCoreApplication::processEvents();
  // The list has most of the client height; nothing overlaps.
  QWidget* list = Frame("tab1")->listbox1();
  const QRect listRect(list->mapTo(&w, QPoint(0, 0)), list->size());
  EXPECT_GT(listRect.height(), w.height() / 2);
  const QRect status = w.statusBar()->geometry();
  const QRect seek(w.SeekBar()->mapTo(&w, QPoint(0, 0)), w.SeekBar()->size());
  for (QDockWidget* dock : {infos, cover}) {
    EXPECT_FALSE(dock->geometry().intersects(status));
    EXPECT_FALSE(dock->geometry().intersects(listRect));
  }
  EXPECT_FALSE(seek.intersects(listRect));
  EXPECT_FALSE(seek.intersects(status));
  EXPECT_FALSE(infos->geometry().intersects(cover->geometry()));
  // The information labels are readable: each shows its whole caption.
  for (const char* name : {"CapArtist", "CapFrequency"}) {
    QLabel* caption = w.InfoLabel(name);
    ASSERT_TRUE(caption);
    EXPECT_GE(caption->width(), caption->sizeHint().width()) << name;
  }
}

// The View items carry check marks that follow the panels however they are
// hidden: by the item, by the panel's own close button, across a restart.
TEST_F(MainformTest, ViewItemsAreCheckedWhileTheirPanelShows) {
  Tmainform& w = Start();
  struct Case {
    QAction* item;
    QWidget* panel;
  };
  const Case cases[] = {{w.actShowCover, w.findChild<QDockWidget*>("tbxCover")},
                        {w.actShowFileinfos, w.findChild<QDockWidget*>("tbxFileInfos")},
                        {w.actShowTabEditor, w.findChild<QToolBar*>("tbxTabEditor")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item->text().toStdString());
    ASSERT_TRUE(c.panel);
    EXPECT_TRUE(c.item->isCheckable());
    EXPECT_TRUE(c.item->isChecked());
    c.item->trigger();
    EXPECT_TRUE(c.panel->isHidden());
    EXPECT_FALSE(c.item->isChecked());
    c.item->trigger();
    EXPECT_FALSE(c.panel->isHidden());
    EXPECT_TRUE(c.item->isChecked());
  }
  // The cover panel's own close button.
  auto* cover = w.findChild<QDockWidget*>("tbxCover");
  cover->close();
  EXPECT_FALSE(w.actShowCover->isChecked());
  w.close();
  window.reset();
  Tmainform& again = Start();
  EXPECT_TRUE(again.findChild<QDockWidget*>("tbxCover")->isHidden());
  EXPECT_FALSE(again.actShowCover->isChecked());
  EXPECT_TRUE(again.actShowFileinfos->isChecked());
}

// Closing tabs in every way a user can: the rename field names the tab the
// tick renames, and the tick renames that tab.
TEST_F(MainformTest, TheRenameFieldAlwaysNamesTheSelectedTab) {
  struct Case {
    const char* what;
    std::function<void(Tmainform&)> close;
  };
  const Case cases[] = {
      {"the selected tab with the toolbar", [](Tmainform& w) { w.CloseSelectedTab(); }},
      {"another tab with the middle button", [](Tmainform& w) { w.CloseTabAt(0); }},
      {"the selected tab with the middle button", [](Tmainform& w) { w.CloseTabAt(w.Tabs()->currentIndex()); }},
      {"a click on another tab", [](Tmainform& w) { w.Tabs()->setCurrentIndex(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tmainform& w = Start();
    w.NewTab("Rock", true);
    w.NewTab("Jazz", true);
    w.NewTab("Folk", true);
    w.RenameField()->setText("Blues");
    QTest::keyClick(w.RenameField(), Qt::Key_Return);
    ASSERT_EQ(w.Tabs()->tabText(2), "Blues");
    c.close(w);
    const int current = w.Tabs()->currentIndex();
    ASSERT_GE(current, 0);
    EXPECT_EQ(w.RenameField()->text(), w.Tabs()->tabText(current));
    const std::vector<std::string> before = Captions();
    w.actRenameTab->trigger();  // the tick with the field as shown renames nothing
    EXPECT_EQ(Captions(), before);
    w.RenameField()->setText("New");
    w.actRenameTab->trigger();
    EXPECT_EQ(w.Tabs()->tabText(current), "New");
    window.reset();
  }
}

// --- Seek bar ---------------------------------------------------------------------------

TEST_F(TransportTest, AClickOnTheSeekBarJumpsThereAndTheTimesStandBesideIt) {
  Tmainform& w = Playing();
  w.resize(900, 600);
  QCoreApplication::processEvents();
  Render(0.5);
  w.DisplaytimerTimer();
  QSlider* bar = w.SeekBar();
  ASSERT_EQ(bar->maximum(), 3);
  auto* elapsed = w.findChild<QLabel*>("LabelElapsed");
  auto* remaining = w.findChild<QLabel*>("LabelRemaining");
  ASSERT_TRUE(elapsed && remaining);
  EXPECT_EQ(elapsed->text(), "00:00:00");
  EXPECT_EQ(remaining->text(), "-00:00:03");
  // Beside the bar, on its left and right.
  EXPECT_LE(elapsed->geometry().right(), bar->geometry().left());
  EXPECT_GE(remaining->geometry().left(), bar->geometry().right());

  // A click at two thirds of the groove seeks to 2 s at once, not by a page.
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = Qt::Horizontal;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  const QRect handle = bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar);
  const int span = bar->width() - handle.width();
  const QPoint twoThirds(handle.width() / 2 + span * 2 / 3, bar->height() / 2);
  QTest::mouseClick(bar, Qt::LeftButton, {}, twoThirds);
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->value(), 2);
  EXPECT_GE(w.Engine().GetPosition(), 1900);
  EXPECT_LT(w.Engine().GetPosition(), 2500);
  w.DisplaytimerTimer();
  EXPECT_EQ(elapsed->text(), "00:00:02");
  EXPECT_EQ(remaining->text(), "-00:00:01");

  // Stopped: the start and the shown track's length.
  w.DoStop();
  w.DisplaytimerTimer();
  EXPECT_EQ(elapsed->text(), "00:00:00");
  EXPECT_EQ(remaining->text(), "00:00:04");
}

// --- Small things a user meets -------------------------------------------------------------

TEST_F(TransportTest, APausedTrackShowsThePausedMark) {
  Tmainform& w = Playing();
  Tfrm_PlaylistForm* frame = Frame("tab1");
  TPlaylistDelegate delegate{TPlaylistLook{}};
  const auto markOf = [&] {
    delegate.SetPaused(frame->PausedMark());
    return delegate.Image(frame->Rows().Row(0).ImageIndex).pixmap(16).toImage();
  };
  const QImage playing = markOf();
  ASSERT_FALSE(playing.isNull());
  w.DoPause();
  const QImage paused = markOf();
  ASSERT_FALSE(paused.isNull());
  EXPECT_NE(paused, playing);
  w.DoPause();
  EXPECT_EQ(markOf(), playing);
  w.DoStop();
  EXPECT_EQ(frame->Rows().Row(0).ImageIndex, 0);
  EXPECT_FALSE(frame->PausedMark());
}

TEST_F(MainformTest, AfterDeleteTheNextRowIsSelected) {
  struct Case {
    const char* what;
    std::vector<int32_t> selected;
    std::vector<std::string> left;
    int32_t selectedAfter;
  };
  const Case cases[] = {
      {"a middle row", {1}, {"0", "2", "3"}, 1},
      {"the last row", {3}, {"0", "1", "2"}, 2},
      {"two rows apart", {0, 2}, {"1", "3"}, 0},
      {"every row", {0, 1, 2, 3}, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tmainform& w = Start();
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) paths.push_back(Copy(kShortMp3, std::to_string(i) + ".mp3"));
    w.AddPaths(paths, "");
    WaitIdle();
    Tvrl_playlist_rows& rows = Frame("tab1")->Rows();
    rows.UserSelectOnly(c.selected.front());
    for (int32_t row : c.selected) rows.UserSetSelected(row, true);
    w.actRemoveSelected->trigger();  // Delete
    std::vector<std::string> left;
    for (const std::string& name : FileNames("tab1")) left.push_back(StripFileExt(name));
    EXPECT_EQ(left, c.left);
    const std::vector<int32_t> expected =
        c.selectedAfter < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.selectedAfter};
    EXPECT_EQ(Frame("tab1")->SelectedRows(), expected);
    window.reset();
  }
}

TEST_F(TransportTest, RepeatOneRepeatsAtTheEndButNextMovesOn) {
  Tmainform& w = Playing();
  w.SetPlayMode(pmRepeatOne);
  Render(3.7);  // the end: the same track again
  EXPECT_EQ(Frame("tab1")->GetCurrentIndex(), 0);
  EXPECT_EQ(w.Player().PlayingTrack()->FileName(), a);
  w.BtnNextClick();
  EXPECT_EQ(Frame("tab1")->GetCurrentIndex(), 1);
  EXPECT_EQ(w.Engine().CurrentFile(), b);
  EXPECT_EQ(w.Engine().NextFile(), b);  // which repeats at its end
  w.BtnNextClick();  // after the last, the first
  EXPECT_EQ(w.Engine().CurrentFile(), a);
}

TEST_F(MainformTest, DialogsAreTitledAndOpenInTheMusicFolder) {
  fs::create_directories(dir.File("home/Tunes"));
  fs::create_directories(dir.File("config"));
  std::ofstream(dir.File("config/user-dirs.dirs")) << "XDG_MUSIC_DIR=\"" << dir.File("home/Tunes") << "\"\n";
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.File("config")));
  const std::string music = DefaultMusicFolder();
  if (oldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME"); else qputenv("XDG_CONFIG_HOME", oldConfig);
  EXPECT_EQ(music, dir.File("home/Tunes"));

  Tmainform& w = Start();
  Tdlg_settingsForm settings(w.Settings(), dir.File("dec_config.txt"), &w);
  EXPECT_EQ(settings.windowTitle(), "Settings");

  // The file copy tool starts at the music folder, not at the root, and
  // says what it did.
  const std::string a = Copy(kShortMp3, "a.mp3");
  fs::create_directories(dir.File("player"));
  Tfrm_filecopy tool(&w);
  const std::string start = FolderOfTree(tool.shell_dir);
  EXPECT_NE(start, "/");
  EXPECT_FALSE(start.empty());
  tool.SetPlaylistFiles({a, "http://radio.example/stream"});
  ASSERT_TRUE(tool.SelectFolder(dir.File("player")));
  EXPECT_EQ(tool.CopyFiles(), 1);
  EXPECT_TRUE(fs::exists(dir.File("player/a.mp3")));
  EXPECT_TRUE(tool.lblResult->text().contains("1 of 2")) << tool.lblResult->text().toStdString();
  EXPECT_TRUE(tool.lblResult->text().contains(QString::fromStdString(dir.File("player")))) << tool.lblResult->text().toStdString();
}

// The wait box names what is read and counts it, over the list.
TEST_F(MainformTest, TheWaitBoxSaysWhatIsAddedAndHowFar) {
  Tmainform& w = Start();
  w.NewTab("Rock", true);
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) paths.push_back(Copy(kShortMp3, "song" + std::to_string(i) + ".mp3"));
  auto* label = w.WaitPanel()->findChild<QLabel*>("LabelWait");
  auto* gauge = w.WaitPanel()->findChild<QProgressBar*>("GaugeWait");
  ASSERT_TRUE(label && gauge);
  w.AddPaths(paths, "tab1");
  // The reading has begun: the box is up before the window goes on.
  ASSERT_TRUE(w.WaitPanel()->isVisible());
  EXPECT_TRUE(label->text().startsWith("Adding to Rock: song")) << label->text().toStdString();
  EXPECT_TRUE(gauge->text().endsWith(" of 40")) << gauge->text().toStdString();
  const QRect box(w.WaitPanel()->mapTo(&w, QPoint(0, 0)), w.WaitPanel()->size());
  const QRect seek(w.SeekBar()->mapTo(&w, QPoint(0, 0)), w.SeekBar()->size());
  EXPECT_FALSE(box.intersects(seek));
  WaitIdle();
  EXPECT_FALSE(w.WaitPanel()->isVisible());
  EXPECT_EQ(Frame("tab1")->RowCount(), 40);
}

// --- Tray ------------------------------------------------------------------------------------

TEST_F(MainformTest, TheTrayMenuShowsTheWindowAndListsAScreenfulOfTracks) {
  const std::string a = Copy(kShortMp3, "a.mp3");
  Tmainform& w = Start();
  w.AddPaths(std::vector<std::string>(300, a), "");
  w.NewTab("Short", false);
  w.AddPaths({a, a}, "tab2");
  WaitIdle();
  w.BuildTrayPlaylistsMenu();
  w.BuildTrayTrackMenus();
  QMenu* playlists = w.TrayMenu()->findChild<QMenu*>("Playlists1");
  ASSERT_TRUE(playlists);
  QMenu* big = playlists->actions()[0]->menu();
  QMenu* small = playlists->actions()[1]->menu();
  const int screenRows = w.screen()->availableGeometry().height() / big->fontMetrics().height();
  EXPECT_LT(big->actions().size(), screenRows);
  EXPECT_GE(big->actions().size(), 5);
  EXPECT_EQ(big->actions().back()->text(), "More...");
  EXPECT_EQ(small->actions().size(), 2);  // short lists are listed whole

  // "More..." shows the window with that tab; "Show window" brings back a
  // window hidden in the tray, or minimised where there is no tray.
  w.Tabs()->setCurrentIndex(1);
  w.JvCaptionButton1Click();
  EXPECT_TRUE(w.HiddenInTray() || w.isMinimized());
  big->actions().back()->trigger();
  EXPECT_EQ(w.SelectedTab(), "tab1");
  EXPECT_FALSE(w.HiddenInTray());
  EXPECT_FALSE(w.isMinimized());
  w.JvCaptionButton1Click();
  w.actShowWindow->trigger();
  EXPECT_FALSE(w.HiddenInTray());
  EXPECT_FALSE(w.isMinimized());
  EXPECT_TRUE(w.isVisible());
}

// --- Opening several files and folders ---------------------------------------------------------

TEST_F(TransportTest, SeveralHandedOverFilesPlayInTheirOrderAndOneFileItself) {
  Tmainform& w = Playing();
  const std::string c = Copy(kLongA, "c.ogg");
  const std::string d = Copy(kLongB, "d.ogg");
  w.ApplicationEvents1Message(QuoteCommandLine({"/usr/bin/vorlamp", c, d}));
  WaitIdle();
  EXPECT_EQ(FileNames("tab1"), (std::vector<std::string>{"a.ogg", "b.ogg", "c.ogg", "d.ogg"}));
  EXPECT_EQ(w.Engine().CurrentFile(), c);
  Render(3.7);
  EXPECT_EQ(w.Player().PlayingTrack()->FileName(), d);
  // One file: its row, which is the last, plays.
  w.tmr_paramTimer();
  w.ApplicationEvents1Message(QuoteCommandLine({"/usr/bin/vorlamp", a}));
  WaitIdle();
  EXPECT_EQ(Frame("tab1")->GetCurrentIndex(), 4);
  EXPECT_EQ(w.Engine().CurrentFile(), a);
}

// Folders named on the command line or handed over are searched as dropped
// ones are, in natural order, folder by folder.
TEST_F(MainformTest, FoldersOnTheCommandLineAndInAHandOverAddTheirFilesInNaturalOrder) {
  const std::vector<std::string> names = {"Album/CD10/Track 1.mp3", "Album/CD9/Track 10.mp3",
                                          "Album/CD9/track 2.mp3", "Album/CD9/Track 1.mp3"};
  for (const std::string& name : names) {
    fs::create_directories(fs::path(dir.File(name)).parent_path());
    Copy(kShortMp3, name);
  }
  const std::vector<std::string> expected = {"CD9/Track 1.mp3", "CD9/track 2.mp3", "CD9/Track 10.mp3",
                                             "CD10/Track 1.mp3"};
  const auto shown = [&] {
    std::vector<std::string> out;
    for (const TrackRef& t : Frame(window->SelectedTab())->GetTracks())
      out.push_back(t->FileName().substr(dir.File("Album/").size()));
    return out;
  };
  {
    Tmainform& w = Start({QString::fromStdString(dir.File("Album"))});
    EXPECT_TRUE(w.SkipRestore());
    EXPECT_EQ(shown(), expected);
    w.DisplaytimerTimer();
    EXPECT_EQ(w.Engine().CurrentFile(), dir.File("Album/CD9/Track 1.mp3"));
    window.reset();
  }
  {
    // Files named one by one come in the same order.
    Start({QString::fromStdString(dir.File("Album/CD9/Track 10.mp3")),
           QString::fromStdString(dir.File("Album/CD9/track 2.mp3"))});
    EXPECT_EQ(shown(), (std::vector<std::string>{"CD9/track 2.mp3", "CD9/Track 10.mp3"}));
    window.reset();
  }
  Tmainform& w = Start();
  w.ApplicationEvents1Message(QuoteCommandLine({"/usr/bin/vorlamp", dir.File("Album")}));
  WaitIdle();
  WaitIdle();
  EXPECT_EQ(shown(), expected);
  EXPECT_EQ(w.Player().PlayState(), psPlaying);
  EXPECT_EQ(w.Engine().CurrentFile(), dir.File("Album/CD9/Track 1.mp3"));
}

TEST(LessNatural, NumbersCompareByValueAndLettersWithoutCase) {
  const std::pair<const char*, const char*> ordered[] = {
      {"Track 2.mp3", "Track 10.mp3"}, {"track 2", "Track 3"}, {"CD9/z", "CD10/a"},
      {"a", "a1"},                     {"07 x", "8 x"},       {"x 007", "x 7"},
      {"Disc 1/Track 99", "Disc 2/Track 1"}, {"", "a"},       {"9", "a"},
  };
  for (const auto& [lo, hi] : ordered) {
    EXPECT_TRUE(LessNatural(lo, hi)) << lo << " < " << hi;
    EXPECT_FALSE(LessNatural(hi, lo)) << hi << " !< " << lo;
  }
  EXPECT_FALSE(LessNatural("same 1", "same 1"));
  // A number past any integer type is still compared by its digits.
  EXPECT_TRUE(LessNatural("t 99999999999999999999998", "t 99999999999999999999999"));
}

TEST_F(MainformTest, ListedFoldersComeInNaturalOrder) {
  for (const char* name : {"b/Track 10.ogg", "b/Track 9.ogg", "b/track 1.ogg", "b/x/f.ogg", "b/W/f.ogg", "b/10/f.ogg", "b/9/f.ogg"}) {
    fs::create_directories(fs::path(dir.File(name)).parent_path());
    std::ofstream(dir.File(name)) << "x";
  }
  const TFolderListing listing = ListFolder(dir.File("b"));
  EXPECT_EQ(listing.Files, (std::vector<std::string>{"track 1.ogg", "Track 9.ogg", "Track 10.ogg"}));
  EXPECT_EQ(listing.Subfolders, (std::vector<std::string>{"9", "10", "W", "x"}));
  // The add-directory search goes folder by folder in that order.
  std::vector<std::string> found;
  SearchFiles(dir.File("b"), "*.ogg", true, {}, found);
  std::vector<std::string> relative;
  for (const std::string& f : found) relative.push_back(f.substr(dir.File("b/").size()));
  EXPECT_EQ(relative, (std::vector<std::string>{"track 1.ogg", "Track 9.ogg", "Track 10.ogg", "9/f.ogg", "10/f.ogg",
                                                "W/f.ogg", "x/f.ogg"}));
}

}  // namespace
}  // namespace vrl
