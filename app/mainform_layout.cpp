// The main window's controls: menu bar, toolbars, the page control with the
// seek and volume strip, the wait panel, the two dockable panels and the
// status bar. Every control carries its form name as object name.

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QFrame>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/clickable_label.h"
#include "app/mainform.h"
#include "app/tab_bar.h"
#include "playlist/frm_playlist.h"

namespace vrl {

namespace {

// The theme's icon where the desktop has one, else Qt's own picture, so the
// window looks complete on a machine without an icon theme.
QIcon Icon(const char* themeName, QStyle::StandardPixmap fallback) {
  // QIcon::fromTheme gives the theme icon when the theme has one, and the style's standard icon
  // otherwise.
  return QIcon::fromTheme(QString::fromLatin1(themeName), QApplication::style()->standardIcon(fallback));
}

// The object name is the control's form name, so layout state and lookups by name find it.
QAction* MakeAction(QObject* owner, const char* name, const QString& text, const QIcon& icon = {}) {
  auto* action = new QAction(icon, text, owner);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

// Disables the action and returns it, so it can wrap a MakeAction call.
QAction* Unbuilt(QAction* action) {
  action->setEnabled(false);
  return action;
}

// InstantPopup opens the menu on any click; the button has no default action of its own.
QToolButton* DropDown(QWidget* parent, const char* name, const QString& text, const QIcon& icon, QMenu* menu) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(text);
  button->setToolTip(text);
  button->setIcon(icon);
  button->setMenu(menu);
  button->setPopupMode(QToolButton::InstantPopup);
  return button;
}

// Keeps a View menu item's check mark on what the bar or panel shows; the
// toggle action of Qt follows explicit hides only, not a hidden window.
void FollowVisibility(QAction* toggle, QAction* item) {
  // toggled carries the shown state, which is copied into the menu item's check mark.
  QObject::connect(toggle, &QAction::toggled, item, [item](bool shown) { item->setChecked(shown); });
}

// A click on the bar jumps to the clicked point, as media players do; a drag
// goes on from there.
class TJumpingSliderStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  // Left and middle clicks set the value at the pointer; page steps are switched off, so no click
  // only moves the slider by a page.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton | Qt::MiddleButton;
    if (hint == SH_Slider_PageSetButtons) return Qt::NoButton;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

}  // namespace

// Actions come first, because the menus, toolbars and panels built after them refer to them;
// BuildActions also makes the Sort menu that BuildMenus adds.
void Tmainform::BuildControls() {
  BuildActions();
  BuildMenus();
  BuildToolbars();
  BuildCentre();
  BuildPanels();

  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("StatusBar"));
  statusPanel0_ = new QLabel(status);
  statusPanel0_->setObjectName(QStringLiteral("StatusPanel0"));
  // 220 pixels, or what the longest times need in this font.
  statusPanel0_->setFixedWidth(std::max(220, statusPanel0_->fontMetrics().horizontalAdvance(
                                                 QStringLiteral("  ") + tr("Length:") + QStringLiteral(" 00:00:00   ") +
                                                 tr("Position:") + QStringLiteral(" 00:00:00")) + 12));
  statusPanel1_ = new QLabel(status);
  statusPanel1_->setObjectName(QStringLiteral("StatusPanel1"));
  statusPanel1_->setMinimumWidth(200);
  status->addWidget(statusPanel0_);
  // The second panel takes whatever width is left over, via its stretch factor of 1; the first
  // keeps its fixed width.
  status->addWidget(statusPanel1_, 1);
  setStatusBar(status);

  Displaytimer = new QTimer(this);
  Displaytimer->setObjectName(QStringLiteral("Displaytimer"));
  // Every 200 ms DisplaytimerTimer runs.
  Displaytimer->setInterval(200);
  connect(Displaytimer, &QTimer::timeout, this, [this] { DisplaytimerTimer(); });
  waitTimer_ = new QTimer(this);
  // While the wait panel shows, the gauge is refreshed every 30 ms; ShowWait starts this timer and
  // HideWait stops it.
  waitTimer_->setInterval(30);
  connect(waitTimer_, &QTimer::timeout, this, [this] { UpdateWaitGauge(); });
}

void Tmainform::BuildActions() {
  actPlay = MakeAction(this, "BtnPlay", tr("Play"), Icon("media-playback-start", QStyle::SP_MediaPlay));
  actPause = MakeAction(this, "BtnPause", tr("Pause"), Icon("media-playback-pause", QStyle::SP_MediaPause));
  actStop = MakeAction(this, "BtnStop", tr("Stop"), Icon("media-playback-stop", QStyle::SP_MediaStop));
  actPrevious = MakeAction(this, "BtnPrevious", tr("Previous track"), Icon("media-skip-backward", QStyle::SP_MediaSkipBackward));
  actNext = MakeAction(this, "BtnNext", tr("Next track"), Icon("media-skip-forward", QStyle::SP_MediaSkipForward));
  // A button without an action of its own: shown, and shown as unavailable.
  actNextRand = Unbuilt(MakeAction(this, "BtnNextRand", tr("Random track"), Icon("media-playlist-shuffle", QStyle::SP_BrowserReload)));
  connect(actPlay, &QAction::triggered, this, [this] { DoPlay(); });
  connect(actPause, &QAction::triggered, this, [this] { DoPause(); });
  connect(actStop, &QAction::triggered, this, [this] { DoStop(); });
  connect(actPrevious, &QAction::triggered, this, [this] { BtnPreviousClick(); });
  connect(actNext, &QAction::triggered, this, [this] { BtnNextClick(); });
  // Media keys reach the actions directly.
  actPlay->setShortcuts({QKeySequence(Qt::Key_MediaPlay)});
  actPause->setShortcuts({QKeySequence(Qt::Key_MediaPause)});
  actStop->setShortcuts({QKeySequence(Qt::Key_MediaStop)});
  // Alt with the left and right arrows skips tracks, besides the media keys.
  actPrevious->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_MediaPrevious)});
  actNext->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Right), QKeySequence(Qt::Key_MediaNext)});
  // Play/pause on one key, as players have it: Play when stopped, else Pause.
  auto* playPause = MakeAction(this, "PlayPause", tr("Play/Pause"));
  playPause->setShortcuts({QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_MediaTogglePlayPause)});
  // Whether to play or pause is left to the player.
  connect(playPause, &QAction::triggered, this, [this] { player_->PlayPause(); });
  addAction(playPause);

  // Index m is the mode passed to SetPlayMode(m), the same for both menus; the tray texts differ
  // only in capitalisation.
  static const char* const kModeNames[4] = {"Default1", "Random1", "Repeat1", "RepeatOne1"};
  static const char* const kModeTexts[4] = {QT_TR_NOOP("Default"), QT_TR_NOOP("Random"), QT_TR_NOOP("Repeat"),
                                            QT_TR_NOOP("Repeat One")};
  static const char* const kTrayModeTexts[4] = {QT_TR_NOOP("Default"), QT_TR_NOOP("Random"), QT_TR_NOOP("Repeat"),
                                                QT_TR_NOOP("Repeat one")};
  // Each group is exclusive, so only one mode is checked per menu; the window menu and the tray
  // menu have a group each.
  auto* modes = new QActionGroup(this);
  auto* trayModes = new QActionGroup(this);
  for (int m = 0; m < 4; ++m) {
    actMode[m] = MakeAction(this, kModeNames[m], tr(kModeTexts[m]));
    // The tray copy's object name gets a "Tray" prefix, for example "TrayRandom1". The temporary
    // string lives until the end of the statement, long enough for MakeAction to copy the name.
    actTrayMode[m] = MakeAction(this, (std::string("Tray") + kModeNames[m]).c_str(), tr(kTrayModeTexts[m]));
    for (QAction* a : {actMode[m], actTrayMode[m]}) {
      a->setCheckable(true);
      connect(a, &QAction::triggered, this, [this, m] { SetPlayMode(m); });
    }
    modes->addAction(actMode[m]);
    trayModes->addAction(actTrayMode[m]);
  }

  actNewTab = MakeAction(this, "TBXItem7", tr("New playlist"), Icon("tab-new", QStyle::SP_FileDialogNewFolder));
  actNewTab->setToolTip(tr("Add new tab"));
  actNewTab->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  actCloseTab = MakeAction(this, "TBXItem10", tr("Close playlist"), Icon("tab-close", QStyle::SP_DialogCloseButton));
  actCloseTab->setToolTip(tr("Close selected tab"));
  actCloseAllTabs = MakeAction(this, "TBXItem11", tr("Close all tabs"), Icon("edit-clear-all", QStyle::SP_DialogDiscardButton));
  actLoadTabset = MakeAction(this, "TBXItem12", tr("Load tabset..."), Icon("document-open", QStyle::SP_DialogOpenButton));
  actSaveTabset = MakeAction(this, "TBXItem13", tr("Save tabset..."), Icon("document-save", QStyle::SP_DialogSaveButton));
  actPlaySelectedTab = MakeAction(this, "TBXItem14", tr("Play selected tab"), Icon("media-playback-start", QStyle::SP_MediaPlay));
  actRenameTab = MakeAction(this, "BtnRenameTab", tr("Rename"), Icon("edit-rename", QStyle::SP_DialogApplyButton));
  // The new tab is named "Playlist", with true as ReopenClosedTab also passes.
  connect(actNewTab, &QAction::triggered, this, [this] { NewTab("Playlist", true); });
  connect(actCloseTab, &QAction::triggered, this, [this] { CloseSelectedTab(); });
  connect(actCloseAllTabs, &QAction::triggered, this, [this] { CloseAllTabs(); });
  connect(actLoadTabset, &QAction::triggered, this, [this] { LoadTabsetDialog(); });
  connect(actSaveTabset, &QAction::triggered, this, [this] { SaveTabsetDialog(); });
  connect(actPlaySelectedTab, &QAction::triggered, this, [this] { PlaySelectedTab(); });
  connect(actRenameTab, &QAction::triggered, this, [this] { RenameActiveTab(); });

  actAddFiles = (MakeAction(this, "TBItem7", tr("Add files..."), Icon("list-add", QStyle::SP_FileIcon)));
  actAddDir = (MakeAction(this, "TBItem8", tr("Add directory..."), Icon("folder-open", QStyle::SP_DirOpenIcon)));
  actAddStream = Unbuilt(MakeAction(this, "TBItem14", tr("Add internet stream..."), Icon("network-workgroup", QStyle::SP_DriveNetIcon)));
  actLoadPlaylist = MakeAction(this, "TBItem16", tr("Load playlist..."), Icon("document-open", QStyle::SP_DialogOpenButton));
  actSavePlaylist = MakeAction(this, "TBItem30", tr("Save..."), Icon("document-save-as", QStyle::SP_DialogSaveButton));
  actReload = MakeAction(this, "TBItem31", tr("Reload"), Icon("view-refresh", QStyle::SP_BrowserReload));
  actRemoveSelected = MakeAction(this, "TBItem17", tr("Remove selected"), Icon("list-remove", QStyle::SP_TrashIcon));
  // Delete removes the selected rows of the selected tab.
  actRemoveSelected->setShortcut(QKeySequence(Qt::Key_Delete));
  actRemoveAll = MakeAction(this, "TBItem18", tr("Remove all"), Icon("edit-clear", QStyle::SP_DialogResetButton));
  actFilecopy = (MakeAction(this, "TBItem36", tr("Filecopy..."), Icon("edit-copy", QStyle::SP_DriveFDIcon)));
  connect(actAddFiles, &QAction::triggered, this, [this] { AddFileClick(); });
  connect(actAddDir, &QAction::triggered, this, [this] { BtnAddDirClick(); });
  connect(actFilecopy, &QAction::triggered, this, [this] { PlaylistDirectory1Click(); });
  connect(actLoadPlaylist, &QAction::triggered, this, [this] { OpenPlaylistDialog(); });
  connect(actSavePlaylist, &QAction::triggered, this, [this] { SavePlaylistDialog(); });
  // Re-reads the tags of every row in the selected tab.
  connect(actReload, &QAction::triggered, this, [this] { ReloadTags(selectedTab_); });
  // The row after the removed ones is selected, so Delete can go on down the list.
  connect(actRemoveSelected, &QAction::triggered, this, [this] {
    Tfrm_PlaylistForm* frame = FrameOf(selectedTab_);
    // The selection is taken before the rows go. If rows 3 and 4 are removed, the row that was 5
    // moves up to 3 and is selected, as if clicked.
    const std::vector<int32_t> selected = frame ? frame->SelectedRows() : std::vector<int32_t>();
    RemoveRows(false);
    if (frame && !selected.empty()) frame->SelectAsClicked(selected.front());
  });
  connect(actRemoveAll, &QAction::triggered, this, [this] { RemoveRows(true); });

  actSettings = MakeAction(this, "TBItem2", tr("Settings..."), Icon("preferences-system", QStyle::SP_FileDialogDetailedView));
  actMinimizeToTray = MakeAction(this, "TBItem3", tr("Minimize to tray"), Icon("go-down", QStyle::SP_TitleBarMinButton));
  actMinimizeToTray->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  connect(actSettings, &QAction::triggered, this, [this] { Properties1Click(); });
  connect(actMinimizeToTray, &QAction::triggered, this, [this] { JvCaptionButton1Click(); });
  actClose = MakeAction(this, "Schlieen1", tr("Close"), Icon("application-exit", QStyle::SP_DialogCloseButton));
  actCloseVorlamp = MakeAction(this, "Schlieen2", tr("Close Vorlamp"), Icon("application-exit", QStyle::SP_DialogCloseButton));
  // Both Close entries, the menu's and the tray's, go through the window's normal close.
  connect(actClose, &QAction::triggered, this, &QWidget::close);
  connect(actCloseVorlamp, &QAction::triggered, this, &QWidget::close);

  // Checked while the panel or bar is shown; its own close button unchecks.
  actShowCover = MakeAction(this, "TBItem37", tr("Show cover"));
  actShowFileinfos = MakeAction(this, "TBItem38", tr("Show fileinfos"));
  actShowTabEditor = MakeAction(this, "TBItem39", tr("Show tab editor"));
  for (QAction* a : {actShowCover, actShowFileinfos, actShowTabEditor}) {
    a->setCheckable(true);
    // The three view items start checked, as the bar and panels start shown.
    a->setChecked(true);
  }
  // triggered fires only on user activation, not on setChecked, so FollowVisibility updating the
  // check mark does not call setVisible again.
  connect(actShowCover, &QAction::triggered, this, [this](bool on) { tbxCover->setVisible(on); });
  connect(actShowFileinfos, &QAction::triggered, this, [this](bool on) { tbxFileInfos->setVisible(on); });
  connect(actShowTabEditor, &QAction::triggered, this, [this](bool on) { tbxTabEditor->setVisible(on); });

  actGapless = Unbuilt(MakeAction(this, "Gapless1", tr("Gapless")));
  actCrossfading = Unbuilt(MakeAction(this, "Crossfading1", tr("Crossfading")));
  // The edit actions come last; they are connected to this window like the others.
  BuildEditActions();
}

void Tmainform::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("TBXToolbar4"));

  QMenu* program = bar->addMenu(tr("Program"));
  program->addActions({actSettings, actMinimizeToTray});
  program->addSeparator();
  program->addAction(actClose);

  QMenu* player = bar->addMenu(tr("Player"));
  player->addActions({actPlay, actPause, actStop, actPrevious, actNext});
  player->addSeparator();
  QMenu* decoder = player->addMenu(tr("Decoder"));
  decoder->addActions({actGapless, actCrossfading});

  QMenu* playlist = bar->addMenu(tr("Playlist"));
  // A Load item of its own for the menu, with the same icon, which triggers the toolbar's Load
  // playlist action.
  auto* load = MakeAction(this, "TBItem29", tr("Load..."), actLoadPlaylist->icon());
  connect(load, &QAction::triggered, actLoadPlaylist, &QAction::trigger);
  playlist->addActions({load, actSavePlaylist, actReload});
  // Appends undo, redo, the Sort submenu, the cleanup actions and search to the Playlist menu.
  AddEditMenu(playlist);

  QMenu* mode = bar->addMenu(tr("Mode"));
  // The same mode actions as the tray's group? No: these are actMode, the window's own group.
  for (QAction* a : actMode) mode->addAction(a);

  QMenu* view = bar->addMenu(tr("View"));
  view->addActions({actShowCover, actShowFileinfos, actShowTabEditor});

  QMenu* tools = bar->addMenu(tr("Tools"));
  tools->addAction(actFilecopy);

  // The tray menu; the tray icons that open it come with the tray.
  popTray = new QMenu(this);
  popTray->setObjectName(QStringLiteral("popTray"));
  // The way back to a window hidden in the tray or behind others.
  actShowWindow = MakeAction(this, "TrayShowWindow", tr("Show window"));
  connect(actShowWindow, &QAction::triggered, this, [this] { RestoreFromTray(); });
  popTray->addAction(actShowWindow);
  // The default action is shown in bold as the menu's main entry.
  popTray->setDefaultAction(actShowWindow);
  popTray->addSeparator();
  popTray->addActions({actPlay, actPause, actStop});
  popTray->addSeparator();
  popTray->addActions({actPrevious, actNext});
  popTray->addSeparator();
  Playlists1 = popTray->addMenu(Icon("view-media-playlist", QStyle::SP_FileDialogListView), tr("Playlists"));
  Playlists1->setObjectName(QStringLiteral("Playlists1"));
  popTray->addSeparator();
  QMenu* trayMode = popTray->addMenu(tr("Mode"));
  for (QAction* a : actTrayMode) trayMode->addAction(a);
  popTray->addSeparator();
  popTray->addAction(actCloseVorlamp);
  // The tray's Playlists submenu is rebuilt each time the tray menu opens, so it lists the current
  // tabs.
  connect(popTray, &QMenu::aboutToShow, this, [this] { BuildTrayPlaylistsMenu(); });
  // The track submenus are filled only when Playlists opens.
  connect(Playlists1, &QMenu::aboutToShow, this, [this] { BuildTrayTrackMenus(); });
}

void Tmainform::BuildToolbars() {
  TBXToolbar1 = new QToolBar(tr("Player controls"), this);
  TBXToolbar1->setObjectName(QStringLiteral("TBXToolbar1"));
  TBXToolbar1->setIconSize(QSize(32, 32));
  // The random button sits in the row but is disabled.
  TBXToolbar1->addActions({actPrevious, actPlay, actPause, actStop, actNext, actNextRand});
  TBXToolbar1->addSeparator();
  auto* addMenu = new QMenu(this);
  addMenu->addActions({actAddFiles, actAddDir, actAddStream, actLoadPlaylist});
  addMenu->addSeparator();
  addMenu->addAction(actNewTab);
  TBXToolbar1->addWidget(DropDown(TBXToolbar1, "TBSubmenuItem1", tr("Add files..."), Icon("list-add", QStyle::SP_FileDialogNewFolder), addMenu));
  auto* removeMenu = new QMenu(this);
  removeMenu->addActions({actRemoveSelected, actRemoveAll});
  removeMenu->addSeparator();
  removeMenu->addAction(actCloseTab);
  TBXToolbar1->addWidget(DropDown(TBXToolbar1, "TBSubmenuItem2", tr("Remove files..."), Icon("list-remove", QStyle::SP_TrashIcon), removeMenu));
  addToolBar(Qt::TopToolBarArea, TBXToolbar1);
  // The break starts a new toolbar row, so the tab controls go below the player controls.
  addToolBarBreak(Qt::TopToolBarArea);

  TBXToolbar2 = new QToolBar(tr("Tab controls"), this);
  TBXToolbar2->setObjectName(QStringLiteral("TBXToolbar2"));
  TBXToolbar2->setIconSize(QSize(24, 24));
  TBXToolbar2->addActions({actNewTab, actCloseTab, actCloseAllTabs, actLoadTabset, actSaveTabset, actPlaySelectedTab});
  tabListMenu_ = new QMenu(this);
  tabListMenu_->setObjectName(QStringLiteral("TBX_tabListMenu"));
  // The tab list is built when the menu opens, so it matches the tabs of that moment.
  connect(tabListMenu_, &QMenu::aboutToShow, this, [this] { BuildTabListMenu(); });
  TBXToolbar2->addWidget(DropDown(TBXToolbar2, "TBX_tabList", tr("Show list of tabs"), Icon("view-list-details", QStyle::SP_FileDialogListView), tabListMenu_));
  addToolBar(Qt::TopToolBarArea, TBXToolbar2);

  tbxTabEditor = new QToolBar(tr("Tab editor"), this);
  tbxTabEditor->setObjectName(QStringLiteral("tbxTabEditor"));
  tbxTabEditor->setIconSize(QSize(24, 24));
  EdtRenameTab = new QLineEdit(tbxTabEditor);
  EdtRenameTab->setObjectName(QStringLiteral("EdtRenameTab"));
  EdtRenameTab->setFixedWidth(200);
  EdtRenameTab->setPlaceholderText(tr("Tab caption"));
  // Enter renames and is consumed; other keys go to the field.
  connect(EdtRenameTab, &QLineEdit::returnPressed, this, [this] { RenameActiveTab(); });
  tbxTabEditor->addWidget(EdtRenameTab);
  tbxTabEditor->addAction(actRenameTab);
  addToolBar(Qt::TopToolBarArea, tbxTabEditor);
  // The View item's check mark follows the tab editor bar, including when it is closed by its own
  // handle.
  FollowVisibility(tbxTabEditor->toggleViewAction(), actShowTabEditor);
}

void Tmainform::BuildCentre() {
  auto* mainPanel = new QWidget(this);
  mainPanel->setObjectName(QStringLiteral("MainPanel"));
  auto* column = new QVBoxLayout(mainPanel);
  // No bottom margin: the seek strip sits on the status bar.
  column->setContentsMargins(5, 5, 5, 0);
  column->setSpacing(0);

  auto* pages = new TPageControl(mainPanel);
  // The page control is kept both as the QTabWidget tab_Playlist and through its own bar.
  tab_Playlist = pages;
  tab_Playlist->setObjectName(QStringLiteral("tab_Playlist"));
  tabBar_ = pages->Bar();
  tabBar_->setObjectName(QStringLiteral("tab_PlaylistBar"));
  // A middle click on a tab closes that tab, not the selected one.
  tabBar_->OnMiddleClick = [this](int index) { CloseTabAt(index); };
  tab_Playlist->setDocumentMode(false);
  connect(tab_Playlist, &QTabWidget::currentChanged, this, [this](int) {
    // Skipped when the last tab was closed, and while the tabs are being rearranged (see
    // ReopenClosedTab).
    if (tab_Playlist->count() > 0 && !tabsChanging_) TabChanged();
  });
  // The rename field always names the tab its button renames, however the
  // active tab changed (a closed tab included).
  connect(tab_Playlist, &QTabWidget::currentChanged, this, [this](int index) {
    // An index of -1, left when the last tab closes, clears the field.
    EdtRenameTab->setText(index >= 0 ? tab_Playlist->tabText(index) : QString());
  });
  column->addWidget(tab_Playlist, 1);

  auto* strip = new QWidget(mainPanel);
  strip->setObjectName(QStringLiteral("SeekStrip"));
  // A fixed height, so the list takes all the space left in the column.
  strip->setFixedHeight(41);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  trackbar1 = new QSlider(Qt::Horizontal, strip);
  trackbar1->setObjectName(QStringLiteral("trackbar1"));
  // The slider runs from 0 to 1000 whatever the track's length; trackbar1Change gets values on
  // this scale.
  trackbar1->setRange(0, 1000);
  trackbar1->setTickPosition(QSlider::NoTicks);
  trackbar1->setToolTip(tr("Position"));
  // Its events go through the window's eventFilter first.
  trackbar1->installEventFilter(this);
  auto* jumping = new TJumpingSliderStyle;
  jumping->setParent(this);  // goes after the bar, which the central widget holds
  trackbar1->setStyle(jumping);
  connect(trackbar1, &QSlider::valueChanged, this, [this](int v) { trackbar1Change(v); });
  // Elapsed time left of the bar, remaining time right of it.
  LabelElapsed = new QLabel(strip);
  LabelElapsed->setObjectName(QStringLiteral("LabelElapsed"));
  LabelRemaining = new QLabel(strip);
  LabelRemaining->setObjectName(QStringLiteral("LabelRemaining"));
  for (QLabel* label : {LabelElapsed, LabelRemaining}) {
    // Wide enough for "-00:00:00" plus 6 pixels, so the labels keep their width as the times
    // change.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("-00:00:00")) + 6);
    label->setAlignment(Qt::AlignCenter);
  }
  row->addWidget(LabelElapsed);
  row->addWidget(trackbar1, 1);
  row->addWidget(LabelRemaining);
  // Starts at 0 elapsed and 0 remaining before any track plays.
  ShowSeekTimes(0, 0);

  auto* volume = new QWidget(strip);
  // Fixed width: a 128-pixel slider, the 24-pixel icon, margins and spacing.
  volume->setFixedWidth(175);
  auto* volumeRow = new QHBoxLayout(volume);
  volumeRow->setContentsMargins(8, 0, 4, 0);
  img_sound = new TClickableLabel(volume);
  img_sound->setObjectName(QStringLiteral("img_sound"));
  img_sound->setPixmap(Icon("audio-volume-high", QStyle::SP_MediaVolume).pixmap(24, 24));
  img_sound->setToolTip(tr("Mute"));
  img_soundOff = new TClickableLabel(volume);
  img_soundOff->setObjectName(QStringLiteral("img_soundOff"));
  img_soundOff->setPixmap(Icon("audio-volume-muted", QStyle::SP_MediaVolumeMuted).pixmap(24, 24));
  img_soundOff->setToolTip(tr("Sound on"));
  // Only one of the two icons shows at a time; the muted one starts hidden.
  img_soundOff->hide();
  // Both icons share one handler that switches sound on and off.
  img_sound->OnClick = img_soundOff->OnClick = [this] { img_soundClick(); };
  barVolume = new QSlider(Qt::Horizontal, volume);
  barVolume->setObjectName(QStringLiteral("barVolume"));
  barVolume->setRange(0, 100);
  // The volume starts at the top of its 0 to 100 range.
  barVolume->setValue(100);
  barVolume->setFixedWidth(128);
  barVolume->setToolTip(tr("Volume"));
  barVolume->installEventFilter(this);
  connect(barVolume, &QSlider::valueChanged, this, [this](int v) { barVolumeChange(v); });
  volumeRow->addWidget(img_sound);
  volumeRow->addWidget(img_soundOff);
  volumeRow->addWidget(barVolume);
  row->addWidget(volume);
  column->addWidget(strip);

  // Shown over the playlist while files are read.
  PanelWait = new QFrame(mainPanel);
  PanelWait->setObjectName(QStringLiteral("PanelWait"));
  static_cast<QFrame*>(PanelWait)->setFrameShape(QFrame::StyledPanel);
  PanelWait->setAutoFillBackground(true);
  // The size fits the children: 12 + 316 + 12 = 340 wide, and the gauge ends at 36 + 18 = 54,
  // leaving 10 pixels below.
  PanelWait->resize(340, 64);
  LabelWait = new QLabel(QStringLiteral("---"), PanelWait);
  LabelWait->setObjectName(QStringLiteral("LabelWait"));
  LabelWait->setGeometry(12, 8, 316, 20);
  GaugeWait = new QProgressBar(PanelWait);
  GaugeWait->setObjectName(QStringLiteral("GaugeWait"));
  GaugeWait->setGeometry(12, 36, 316, 18);
  GaugeWait->setTextVisible(true);
  // Shows the count as, for example, "12 of 40".
  GaugeWait->setFormat(tr("%v of %m"));
  // Hidden until ShowWait places it over the list.
  PanelWait->hide();

  setCentralWidget(mainPanel);
}

void Tmainform::BuildPanels() {
  tbxFileInfos = new QDockWidget(tr("Fileinfos"), this);
  tbxFileInfos->setObjectName(QStringLiteral("tbxFileInfos"));
  auto* infos = new QWidget(tbxFileInfos);
  auto* grid = new QGridLayout(infos);
  grid->setContentsMargins(10, 6, 8, 6);
  grid->setHorizontalSpacing(12);
  // One value row: the caption text is untranslated, and the member that receives the value label
  // is reached through the pointer.
  struct TRow {
    const char* caption;
    const char* capName;
    const char* labelName;
    QLabel** label;
  };
  const TRow rows[] = {{QT_TR_NOOP("Artist:"), "CapArtist", "LabelArtist", &LabelArtist},
                       {QT_TR_NOOP("Title:"), "CapTitle", "LabelTitle", &LabelTitle},
                       {QT_TR_NOOP("Album:"), "CapAlbum", "LabelAlbum", &LabelAlbum},
                       {QT_TR_NOOP("Bitrate:"), "CapBitrate", "LabelBitrate", &LabelBitrate},
                       {QT_TR_NOOP("Frequency:"), "CapFrequency", "LabelFrequency", &LabelFrequency}};
  int r = 0;
  for (const TRow& row : rows) {
    auto* caption = new QLabel(tr(row.caption), infos);
    caption->setObjectName(QString::fromLatin1(row.capName));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    auto* value = new QLabel(QStringLiteral("---"), infos);
    value->setObjectName(QString::fromLatin1(row.labelName));
    // Plain text, so tag text containing markup is shown as written.
    value->setTextFormat(Qt::PlainText);
    value->setMinimumWidth(60);
    *row.label = value;
    grid->addWidget(caption, r, 0);
    grid->addWidget(value, r, 1);
    ++r;
  }
  grid->setColumnStretch(1, 1);
  // The stretch after the last row keeps the rows at the top of the panel.
  grid->setRowStretch(r, 1);
  // Squeezed below its rows (a small or highly scaled screen), the panel
  // scrolls instead of drawing its rows over each other.
  auto* scroll = new QScrollArea(tbxFileInfos);
  scroll->setObjectName(QStringLiteral("FileInfosScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(infos);
  // The viewport and content draw no background of their own, so the dock's background shows
  // through.
  scroll->viewport()->setAutoFillBackground(false);
  infos->setAutoFillBackground(false);
  tbxFileInfos->setWidget(scroll);
  // Beside the list, which keeps the height for its rows; the user may move
  // them to any side or float them, and the layout file remembers it.
  addDockWidget(Qt::RightDockWidgetArea, tbxFileInfos);

  tbxCover = new QDockWidget(tr("Cover"), this);
  tbxCover->setObjectName(QStringLiteral("tbxCover"));
  auto* coverArea = new QWidget(tbxCover);
  auto* coverLayout = new QVBoxLayout(coverArea);
  coverLayout->setContentsMargins(6, 6, 6, 6);
  img_cover = new QLabel(coverArea);
  img_cover->setObjectName(QStringLiteral("img_cover"));
  img_cover->setAlignment(Qt::AlignCenter);
  // Ignored size policy: the pixmap never enlarges the panel; the picture is fitted to the panel's
  // size instead.
  img_cover->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  // Events of the cover area go through the window's eventFilter first.
  coverArea->installEventFilter(this);
  img_cover->hide();
  coverLayout->addWidget(img_cover);
  coverArea->setMinimumSize(120, 120);
  tbxCover->setWidget(coverArea);
  addDockWidget(Qt::RightDockWidgetArea, tbxCover);
  // The cover sits below the file infos, in one column.
  splitDockWidget(tbxFileInfos, tbxCover, Qt::Vertical);
  // The right dock column starts 280 pixels wide.
  resizeDocks({tbxFileInfos}, {280}, Qt::Horizontal);
  // Too little height for both (a small or highly scaled screen): one panel
  // at a time, as tabs, each with the whole height.
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->availableGeometry().height() < 600) {
    tabifyDockWidget(tbxFileInfos, tbxCover);
    // Raising the file infos makes that tab the one shown first.
    tbxFileInfos->raise();
  }
  FollowVisibility(tbxCover->toggleViewAction(), actShowCover);
  FollowVisibility(tbxFileInfos->toggleViewAction(), actShowFileinfos);
}

}  // namespace vrl
