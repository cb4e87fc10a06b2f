// A second start's command line reaching the running player: the message
// from the second instance, the text of its shared block, and the rows it
// adds or the playlist it opens.

#include <QTimer>

#include "app/mainform.h"
#include "platform/files/vrl_files.h"
#include "platform/instance/vrl_handover_server.h"
#include "platform/instance/vrl_instance.h"
#include "platform/text/vrl_text.h"
#include "playlist/frm_playlist.h"

namespace vrl {

void Tmainform::StartHandOverListener() {
  tmr_param = new QTimer(this);
  tmr_param->setObjectName(QStringLiteral("tmr_param"));
  tmr_param->setInterval(2000);
  connect(tmr_param, &QTimer::timeout, this, [this] { tmr_paramTimer(); });
  if (!startup_.ListenForHandOver) return;
  handOver_ = new THandOverServer(this);
  // Direct: the second instance is answered after this returns, so its block
  // is still there to be read.
  connect(handOver_, &THandOverServer::HandOverMessage, this, [this] {
    ApplicationEvents1Message(ReadHandOver(std::string(kInstanceId) + "MMF"));
  });
  handOver_->Listen(kInstanceId);
}

void Tmainform::ApplicationEvents1Message(const std::string& text) {
  if (text.empty() || text == LastHandOver) return;
  LastHandOver = text;
  const std::vector<std::string> paths = SplitHandOver(text);

  bool playlist = false;
  for (const std::string& path : paths) {
    const std::string ext = UpperAscii(ExtractFileExt(path));
    if (ext == ".PLS" || ext == ".M3U" || ext == ".WPL") {
      OpenPlaylistFile(path);
      // The playlist's rows are read before they can play.
      const std::string tab = SelectedTab;
      AfterAdditions([this, tab] {
        if (SelectedTab == tab) PlaySelectedTab();
      });
      playlist = true;
      break;
    }
  }
  if (!playlist) {
    if (tab_Playlist->count() == 0) NewTab("Playlist", true);
    Tfrm_PlaylistForm* frame = FrameOf(SelectedTab);
    if (!frame) return;
    const int32_t before = frame->RowCount();
    const std::string tab = SelectedTab;
    QPointer<Tfrm_PlaylistForm> target = frame;
    AddPaths(paths, tab, [this, target, tab, before] {
      if (!target || target->RowCount() <= before) return;
      SetPlayingTab(tab);
      target->Last();
      ShowTrack(target->CurrentTrack());
      if (Settings.AutoParamPlay) {
        PlayState = psStopped;
        DoPlay();
        UpdatePlayingMark();
      }
    });
  }

  if (HiddenInTray) RestoreFromTray();
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  if (!tmr_param->isActive()) tmr_param->start();
}

void Tmainform::tmr_paramTimer() {
  LastHandOver.clear();
  tmr_param->stop();
}

}  // namespace vrl
