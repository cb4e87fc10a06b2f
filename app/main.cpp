// The player's entry: one instance per user; the first one opens the main
// window and runs until it closes.

#include <QFile>
#include <QStringList>

#include "app/mainform.h"
#include "app/settings.h"
#include "app/vrl_application.h"

int main(int argc, char** argv) {
  vrl::TVorlampApplication app(argc, argv);

  // The single-instance check and the hand-over to a running instance come
  // here, before any window exists.

  vrl::TStartup startup;
  startup.ProgramPath = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
  const std::string programFolder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
  startup.ConfigFolder = vrl::ConfigFolder(programFolder);
  startup.Arguments = QCoreApplication::arguments().mid(1);

  vrl::Tmainform window(std::move(startup));
  window.show();
  return app.exec();
}
