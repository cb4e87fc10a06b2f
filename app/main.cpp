// The player's entry: one instance per user. A second start hands its command
// line to the running instance and ends without a window; the first opens the
// main window and runs until it closes.

#include <QFile>
#include <QStringList>

#include "app/mainform.h"
#include "app/settings.h"
#include "app/vrl_application.h"
#include "app/vrl_language.h"
#include "platform/instance/vrl_instance.h"

int main(int argc, char** argv) {
  // The instance lock comes before the application object, so a second start
  // hands its command line over without ever connecting to the display. The
  // kernel drops the lock when this process ends, crash included, so it never
  // blocks a later start. When there is no lock to take (no runtime folder,
  // no lock file), this start runs as the first instance rather than not at
  // all, and does not listen for hand-overs.
  vrl::TInstanceLock lock;
  if (lock.TryAcquire(vrl::kInstanceId) == vrl::TInstanceLock::TResult::OtherHolds)
    return vrl::RunSecondInstance(vrl::kInstanceId, vrl::CompleteCommandLine(argc, argv));

  vrl::TVorlampApplication app(argc, argv);
  vrl::TStartup startup;
  startup.ProgramPath = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
  const std::string programFolder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
  startup.ConfigFolder = vrl::ConfigFolder(programFolder);
  // The language comes before the first widget, which takes its texts when
  // it is built; the window reads the settings again for everything else.
  vrl::Tsettings stored;
  vrl::TSettingsFile(startup.ConfigFolder + "/" + vrl::SettingsFileName(startup.ProgramPath)).LoadSettings(stored);
  vrl::TTranslations translations;
  translations.Install(vrl::LanguageLocale(stored.Language),
                       vrl::TranslationsFolder(QCoreApplication::applicationDirPath()));
  startup.Arguments = QCoreApplication::arguments().mid(1);
  startup.ListenForHandOver = lock.IsHeld();
  startup.RegisterOnBus = true;

  vrl::Tmainform window(std::move(startup));
  window.show();
  return app.exec();
}
