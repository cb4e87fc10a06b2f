// The tray: one main icon, shown while the window is hidden in the tray, and
// five transport buttons, all with the same menu; hiding to the tray and
// coming back; the stand-in of the title-bar button.

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QSysInfo>
#include <QSystemTrayIcon>
#include <QToolButton>

#include "app/dlg_settings.h"
#include "app/mainform.h"
#include "audio/vrl_bass_fader.h"

namespace vrl {

std::string GetWindowsVersion() {
  // Names this platform; only "WinVista" would do without the title-bar button.
  const QString kernel = QSysInfo::kernelType();
  return kernel.isEmpty() ? std::string() : (kernel.left(1).toUpper() + kernel.mid(1)).toStdString();
}

void Tmainform::BuildTray() {
  struct TIconDef {
    const char* name;
    QAction* command;
  };
  // In the order they are created; the main icon first.
  const TIconDef defs[] = {{"TrayIcon", nullptr},       {"TrayNext", actNext}, {"TrayPrevious", actPrevious},
                           {"TrayStop", actStop},       {"TrayPause", actPause}, {"TrayPlay", actPlay}};
  for (const TIconDef& def : defs) {
    auto* icon = new QSystemTrayIcon(this);
    icon->setObjectName(QString::fromLatin1(def.name));
    icon->setContextMenu(popTray);
    if (def.command) {
      icon->setIcon(def.command->icon());
      icon->setToolTip(def.command->text());
      connect(icon, &QSystemTrayIcon::activated, this, [command = def.command](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Trigger) command->trigger();
      });
      icon->show();
    } else {
      TrayIcon = icon;
      icon->setIcon(windowIcon().isNull() ? QApplication::style()->standardIcon(QStyle::SP_MediaVolume) : windowIcon());
      icon->setToolTip(QStringLiteral("Vorlamp"));
      connect(icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) RestoreFromTray();
      });
    }
  }

  if (GetWindowsVersion() != "WinVista") {
    auto* button = new QToolButton(menuBar());
    button->setObjectName(QStringLiteral("JvCaptionButton1"));
    button->setDefaultAction(actMinimizeToTray);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    menuBar()->setCornerWidget(button, Qt::TopRightCorner);
  }
}

void Tmainform::JvCaptionButton1Click() {
  // Without a tray to come back from, hiding would lose the window: it is
  // minimised instead.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    showMinimized();
    return;
  }
  TrayIcon->show();
  hide();
  hiddenInTray_ = true;
}

void Tmainform::RestoreFromTray() {
  hiddenInTray_ = false;
  showNormal();
  raise();
  activateWindow();
  TrayIcon->hide();
}

void Tmainform::Properties1Click() {
  Tdlg_settingsForm dialog(settings_, programFolder_ + "/decoder/dec_config.txt", this);
  Tbassfader& engine = player_->Engine();
  TTransitionChoice transition;
  transition.Crossfade = engine.OverlapMs() > 100;
  if (transition.Crossfade) transition.OverlapMs = engine.OverlapMs();
  dialog.SetTransition(transition);
  dialog.exec();
  // Applied whether or not anything changed; the window starts opaque.
  setWindowOpacity(settings_.Transparency ? (settings_.TransparValue & 0xFF) / 255.0 : 1.0);
  player_->SetPlayHandedOver(settings_.AutoParamPlay);
  const TTransitionChoice chosen = dialog.Transition();
  engine.SetTransition(chosen.Crossfade ? chosen.OverlapMs : 0, true, true);
  player_->ApplyAudioSettings(settings_);
}

}  // namespace vrl
