#pragma once
// Tmainform: the player's main window. It lives as long as the program and
// owns the player (engine and play state, TPlayer), the metadata composer,
// the add-on list and the settings; every tab page of tab_Playlist holds one
// playlist frame, found by its object name "Tfrm_PlaylistForm" + page name.
// The transport handlers forward to the player and the window shows what the
// player announces.
//
// Everything here runs on the window thread. Files are read for new rows on
// the track loader's worker thread and handed back in order, one AddTracks
// per addition; a drop is planned on that worker too.
//
// The code lives in one source file per concern: mainform.cpp (start-up and
// close), mainform_layout.cpp (controls, menus, toolbars), mainform_transport.cpp,
// mainform_tabs.cpp, mainform_content.cpp (adding and re-reading rows, playlist
// commands), mainform_drop.cpp (dropped paths, add dialogs, file copy, cover)
// mainform_panels.cpp (track information), mainform_edit.cpp (sorting, filter,
// undo, row menu) and mainform_resume.cpp (autosave and resume).

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/vrl_player.h"
#include "playlist/class_track.h"
#include "playlist/vrl_edit_history.h"
#include "playlist/vrl_playlist_sort.h"
#include "playlist_files/vrl_tabset_saver.h"

class QAction;
class QActionGroup;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSlider;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QUrl;
class QVBoxLayout;
class QWidget;

namespace vrl {

class Tbassfader;
class Tfrm_PlaylistForm;
class Tvrl_multicomposer;
class TPluginManager;
class TTrackLoader;
class TTabsetRestore;
class TTabBar;
class TClickableLabel;
class THandOverServer;
class TMprisService;
class TCoverLoader;
class TTrackInfoReader;
class Tvrl_playlist_rows;
class Tvrl_tabset_autosave;
class TPlaylistSearchField;
struct TDropStep;
struct TTabsetSnapshot;

// What the window is started with. The entry fills it from the process; tests
// point the folders at temporary ones and may choose another audio device.
struct TStartup {
  std::string ProgramPath;   // the program file; its folder holds "decoder"
  std::string ConfigFolder;  // where the settings file, tabset.xml and toolbar.ini live
  QStringList Arguments;     // the command line without the program path
  int AudioDevice = 1;       // 1 the system's default output, 0 no sound
  // The first instance listens for second starts handing over their files.
  bool ListenForHandOver = false;
  // The remote control on the session bus; only the real player offers it,
  // so that tests and benchmarks never touch a developer's bus.
  bool RegisterOnBus = false;
  // How long after a change of tabs or rows the tabset is written.
  int AutosaveDelayMs = 3000;
};

class Tmainform : public QMainWindow, private TPlaylistHost {
  Q_OBJECT

 public:
  // FormCreate: creates the owned objects, loads the settings and builds the
  // controls. FormShow runs when the window is first shown.
  explicit Tmainform(TStartup startup, QWidget* parent = nullptr);
  ~Tmainform() override;

  // Shows the text of an error that reached the window (a tabset that could
  // not be read at start); the application's error box unless replaced
  // (tests record it).
  std::function<void(const std::string& text)> ShowError;
  // ShowError once the current event is done.
  void ShowErrorLater(const std::string& text);

  // --- Start-up and close -----------------------------------------------------
  void FormShow();
  void FormCloseQuery();
  void ProcessCommandLine();

  // --- Rows ---------------------------------------------------------------------
  // Appends one row per path to the tab's frame (a first tab "Playlist" is
  // created when there is none). Files are read on the loader's thread; an
  // addition that arrives while another one reads waits for it. done runs on
  // the window thread after the rows were appended (also when the tab was
  // closed meanwhile and nothing was appended).
  void AddPaths(const std::vector<std::string>& paths, const std::string& tabName,
                std::function<void()> done = {});
  void OpenPlaylistFile(const std::string& path);
  void ReloadTags(const std::string& tabName);
  // True while an addition or re-read is reading files or waiting to.
  bool AdditionPending() const;
  // Runs done on the window thread once every addition queued so far is done.
  void AfterAdditions(std::function<void()> done);

  // --- Tabs ---------------------------------------------------------------------
  std::string NewTab(const std::string& name, bool focus);
  void CloseSelectedTab();
  void CloseAllTabs();
  // Middle-button close of the tab at index (the tab strip calls it).
  void CloseTabAt(int index);
  void TabChanged();
  void PlaySelectedTab();
  void PlayTrackOfSelectedTab(int32_t row);
  void LoadTabset(const std::string& path);
  void SaveTabset(const std::string& path);
  void BuildTabListMenu();
  void BuildTrayPlaylistsMenu();
  void BuildTrayTrackMenus();
  void RenameActiveTab();
  // The frame of a tab page name, or null.
  Tfrm_PlaylistForm* FrameOf(const std::string& tabName) const;

  // --- Transport (each forwards to the player) -----------------------------------
  TPlayer& Player() { return *player_; }
  void ShowTrack(const TrackRef& track);
  void DoPlay();
  void DoStop();
  void DoPause();
  void BtnPreviousClick();
  void BtnNextClick();
  void SetPlayMode(int32_t mode);  // the four mode handlers
  void ApplyPlayMode(int32_t mode);
  void ShowTimes(const std::string& length, const std::string& position);
  void FocusPlaylist();
  void DisplaytimerTimer();
  // Shows the track in the information panel; returns the record shown,
  // which replaces track everywhere when tags had to be read for it.
  TrackRef ShowTrackInfo(const TrackRef& track);

  // --- Playlist commands --------------------------------------------------------
  void RemoveRows(bool all);
  void SavePlaylist(const std::string& path);
  // Files and folders dropped from a file manager, in the order given.
  void WMDropFiles(const std::vector<std::string>& paths);
  void AddFileClick();
  void BtnAddDirClick();
  void PlaylistDirectory1Click();
  // Shows the picture (JPEG or BMP bytes), or hides the cover without one or
  // when it cannot be decoded. The bytes are also kept as "cover.jpg".
  void ShowCover(const std::optional<std::string>& picture);
  std::string CoverPath() const;
  bool CoverShown() const;
  // The shown cover's file, or empty while none is shown.
  std::string CoverFile() const;

  // --- Playlist tools (mainform_edit.cpp) -----------------------------------------
  // Each works on the selected tab; Undo takes back that tab's last row edit,
  // or a tab closed after it.
  void SortSelectedTab(TSortKey key);
  void UndoEdit();
  void RedoEdit();
  void RemoveDuplicates();   // reports the count in the status bar
  void RemoveDeadEntries();  // likewise
  void FocusSearch();        // Ctrl+F
  TPlaylistSearchField* SearchFieldOf(const std::string& tabName) const;
  // The row menu for row of frame (-1: none under the pointer), filled anew.
  QMenu* RowMenu(Tfrm_PlaylistForm& frame, int32_t row);
  // Opens a folder in the desktop's file manager; QDesktopServices::openUrl
  // unless replaced (tests record the address).
  std::function<bool(const QUrl&)> OpenUrl;

  // --- Autosave and resume (mainform_resume.cpp) --------------------------------
  // The tabs as they are now, for a write off the window thread: captions
  // and track references (records are never changed once in a row).
  std::shared_ptr<const TTabsetSnapshot> TabsetSnapshot() const;
  // Where the user is: playing tab, its current row and the position.
  TResumePoint CurrentResumePoint();
  // Writes what the autosave still holds, now (tests; the close does it too).
  void FlushAutosave();
  uint64_t AutosaveWrites() const;

  // --- Tray and layout -------------------------------------------------------------
  // "Minimize to tray": the window hides and the main tray icon shows.
  void JvCaptionButton1Click();
  // A click on the main tray icon, or a hand-over, brings the window back.
  void RestoreFromTray();
  bool HiddenInTray() const { return hiddenInTray_; }
  // "Settings...": the dialog, then its transparency (and transition) applied.
  void Properties1Click();

  // --- Hand-over from a second start --------------------------------------------
  // A second start's command line (its "complete command line" text): opens
  // the first playlist it names, or adds its files to the selected tab; the
  // same text again within two seconds is ignored.
  void ApplicationEvents1Message(const std::string& text);
  void tmr_paramTimer();

  // --- State, read by tests ---------------------------------------------------------
  const std::string& SelectedTab() const { return selectedTab_; }
  int32_t TabCounter() const { return tabCounter_; }
  bool SkipRestore() const { return skipRestore_; }
  bool Seeking() const { return seeking_; }
  Tsettings& Settings() { return settings_; }
  Tbassfader& Engine();
  QTabWidget* Tabs() const { return tab_Playlist; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // TPlaylistHost: what the player asks of the tabs.
  Tvrl_playlist_rows* RowsOf(const std::string& tab) const override;
  std::string SelectedTabName() const override { return selectedTab_; }
  int TabCount() const override;
  void DropPaths(const std::vector<std::string>& paths) override { WMDropFiles(paths); }
  void ReportLater(const std::string& text) override { ShowErrorLater(text); }

  // The player's announcements, shown.
  void ConnectPlayer();
  // Information panel and times of a track the player shows.
  void DisplayTrack(const TrackRef& track);
  void PlayerStateChanged(int32_t state);
  void ShowVolume(int volume);
  void ShowMute(bool muted);
  // Frame events.
  bool OnPlayRequest(Tfrm_PlaylistForm& frame, const TrackRef& track, int32_t row);
  bool OnSelectRequest(Tfrm_PlaylistForm& frame, const TrackRef& track, int32_t row);
  std::string ActiveTabName() const;
  // Activates a page as the window itself does (no TabChanged).
  void ActivatePage(int index);

  // Controls.
  void BuildControls();
  void BuildActions();
  void BuildMenus();
  void BuildToolbars();
  void BuildCentre();
  void BuildPanels();
  void BuildTray();
  void StartHandOverListener();
  std::string ToolbarLayoutPath() const;
  std::string SettingsPath() const;
  void ApplyMinimumSize();
  void PlaceAtStart(bool firstStart);
  void trackbar1Change(int value);
  void trackbar1Changed();
  void barVolumeChange(int value);
  void img_soundClick();
  void CheckModeItems(int32_t mode);
  // The times beside the seek bar, in seconds.
  void ShowSeekTimes(int elapsed, int length);
  void ShowWait(int total);
  void HideWait();
  void UpdateWaitGauge();
  void RestoreTabsetAtStart();
  // One tab per tab of reader; their rows now, or, deferred, after the
  // first paint or when a frame is asked for.
  void AddTabsetTabs(const Tvrl_tabset_saver& reader, bool deferRows);
  std::string TabsetPath() const;
  void FitCover();
  void ApplyDropPlan(const std::vector<TDropStep>& plan);
  void OpenPlaylistDialog();
  void SavePlaylistDialog();
  void LoadTabsetDialog();
  void SaveTabsetDialog();
  // Playlist tools and autosave.
  void BuildEditActions();
  void AddEditMenu(QMenu* playlist);
  void AttachPlaylistTools(QVBoxLayout& column, Tfrm_PlaylistForm& frame);
  void NoteWalkRows(Tfrm_PlaylistForm& frame);
  void PlayFirstShown(Tfrm_PlaylistForm& frame);
  bool ClosedTabIsNewest() const;
  void RememberClosedTab(int index);
  void ReopenClosedTab();
  void UpdateUndoActions();
  // After any change of tabs, rows or what plays: undo entries and autosave.
  void EditsChanged();
  void StartAutosave();
  void HandAutosaveOver();
  void SaveTabsetAtClose();
  void ApplyResume(int firstTab, const TResumePoint& point);
  // Replaces old by fresh in every row, kept edit and closed tab, and in the player.
  void RenewTrack(const TrackRef& old, const TrackRef& fresh);
  // The track information's parts: the record with what its file gave, the labels.
  TrackRef TakeFileFields(const TrackRef& track, const TrackRef& read);
  void ShowTrackFields(const TrackRef& track);

  // Owned objects, in the order FormCreate creates them; the player holds the
  // engine and the playlist-file manager.
  std::unique_ptr<TPlayer> player_;
  std::unique_ptr<Tvrl_multicomposer> composer_;
  std::unique_ptr<TSettingsFile> settingsFile_;
  std::unique_ptr<TPluginManager> addOnList_;
  std::unique_ptr<TTrackLoader> loader_;
  std::unique_ptr<TTabsetRestore> restore_;  // reads the tabset early, fills restored tabs late
  std::unique_ptr<TMprisService> mpris_;  // the remote control, when a session bus exists

  TStartup startup_;
  TCoverLoader* coverLoader_ = nullptr;  // decodes covers off the window thread; a child
  TTrackInfoReader* infoReader_ = nullptr;  // reads files on slow mounts off the window thread; a child
  Tsettings settings_;
  std::string programFolder_;
  std::string configFolder_;
  std::string selectedTab_;
  int32_t tabCounter_ = 0;
  bool skipRestore_ = false;
  bool seeking_ = false;
  bool hiddenInTray_ = false;
  std::string lengthText_ = "00:00:00";
  std::string elapsedText_;
  std::string lastHandOver_;
  QString trayHint_;
  bool shown_ = false;
  bool closed_ = false;
  // Set while the window itself adds, closes or activates pages, so that only
  // the user's changes of the active tab run TabChanged.
  bool tabsChanging_ = false;
  Tvrl_closed_tabs closedTabs_;
  std::unique_ptr<Tvrl_tabset_autosave> autosave_;
  QTimer* autosaveTimer_ = nullptr;  // the delay after the first change not yet saved
  TResumePoint loadedResume_;  // of the tabset LoadTabset read last
  TResumePoint closeResume_;   // taken before the close stops playback
  QMenu* sortMenu_ = nullptr;
  bool undoUpdateQueued_ = false;
  QMenu* rowMenu_ = nullptr;
  // Holds tabsChanging_ set for its own lifetime.
  class TTabsChanging {
   public:
    explicit TTabsChanging(Tmainform& window) : flag_(window.tabsChanging_) { flag_ = true; }
    ~TTabsChanging() { flag_ = false; }
    TTabsChanging(const TTabsChanging&) = delete;
    TTabsChanging& operator=(const TTabsChanging&) = delete;

   private:
    bool& flag_;
  };

  // Controls, named as the form names them.
  QTabWidget* tab_Playlist = nullptr;
  TTabBar* tabBar_ = nullptr;
  QSlider* trackbar1 = nullptr;
  QSlider* barVolume = nullptr;
  TClickableLabel* img_sound = nullptr;
  TClickableLabel* img_soundOff = nullptr;
  QLabel* statusPanel0_ = nullptr;
  QLabel* statusPanel1_ = nullptr;
  QTimer* Displaytimer = nullptr;
  QTimer* waitTimer_ = nullptr;
  QWidget* PanelWait = nullptr;
  QLabel* LabelWait = nullptr;
  QProgressBar* GaugeWait = nullptr;
  QToolBar* TBXToolbar1 = nullptr;
  QToolBar* TBXToolbar2 = nullptr;
  QToolBar* tbxTabEditor = nullptr;
  QLineEdit* EdtRenameTab = nullptr;
  QDockWidget* tbxFileInfos = nullptr;
  QDockWidget* tbxCover = nullptr;
  QLabel* LabelArtist = nullptr;
  QLabel* LabelTitle = nullptr;
  QLabel* LabelAlbum = nullptr;
  QLabel* LabelBitrate = nullptr;
  QLabel* LabelFrequency = nullptr;
  QLabel* LabelElapsed = nullptr;
  QLabel* LabelRemaining = nullptr;
  std::vector<std::string> waitPaths_;  // the paths of the addition being read
  QString waitTab_;                     // the caption of the tab they go to
  QLabel* img_cover = nullptr;
  QMenu* tabListMenu_ = nullptr;
  QMenu* popTray = nullptr;
  QSystemTrayIcon* TrayIcon = nullptr;
  QTimer* tmr_param = nullptr;
  THandOverServer* handOver_ = nullptr;
  QMenu* Playlists1 = nullptr;

 public:
  // Commands, one action each; toolbar, menu and tray share them.
  QAction* actPlay = nullptr;
  QAction* actPause = nullptr;
  QAction* actStop = nullptr;
  QAction* actPrevious = nullptr;
  QAction* actNext = nullptr;
  QAction* actNextRand = nullptr;
  QAction* actMode[4] = {};
  QAction* actTrayMode[4] = {};
  QAction* actNewTab = nullptr;
  QAction* actCloseTab = nullptr;
  QAction* actCloseAllTabs = nullptr;
  QAction* actLoadTabset = nullptr;
  QAction* actSaveTabset = nullptr;
  QAction* actPlaySelectedTab = nullptr;
  QAction* actTabList = nullptr;
  QAction* actRenameTab = nullptr;
  QAction* actAddFiles = nullptr;
  QAction* actAddDir = nullptr;
  QAction* actAddStream = nullptr;
  QAction* actLoadPlaylist = nullptr;
  QAction* actSavePlaylist = nullptr;
  QAction* actReload = nullptr;
  QAction* actRemoveSelected = nullptr;
  QAction* actRemoveAll = nullptr;
  QAction* actFilecopy = nullptr;
  QAction* actSettings = nullptr;
  QAction* actMinimizeToTray = nullptr;
  QAction* actClose = nullptr;
  QAction* actCloseVorlamp = nullptr;
  QAction* actShowWindow = nullptr;
  QAction* actShowCover = nullptr;
  QAction* actShowFileinfos = nullptr;
  QAction* actShowTabEditor = nullptr;
  QAction* actGapless = nullptr;
  QAction* actCrossfading = nullptr;
  QAction* actUndo = nullptr;
  QAction* actRedo = nullptr;
  QAction* actRemoveDuplicates = nullptr;
  QAction* actRemoveDead = nullptr;
  QAction* actFind = nullptr;
  QMenu* SortMenu() const { return sortMenu_; }

  // Text of status panel 0 and 1 (for tests and the tray hint).
  QString StatusText(int panel) const;
  const QString& TrayHint() const { return trayHint_; }
  QMenu* TrayMenu() const { return popTray; }
  QMenu* TabListMenu() const { return tabListMenu_; }
  QSlider* SeekBar() const { return trackbar1; }
  QSlider* VolumeBar() const { return barVolume; }
  QLineEdit* RenameField() const { return EdtRenameTab; }
  QWidget* WaitPanel() const { return PanelWait; }
  QLabel* InfoLabel(const char* name) const;
  void ClickSpeaker() { img_soundClick(); }
  // A seek as the mouse makes it: press, move to seconds, release.
  void SeekWithMouse(int seconds);
};

// The name of this platform ("Linux"); the window adds the title-bar button
// stand-in unless it is "WinVista".
std::string GetWindowsVersion();

// "hh:mm:ss": hours as many digits as they need, at least two.
std::string SecondsToClock(int32_t seconds);

}  // namespace vrl
