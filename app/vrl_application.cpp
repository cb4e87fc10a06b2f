#include "app/vrl_application.h"

#include <QMessageBox>
#include <exception>

namespace vrl {

TVorlampApplication::TVorlampApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Vorlamp"));
  setApplicationDisplayName(QStringLiteral("Vorlamp"));
}

bool TVorlampApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    QMessageBox::warning(activeWindow(), QStringLiteral("Vorlamp"), QString::fromUtf8(e.what()));
  }
  return false;
}

}  // namespace vrl
