// Start-up and close of the main window: creating the owned objects, the
// first show (settings applied, command line, tabs of the previous run) and
// saving everything when the window closes.

#include "app/mainform.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/toolbar_layout.h"
#include "app/track_loader.h"
#include "desktop/app_icon.h"
#include "app/vrl_mpris.h"
#include "audio/plugin_manager.h"
#include "audio/vrl_bass_fader.h"
#include "metadata/vrl_multicomposer.h"
#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"
#include "playlist/frm_playlist.h"
#include "playlist_files/vrl_playlist_manager.h"
#include "playlist_files/vrl_tabset_saver.h"

namespace vrl {

namespace {

// The outer size never goes below 493 x 434; the window manager's frame is
// outside our size, so the client minimum leaves room for a usual frame.
constexpr int kMinOuterWidth = 493, kMinOuterHeight = 434;
constexpr int kFrameWidth = 8, kFrameHeight = 34;

const char* const kMakerAddress = "https://vorlamp.example";

// A transition notice on its way from an audio thread to the window thread.
class TNoticeEvent : public QEvent {
 public:
  static QEvent::Type Kind() {
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  explicit TNoticeEvent(const TransitionNotice& notice) : QEvent(Kind()), Notice(notice) {}
  TransitionNotice Notice;
};

std::string FolderOf(const std::string& path) {
  std::string folder = ExtractFileDir(path);
  if (folder.size() > 1 && IsPathDelimiter(folder.back())) folder.pop_back();
  return folder;
}

bool IsForeignTabset(const std::string& path) {
  Tvrl_tabset_saver reader(path);
  reader.LoadTabs();
  return reader.ForeignFile();
}

// Renames path to path + ".bad" (replacing an older one) and returns problem
// with a line saying where the file went, when it could be moved.
std::string KeepTabsetAside(const std::string& path, std::string problem) {
  const std::string bad = path + ".bad";
  if (std::rename(path.c_str(), bad.c_str()) == 0) problem += "\n\nThe file was kept as \"" + bad + "\".";
  return problem;
}

void DefaultErrorBox(QWidget* parent, const std::string& text) {
  QMessageBox::warning(parent, QStringLiteral("Vorlamp"), QString::fromStdString(text));
}

}  // namespace

Tmainform::Tmainform(TStartup startup, QWidget* parent) : QMainWindow(parent), startup_(std::move(startup)) {
  setObjectName(QStringLiteral("mainform"));
  ShowError = [this](const std::string& text) { DefaultErrorBox(this, text); };
  setWindowTitle(QStringLiteral("Vorlamp 0.76 [%1] --- vorud20071229").arg(QLatin1String(kMakerAddress)));

  ProgramFolder = FolderOf(startup_.ProgramPath);
  ConfigFolder = startup_.ConfigFolder.empty() ? ProgramFolder : startup_.ConfigFolder;

  engine_ = std::make_unique<Tbassfader>(static_cast<TNoticeTarget&>(*this), startup_.AudioDevice);
  // The window stays silent about it; standard error tells why nothing plays.
  if (!engine_->DeviceOpen()) std::fprintf(stderr, "vorlamp: %s\n", engine_->DeviceError().c_str());
  engine_->SetOnNextStarted([this](Tbassfader&, const std::string&) { OnTrackAdvanced(); });
  engine_->SetOnSync([](Tbassfader&) {});
  engine_->SetOnQueueEnd([this](Tbassfader&) { OnPlaylistEnd(); });
  engine_->SetTransition(0, true, true);
  engine_->SetPluginFolder(ProgramFolder + "/decoder");
  Muted = false;

  composer_ = std::make_unique<Tvrl_multicomposer>();
  ReadEveryTagKind(*composer_);
  playlistManager_ = std::make_unique<Tvrl_playlist_manager>();

  settingsFile_ = std::make_unique<TSettingsFile>(ConfigFolder + "/" + SettingsFileName(startup_.ProgramPath));
  settingsFile_->LoadSettings(Settings);

  Seeking = SkipRestore = StartPending = false;
  LengthText = "00:00:00";

  setWindowIcon(VorlampIcon());
  BuildControls();
  BuildTray();
  setAcceptDrops(true);
  ApplyMinimumSize();
  resize(std::max(Settings.MainWidth, minimumWidth()), std::max(Settings.MainHeight, minimumHeight()));

  addOnList_ = std::make_unique<TPluginManager>(ProgramFolder + "/decoder/dec_config.txt");
  loader_ = std::make_unique<TTrackLoader>();
  StartHandOverListener();
  mpris_ = std::make_unique<TMprisService>(*this);
}

// The loader and the engine go first: no worker result and no audio thread
// may reach a window that is being taken apart.
Tmainform::~Tmainform() {
  loader_.reset();
  engine_.reset();
}

void Tmainform::ApplyMinimumSize() { setMinimumSize(kMinOuterWidth - kFrameWidth, kMinOuterHeight - kFrameHeight); }

void Tmainform::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormShow();
}

std::string Tmainform::ToolbarLayoutPath() const { return ConfigFolder + "/toolbar.ini"; }

void Tmainform::FormShow() {
  LoadToolbarLayout(*this, ToolbarLayoutPath(), "toolbar");
  CheckModeItems(Settings.Playmode);
  Settings.ComputeColors();
  move(Settings.MainPosX, Settings.MainPosY);

  ProcessCommandLine();

  if (Settings.LoadPrevious && !SkipRestore) RestoreTabsetAtStart();

  if (tab_Playlist->count() > 0) EdtRenameTab->setText(tab_Playlist->tabText(tab_Playlist->currentIndex()));
  Displaytimer->start();
}

std::string Tmainform::TabsetPath() const { return ConfigFolder + "/tabset.xml"; }

// A tabset that cannot be read, or one this program does not recognise, is
// moved aside as "tabset.xml.bad" before anything else happens, so the save
// at close cannot destroy the user's file.
void Tmainform::RestoreTabsetAtStart() {
  const std::string path = TabsetPath();
  std::string problem;
  try {
    const int before = tab_Playlist->count();
    LoadTabset(path);
    // Only a file that gave no tabs can be foreign; it is read once more to ask.
    if (tab_Playlist->count() == before && IsForeignTabset(path))
      problem = "\"" + path + "\" is not a tabset of this program.";
  } catch (const std::exception& e) {
    problem = e.what();
  }
  if (!problem.empty()) {
    const std::string text = KeepTabsetAside(path, problem);
    QTimer::singleShot(0, this, [this, text] { ShowError(text); });
  }
  if (tab_Playlist->count() == 0) return;

  tabsChanging_ = true;
  tab_Playlist->setCurrentIndex(0);
  if (Settings.SelectedTabIndex >= 0 && Settings.SelectedTabIndex < tab_Playlist->count())
    tab_Playlist->setCurrentIndex(Settings.SelectedTabIndex);
  tabsChanging_ = false;
  SelectedTab = tab_Playlist->currentWidget()->objectName().toStdString();

  if (Tfrm_PlaylistForm* frame = FrameOf(SelectedTab)) {
    frame->Relayout();
    SetPlayingTab(SelectedTab);
    frame->First();
    ShowTrack(frame->CurrentTrack());
  }
}

void Tmainform::ProcessCommandLine() {
  std::vector<std::string> collected;
  bool named = false;
  for (const QString& argument : startup_.Arguments) {
    const std::string path = QFile::encodeName(argument).toStdString();
    const std::string ext = UpperAscii(ExtractFileExt(path));
    if (ext == ".PLS" || ext == ".M3U" || ext == ".WPL") {
      OpenPlaylistFile(path);
      SkipRestore = StartPending = true;
      return;
    }
    if (ext == ".XML") {
      try {
        LoadTabset(path);
      } catch (const std::exception& e) {
        const std::string text = e.what();
        QTimer::singleShot(0, this, [this, text] { ShowError(text); });
      }
      if (FileExists(path)) named = true;
      continue;
    }
    if (FileExists(path)) {
      named = true;
      collected.push_back(path);
    }
  }
  if (!named) return;
  SkipRestore = StartPending = true;
  std::stable_sort(collected.begin(), collected.end(), [](const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
  });
  AddPaths(collected, SelectedTab);
}

void Tmainform::closeEvent(QCloseEvent* event) {
  if (!closed_) {
    closed_ = true;
    FormCloseQuery();
  }
  event->accept();
}

void Tmainform::FormCloseQuery() {
  DoStop();
  Settings.MainPosX = x();
  Settings.MainPosY = y();
  Settings.MainWidth = width();
  Settings.MainHeight = height();
  SaveToolbarLayout(*this, ToolbarLayoutPath(), "toolbar");
  Settings.PlaylistCount = tab_Playlist->count();
  Settings.SelectedTabIndex = tab_Playlist->currentIndex();
  settingsFile_->SaveSettings(Settings);
  if (Settings.LoadPrevious) {
    try {
      SaveTabset(TabsetPath());
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
  }
}

void Tmainform::PostTransitionNotice(const TransitionNotice& notice) {
  QCoreApplication::postEvent(this, new TNoticeEvent(notice));
}

void Tmainform::customEvent(QEvent* event) {
  if (event->type() == TNoticeEvent::Kind()) {
    engine_->RunTransition(static_cast<TNoticeEvent*>(event)->Notice);
    return;
  }
  QMainWindow::customEvent(event);
}

bool Tmainform::eventFilter(QObject* watched, QEvent* event) {
  if (watched == trackbar1) {
    if (event->type() == QEvent::MouseButtonPress) {
      Seeking = true;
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
