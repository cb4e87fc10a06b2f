// Paths from outside: files and folders dropped from a file manager, the two
// add dialogs and the file copy tool; and the cover picture of the shown track.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <cstdio>
#include <fstream>
#include <memory>

#include "app/mainform.h"
#include "app/track_loader.h"
#include "app/vrl_cover_loader.h"
#include "audio/plugin_manager.h"
#include "platform/files/vrl_files.h"
#include "playlist/dlg_adddir.h"
#include "playlist/dlg_addfiles.h"
#include "playlist/frm_filecopy.h"
#include "playlist/frm_playlist.h"
#include "playlist/vrl_folder_collector.h"

namespace vrl {

namespace {

std::vector<std::string> LocalPaths(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  return paths;
}

// The room the cover has in its panel, with margins.
QSize CoverArea(const QLabel* cover) {
  return (cover->parentWidget()->contentsRect().size() - QSize(12, 12)).expandedTo(QSize(16, 16));
}

}  // namespace

void Tmainform::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalPaths(event->mimeData()).empty()) event->acceptProposedAction();
}

void Tmainform::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalPaths(event->mimeData()).empty()) event->acceptProposedAction();
}

void Tmainform::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = LocalPaths(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  player_->Open(paths, TOpenHow::Drop);
}

// The folders are searched on the loader's worker, behind the additions
// queued before; the plan's tabs and additions follow on the window thread.
void Tmainform::WMDropFiles(const std::vector<std::string>& paths) {
  TFolderCollectOptions options;
  options.InclSubDirs = settings_.InclSubDirs;
  options.TabPerFolder = settings_.TabPerFolder;
  auto plan = std::make_shared<std::vector<TDropStep>>();
  TTrackLoader::TJob job;
  job.Work = [plan, paths, extensions = addOnList_->PlayableExtensions(), options] {
    *plan = PlanDrop(paths, extensions, options);
  };
  job.Finished = [this, plan](TTrackArray) { ApplyDropPlan(*plan); };
  loader_->Queue(std::move(job));
}

void Tmainform::ApplyDropPlan(const std::vector<TDropStep>& plan) {
  std::string failures;
  for (const TDropStep& step : plan) {
    switch (step.kind) {
      case TDropStep::Kind::LoadTabset:
        // One unreadable tabset does not stop the rest of the drop.
        try {
          LoadTabset(step.Path);
        } catch (const std::exception& e) {
          failures += std::string(failures.empty() ? "" : "\n") + e.what();
        }
        break;
      case TDropStep::Kind::FolderTab:
        AddPaths(step.Paths, NewTab(step.TabName, settings_.SetFocusOnTabDir));
        break;
      case TDropStep::Kind::OpenPlaylist:
        OpenPlaylistFile(step.Path);
        break;
      case TDropStep::Kind::AddToSelected:
        AddPaths(step.Paths, selectedTab_);
        break;
    }
  }
  if (!failures.empty()) ShowError(failures);
}

void Tmainform::AddFileClick() {
  Tdlg_addFilesForm dialog(this);
  for (const std::string& ext : addOnList_->PlayableExtensions()) dialog.AddAcceptedExtension(ext);
  dialog.SetPrevDirectory(settings_.PrevDirectory);
  dialog.exec();
  settings_.PrevDirectory = dialog.PrevDirectory();
  if (!dialog.ChosenPaths().empty()) AddPaths(dialog.ChosenPaths(), selectedTab_);
}

void Tmainform::BtnAddDirClick() {
  Tdlg_addDirForm dialog(this);
  std::vector<std::string> extensions;
  for (int i = 0; i < addOnList_->EntryCount(); ++i) extensions.push_back(addOnList_->EntryAt(i)->Extension);
  dialog.FillMasks(AddDirMaskText(extensions));
  dialog.SetPrevDirectory(settings_.PrevDirectory);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    dialog.adjustSize();
    dialog.move(screen->availableGeometry().center() - dialog.rect().center());
  }
  dialog.exec();
  settings_.PrevDirectory = dialog.PrevDirectory();
  if (!dialog.FoundFiles().empty()) AddPaths(dialog.FoundFiles(), selectedTab_);
}

void Tmainform::PlaylistDirectory1Click() {
  Tfrm_filecopy tool(this);
  Tfrm_PlaylistForm* frame = FrameOf(selectedTab_);
  tool.SetPlaylistFiles(frame ? frame->FileNames() : std::vector<std::string>());
  tool.exec();
}

std::string Tmainform::CoverPath() const { return configFolder_ + "/cover.jpg"; }

// The panel keeps what it shows until the new picture has been decoded on the
// loader's thread; a result for a picture no longer asked for is dropped there.
void Tmainform::ShowCover(const std::optional<std::string>& picture) {
  if (!coverLoader_) {
    coverLoader_ = new TCoverLoader(this);
    coverLoader_->setObjectName(QStringLiteral("coverLoader"));
    connect(coverLoader_, &TCoverLoader::Decoded, this, [this](const QImage& fitted) {
      if (fitted.isNull()) {
        img_cover->hide();
        return;
      }
      img_cover->setPixmap(QPixmap::fromImage(fitted));
      img_cover->show();
    });
  }
  if (!picture) {
    coverLoader_->Clear();
    img_cover->hide();
    return;
  }
  // The picture also goes to a file, for other programs that show what plays.
  const std::string path = CoverPath();
  std::remove(path.c_str());
  try {
    WriteFileAtomic(path, *picture);
  } catch (const std::exception&) {
    // The display needs only the decoded picture.
  }
  coverLoader_->Show(*picture, CoverArea(img_cover));
}

void Tmainform::FitCover() {
  if (coverLoader_) coverLoader_->Refit(CoverArea(img_cover));
}

}  // namespace vrl
