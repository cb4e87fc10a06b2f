// A second start's command line reaching the running player: the message
// from the second instance, the text of its shared block, and the rows it
// adds or the playlist it opens.

#include <QTimer>

#include "app/mainform.h"
#include "platform/files/vrl_files.h"
#include "platform/instance/vrl_handover_server.h"
#include "platform/instance/vrl_instance.h"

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
  if (text.empty() || text == lastHandOver_) return;
  lastHandOver_ = text;
  // Folders come along too: they are searched as dropped ones are. Paths on
  // slow mounts are taken unseen, as the player opens them off this thread.
  player_->Open(SplitHandOver(text,
                              [this](const std::string& path) {
                                return player_->OpensSlowly(path) || FileExists(path) || DirectoryExists(path);
                              }),
                TOpenHow::HandOver);

  if (hiddenInTray_) RestoreFromTray();
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  if (!tmr_param->isActive()) tmr_param->start();
}

void Tmainform::tmr_paramTimer() {
  lastHandOver_.clear();
  tmr_param->stop();
}

}  // namespace vrl
