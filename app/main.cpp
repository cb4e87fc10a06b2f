// The player's entry: one instance per user. A second start hands its command
// line to the running instance and ends without a window; the first opens the
// main window and runs until it closes.

#include <QFile>
#include <QStringList>

#include "app/mainform.h"
#include "app/settings.h"
#include "app/vrl_application.h"
#include "platform/instance/vrl_instance.h"

int main(int argc, char** argv) {
  // Before any window exists: the lock is held until the process ends, and the
  // kernel lets go of it even after a crash. A lock that cannot be taken for
  // another reason lets this start run as the first instance.
  vrl::TInstanceLock lock;
  if (lock.TryAcquire(vrl::kInstanceId) == vrl::TInstanceLock::TResult::OtherHolds)
    return vrl::RunSecondInstance(vrl::kInstanceId, vrl::CompleteCommandLine(argc, argv));

  vrl::TVorlampApplication app(argc, argv);
  vrl::TStartup startup;
  startup.ProgramPath = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
  const std::string programFolder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
  startup.ConfigFolder = vrl::ConfigFolder(programFolder);
  startup.Arguments = QCoreApplication::arguments().mid(1);
  startup.ListenForHandOver = lock.IsHeld();

  vrl::Tmainform window(std::move(startup));
  window.show();
  return app.exec();
}
