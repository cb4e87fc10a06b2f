#include "app/vrl_application.h"

#include <QMessageBox>
#include <exception>

namespace vrl {

void ShowErrorBox(QWidget* parent, const std::string& text) {
  QMessageBox::warning(parent, QStringLiteral("Vorlamp"), QString::fromStdString(text));
}

TVorlampApplication::TVorlampApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The name only: a display name set here would be appended (" — Vorlamp")
  // to every window title, and the titles are exactly what the windows set.
  setApplicationName(QStringLiteral("Vorlamp"));
}

bool TVorlampApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowErrorBox(activeWindow(), e.what());
  }
  return false;
}

}  // namespace vrl
