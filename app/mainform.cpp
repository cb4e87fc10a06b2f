// Start-up and close of the main window: creating the owned objects, the
// first show (settings applied, command line, tabs of the previous run) and
// saving everything when the window closes.

#include "app/mainform.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "app/toolbar_layout.h"
#include "app/window_placement.h"
#include "app/vrl_application.h"
#include "app/tabset_restore.h"
#include "app/track_loader.h"
#include "desktop/app_icon.h"
#include "app/vrl_mpris.h"
#include "audio/plugin_manager.h"
#include "audio/vrl_bass_fader.h"
#include "metadata/vrl_multicomposer.h"
#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"
#include "playlist/frm_playlist.h"
#include "playlist_files/vrl_tabset_autosave.h"
#include "playlist_files/vrl_tabset_saver.h"

namespace vrl {

namespace {

// The outer size never goes below 493 x 434; the window manager's frame is
// outside our size, so the client minimum leaves room for a usual frame.
constexpr int kMinOuterWidth = 493, kMinOuterHeight = 434;
constexpr int kFrameWidth = 8, kFrameHeight = 34;
// What a window manager's frame usually adds, until the real frame is known.
const QMargins kUsualFrame(4, 30, 4, 4);
// The first start's client size: room for the list and the side panels; cut
// to what the screen holds.
const QSize kFirstClientSize(1000, 700);

QList<QRect> AvailableScreens() {
  QList<QRect> areas;
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) areas.push_back(primary->availableGeometry());
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen != primary) areas.push_back(screen->availableGeometry());
  return areas;
}

const char* const kMakerAddress = "https://vorlamp.example";

std::string FolderOf(const std::string& path) {
  std::string folder = ExtractFileDir(path);
  if (folder.size() > 1 && IsPathDelimiter(folder.back())) folder.pop_back();
  return folder;
}

// Renames path to path + ".bad" (replacing an older one) and returns problem
// with a line saying where the file went, when it could be moved.
std::string KeepTabsetAside(const std::string& path, std::string problem) {
  const std::string bad = path + ".bad";
  if (std::rename(path.c_str(), bad.c_str()) == 0) problem += "\n\nThe file was kept as \"" + bad + "\".";
  return problem;
}

}  // namespace

Tmainform::Tmainform(TStartup startup, QWidget* parent) : QMainWindow(parent), startup_(std::move(startup)) {
  setObjectName(QStringLiteral("mainform"));
  ShowError = [this](const std::string& text) { ShowErrorBox(this, text); };
  setWindowTitle(QStringLiteral("Vorlamp 0.76 [%1] --- vorud20071229").arg(QLatin1String(kMakerAddress)));

  programFolder_ = FolderOf(startup_.ProgramPath);
  configFolder_ = startup_.ConfigFolder.empty() ? programFolder_ : startup_.ConfigFolder;

  player_ = std::make_unique<TPlayer>(static_cast<TPlaylistHost&>(*this), startup_.AudioDevice,
                                      programFolder_ + "/decoder");

  composer_ = std::make_unique<Tvrl_multicomposer>();
  ReadEveryTagKind(*composer_);

  settingsFile_ = std::make_unique<TSettingsFile>(SettingsPath());
  const bool firstStart = !FileExists(SettingsPath());
  settingsFile_->LoadSettings(settings_);
  // The tabs of the last run are read while the controls are built; a
  // command line may name what to open instead, so then they wait.
  restore_ = std::make_unique<TTabsetRestore>(*this);
  restore_->Filled = [this](Tfrm_PlaylistForm& frame) {
    player_->RowsChanged(frame.parentWidget()->objectName().toStdString());
  };
  if (settings_.LoadPrevious && startup_.Arguments.isEmpty()) restore_->Prefetch(TabsetPath());
  player_->LoadPlayMode(settings_.Playmode);
  player_->SetPlayHandedOver(settings_.AutoParamPlay);

  setWindowIcon(VorlampIcon());
  BuildControls();
  BuildTray();
  setAcceptDrops(true);
  ApplyMinimumSize();
  PlaceAtStart(firstStart);

  addOnList_ = std::make_unique<TPluginManager>(programFolder_ + "/decoder/dec_config.txt");
  loader_ = std::make_unique<TTrackLoader>();
  StartHandOverListener();
  ConnectPlayer();
  player_->ApplyAudioSettings(settings_);
  player_->RestoreVolume(settings_.Volume, settings_.Mute);
  if (startup_.RegisterOnBus) {
    TMprisWindow hooks;
    hooks.Raise = [this] { RestoreFromTray(); };
    hooks.Quit = [this] { close(); };
    hooks.CoverFile = [this] { return CoverFile(); };
    mpris_ = std::make_unique<TMprisService>(*player_, std::move(hooks));
  }
}

// The remote control, the loader and the player go first: no remote call, no
// worker result and no audio thread may reach a window being taken apart.
Tmainform::~Tmainform() {
  // The pages go with the window's widgets, after the player: their
  // changes no longer reach it.
  tab_Playlist->disconnect(this);
  mpris_.reset();
  loader_.reset();
  player_.reset();
}

Tbassfader& Tmainform::Engine() { return player_->Engine(); }

void Tmainform::ShowErrorLater(const std::string& text) {
  QTimer::singleShot(0, this, [this, text] { ShowError(text); });
}

// Never larger than the screen allows, so the whole window stays in reach on
// a small or highly scaled screen.
void Tmainform::ApplyMinimumSize() {
  const QSize wanted(kMinOuterWidth - kFrameWidth, kMinOuterHeight - kFrameHeight);
  const QList<QRect> screens = AvailableScreens();
  setMinimumSize(screens.isEmpty() ? wanted : MinimumClientFor(wanted, kUsualFrame, screens.front()));
}

// Placed before the window is shown, so the window manager puts the frame
// where it was; the stored corner is the frame's, the stored size the client's.
void Tmainform::PlaceAtStart(bool firstStart) {
  const TWindowPlacement place =
      PlaceWindow(QPoint(settings_.MainPosX, settings_.MainPosY), QSize(settings_.MainWidth, settings_.MainHeight),
                  firstStart, kFirstClientSize, minimumSize(), kUsualFrame, AvailableScreens());
  resize(place.ClientSize);
  move(place.FrameTopLeft);
}

void Tmainform::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormShow();
}

std::string Tmainform::SettingsPath() const { return configFolder_ + "/" + SettingsFileName(startup_.ProgramPath); }

std::string Tmainform::ToolbarLayoutPath() const { return configFolder_ + "/toolbar.ini"; }

void Tmainform::FormShow() {
  LoadToolbarLayout(*this, ToolbarLayoutPath(), "toolbar");
  CheckModeItems(settings_.Playmode);
  settings_.ComputeColors();

  ProcessCommandLine();

  if (settings_.LoadPrevious && !skipRestore_) RestoreTabsetAtStart();
  StartAutosave();

  if (tab_Playlist->count() > 0) EdtRenameTab->setText(tab_Playlist->tabText(tab_Playlist->currentIndex()));
  Displaytimer->start();
}

std::string Tmainform::TabsetPath() const { return configFolder_ + "/tabset.xml"; }

// A tabset that cannot be read, or one this program does not recognise, is
// moved aside as "tabset.xml.bad" before anything else happens, so the save
// at close cannot destroy the user's file.
void Tmainform::RestoreTabsetAtStart() {
  const std::string path = TabsetPath();
  std::string problem;
  const int before = tab_Playlist->count();
  try {
    const Tvrl_tabset_saver reader = restore_->Read(path);
    if (reader.ForeignFile()) problem = "\"" + path + "\" is not a tabset of this program.";
    AddTabsetTabs(reader, true);
  } catch (const std::exception& e) {
    problem = e.what();
  }
  if (!problem.empty()) ShowErrorLater(KeepTabsetAside(path, problem));
  if (tab_Playlist->count() == 0) return;

  ActivatePage(0);
  if (settings_.SelectedTabIndex >= 0 && settings_.SelectedTabIndex < tab_Playlist->count())
    ActivatePage(settings_.SelectedTabIndex);
  selectedTab_ = ActiveTabName();

  if (Tfrm_PlaylistForm* frame = FrameOf(selectedTab_)) {
    frame->Relayout();
    player_->SetPlayingTab(selectedTab_);
    frame->First();
    ShowTrack(frame->CurrentTrack());
  }
  // The restored rows are where the session starts, not edits to undo (the
  // tabs still waiting for theirs clear them when they have them). The
  // frames are looked at, not asked for, so those tabs go on waiting.
  for (int i = 0; i < tab_Playlist->count(); ++i) {
    auto* frame = tab_Playlist->widget(i)->findChild<Tfrm_PlaylistForm*>();
    if (frame && !restore_->Waiting(frame)) frame->Rows().ClearHistory();
  }
  ApplyResume(before, loadedResume_);
  // The tab on show has its rows before the first paint.
  FrameOf(ActiveTabName());
}

void Tmainform::ProcessCommandLine() {
  std::vector<std::string> paths;
  for (const QString& argument : startup_.Arguments) paths.push_back(QFile::encodeName(argument).toStdString());
  if (player_->Open(paths, TOpenHow::CommandLine)) skipRestore_ = true;
}

void Tmainform::closeEvent(QCloseEvent* event) {
  if (!closed_) {
    closed_ = true;
    FormCloseQuery();
  }
  event->accept();
}

void Tmainform::FormCloseQuery() {
  closeResume_ = CurrentResumePoint();
  DoStop();
  // The frame's corner (what move() takes back), the client's size; a
  // maximised or minimised window keeps the normal place it returns to.
  const bool normal = !isMaximized() && !isMinimized() && !isFullScreen();
  const QRect client = normal ? geometry() : normalGeometry();
  const QPoint corner = normal ? frameGeometry().topLeft() : client.topLeft() - (geometry().topLeft() - pos());
  settings_.MainPosX = corner.x();
  settings_.MainPosY = corner.y();
  settings_.MainWidth = client.width();
  settings_.MainHeight = client.height();
  SaveToolbarLayout(*this, ToolbarLayoutPath(), "toolbar");
  settings_.PlaylistCount = tab_Playlist->count();
  settings_.SelectedTabIndex = tab_Playlist->currentIndex();
  settings_.Volume = player_->Volume();
  settings_.Mute = player_->Muted();
  // Each file that cannot be written is named; the others are still saved.
  std::string failures;
  auto attempt = [&failures](const std::function<void()>& save) {
    try {
      save();
    } catch (const std::exception& e) {
      failures += std::string(failures.empty() ? "" : "\n") + e.what();
    }
  };
  attempt([this] {
    if (!settingsFile_->SaveSettings(settings_))
      throw std::runtime_error(
          tr("The settings could not be saved to \"%1\".").arg(QString::fromStdString(SettingsPath())).toStdString());
  });
  if (settings_.LoadPrevious) attempt([this] { SaveTabsetAtClose(); });
  if (!failures.empty()) ShowError(failures);
}

bool Tmainform::eventFilter(QObject* watched, QEvent* event) {
  if (watched == trackbar1) {
    if (event->type() == QEvent::MouseButtonPress) {
      seeking_ = true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      // After the bar has taken the release and its final position.
      QTimer::singleShot(0, this, [this] { trackbar1Changed(); });
    }
  }
  if (event->type() == QEvent::Resize && img_cover && watched == img_cover->parentWidget()) FitCover();
  if ((watched == trackbar1 || watched == barVolume) && event->type() == QEvent::Leave &&
      static_cast<QWidget*>(watched)->hasFocus()) {
    FocusPlaylist();
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace vrl
