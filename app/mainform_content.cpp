// Turning paths into rows (additions, re-reads, playlist files) and the
// playlist commands that load, save and remove rows.

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <unordered_map>

#include "app/mainform.h"
#include "app/track_loader.h"
#include "platform/files/vrl_files.h"
#include "playlist/frm_playlist.h"
#include "playlist_files/vrl_playlist_manager.h"

namespace vrl {

// Reports whether the loader still has queued or running work; additions, tag re-reads and the
// folder searches of drops all go through this one loader.
bool Tmainform::AdditionPending() const { return loader_->Busy(); }

// Queues a job with no paths whose only callback calls done, so done runs after the jobs queued
// before it have finished; the track array it gets is ignored.
void Tmainform::AfterAdditions(std::function<void()> done) {
  TTrackLoader::TJob job;
  job.Finished = [done = std::move(done)](TTrackArray) { done(); };
  loader_->Queue(std::move(job));
}

void Tmainform::ShowWait(int total) {
  // A total of zero still gets the range 0 to 1, because a QProgressBar whose minimum equals its
  // maximum shows a busy animation instead of a count.
  GaugeWait->setRange(0, total > 0 ? total : 1);
  GaugeWait->setValue(0);
  // Over the list, never over the seek bar below it.
  const QRect list = tab_Playlist->geometry();
  // Centred across the list and at most 48 pixels below its top. For a list at (5,5) sized 800x500
  // and the 340x64 panel: x = 5 + 460/2 = 235, y = 5 + min(48, 436) = 53. A list narrower than the
  // panel puts the panel at the list's left edge.
  PanelWait->move(list.left() + std::max(0, (list.width() - PanelWait->width()) / 2),
                  list.top() + std::max(0, std::min(48, list.height() - PanelWait->height())));
  PanelWait->show();
  PanelWait->raise();
  // Fills the label and gauge at once, so they are right before the first tick of waitTimer_.
  UpdateWaitGauge();
  waitTimer_->start();
}

// Names the file being read and counts them ("12 of 40").
void Tmainform::UpdateWaitGauge() {
  // Done() is the count of files read so far, and it also selects the name shown. With 40 paths
  // and 12 done, index 12 names the 13th file, the one being read; the min keeps the index at 39
  // once all 40 are done.
  const int done = loader_->Done();
  GaugeWait->setValue(done);
  // Without stored paths no file can be named; the check also keeps size() - 1 below from wrapping
  // around on an empty list.
  if (waitPaths_.empty()) return;
  const std::string& path = waitPaths_[std::min<size_t>(static_cast<size_t>(done), waitPaths_.size() - 1)];
  const QString text = tr("Adding to %1: %2").arg(waitTab_, QFile::decodeName(QByteArray::fromStdString(ExtractFileName(path))));
  // Eliding in the middle keeps both the tab name at the start and the file's extension at the end
  // visible in the fixed-width label.
  LabelWait->setText(LabelWait->fontMetrics().elidedText(text, Qt::ElideMiddle, LabelWait->width()));
}

void Tmainform::HideWait() {
  waitTimer_->stop();
  waitPaths_.clear();
  PanelWait->hide();
}

void Tmainform::AddPaths(const std::vector<std::string>& paths, const std::string& tabName,
                         std::function<void()> done) {
  std::string target = tabName;
  // With no tab at all, a new "Playlist" tab takes the rows whatever tabName was; NewTab returns
  // the name it actually gave, which is what is looked up next.
  if (tab_Playlist->count() == 0) target = NewTab("Playlist", true);
  // The rows go to this frame, even when another tab takes its name later;
  // when it is closed before the files are read, they are dropped.
  QPointer<Tfrm_PlaylistForm> frame = FrameOf(target);
  // Nothing is queued for an unknown tab, but done still runs, so a caller chaining on it is not
  // left waiting.
  if (!frame) {
    if (done) done();
    return;
  }
  TTrackLoader::TJob job;
  job.Paths = paths;
  // Runs when the loader starts this job, which may be after earlier jobs; the caption is read
  // then, so a rename made in between is what the panel shows.
  job.Started = [this, frame, paths](int total) {
    waitPaths_ = paths;
    const int index = frame ? tab_Playlist->indexOf(frame->parentWidget()) : -1;
    waitTab_ = index >= 0 ? tab_Playlist->tabText(index) : QString();
    ShowWait(total);
  };
  // The wait panel is hidden even when the frame is gone. The next file is recomputed only while
  // something plays, since the new rows can change what follows the playing row.
  job.Finished = [this, frame, done = std::move(done)](TTrackArray tracks) {
    if (frame) frame->AddTracks(tracks);
    HideWait();
    if (!player_->PlayingTab().empty()) player_->RefreshNextFile();
    if (done) done();
  };
  loader_->Queue(std::move(job));
}

void Tmainform::ReloadTags(const std::string& tabName) {
  QPointer<Tfrm_PlaylistForm> frame = FrameOf(tabName);
  if (!frame) return;
  TTrackLoader::TJob job;
  job.Previous = frame->GetTracks();
  job.Paths.reserve(job.Previous.size());
  // One path per current row, in row order, so the loader's tracks[i] answers previous[i].
  for (const TrackRef& track : job.Previous) job.Paths.push_back(track->FileName());
  job.Started = [this, frame, paths = job.Paths](int total) {
    waitPaths_ = paths;
    const int index = frame ? tab_Playlist->indexOf(frame->parentWidget()) : -1;
    waitTab_ = index >= 0 ? tab_Playlist->tabText(index) : QString();
    ShowWait(total);
  };
  // previous is copied into the callback so the match below compares against the rows as they were
  // when the job was queued.
  job.Finished = [this, frame, previous = job.Previous](TTrackArray tracks) {
    HideWait();
    if (!frame) return;
    // Rows may have been removed or moved while the files were read: each
    // row that still holds a re-read track gets its new record.
    std::unordered_map<const Ttrack*, TrackRef> renewed;
    // Keyed by track object, not by index: a row removed or moved meanwhile shifts indices but
    // keeps its pointer. Results past the shorter of the two arrays are ignored, and a track shown
    // in two rows gets its new record in both.
    for (size_t i = 0; i < previous.size() && i < tracks.size(); ++i) renewed[previous[i].get()] = tracks[i];
    TTrackArray rows = frame->GetTracks();
    for (TrackRef& row : rows) {
      auto it = renewed.find(row.get());
      if (it != renewed.end()) row = it->second;
    }
    // Rows whose track was not re-read, such as ones added meanwhile, keep their old record.
    frame->ReplaceTracks(rows);
  };
  loader_->Queue(std::move(job));
}

void Tmainform::OpenPlaylistFile(const std::string& path) {
  // The tab is named after the file without folder or extension: "/music/road.m3u" gives "road".
  const std::string name = StripFileExt(ExtractFileName(path));
  const std::string tab = NewTab(name, settings_.SetFocusOnTabPlaylist);
  TTrackArray tracks;
  // A missing file leaves the new tab empty, with no error shown.
  if (FileExists(path)) {
    try {
      player_->PlaylistManager().LoadPlaylist(path, tracks);
    } catch (const std::exception& e) {
      // The tab stays empty; the reason is shown as any error is.
      ShowErrorLater(e.what());
      // Whatever the failed load had already put in tracks is dropped, so the tab gets nothing.
      tracks.clear();
    }
  }
  Tfrm_PlaylistForm* frame = FrameOf(tab);
  if (frame && !tracks.empty()) {
    frame->AddTracks(tracks);
    // The rows first carry only what the playlist file held; their tags are then read on the
    // loader, with the wait panel shown.
    ReloadTags(tab);
  }
}

void Tmainform::RemoveRows(bool all) {
  Tfrm_PlaylistForm* frame = FrameOf(selectedTab_);
  if (!frame) return;
  // With all set every row goes, else the selected ones; the next file is recomputed because the
  // removed rows may have held it.
  frame->RemoveRows(all);
  player_->RefreshNextFile();
}

void Tmainform::SavePlaylist(const std::string& path) {
  Tfrm_PlaylistForm* frame = FrameOf(selectedTab_);
  if (!frame) return;
  // Exceptions from the playlist manager are not caught here and reach the caller.
  player_->PlaylistManager().SavePlaylist(path, frame->GetTracks());
}

void Tmainform::OpenPlaylistDialog() {
  const QString file = QFileDialog::getOpenFileName(
      this, tr("Load playlist"), {},
      tr("Supported Playlist (*.pls *.m3u *.wpl);;Standard Playlist (pls) (*.pls);;"
         "WinAmp Playlist (m3u) (*.m3u);;Windows Media Playlist (wpl) (*.wpl)"));
  // encodeName gives the local 8-bit form of the path, the form the std::string paths elsewhere
  // use.
  if (!file.isEmpty()) OpenPlaylistFile(QFile::encodeName(file).toStdString());
}

void Tmainform::SavePlaylistDialog() {
  // Kept index for index with filters: the filterSelected handler maps a filter's position to the
  // suffix at the same position.
  static const char* const kSuffixes[] = {"pls", "m3u", "wpl"};
  const QStringList filters = {tr("Standard Playlist (pls) (*.pls)"), tr("WinAmp Playlist (m3u) (*.m3u)"),
                               tr("Windows Media Playlist (wpl) (*.wpl)")};
  QFileDialog dialog(this, tr("Save playlist"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(filters);
  // The first filter (pls) is the one the dialog starts on, so its suffix is the starting default.
  dialog.setDefaultSuffix(QString::fromLatin1(kSuffixes[0]));
  // A name typed without extension gets the one of the chosen file type.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& filter) {
    const qsizetype i = filters.indexOf(filter);
    if (i >= 0) dialog.setDefaultSuffix(QString::fromLatin1(kSuffixes[i]));
  });
  // Cancelled, or accepted with nothing chosen: nothing is written.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  SavePlaylist(QFile::encodeName(dialog.selectedFiles().first()).toStdString());
}

}  // namespace vrl
