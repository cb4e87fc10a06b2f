#pragma once
// The application object. Its notify() is the one place where an error that
// a command let through (a file that could not be read or written) reaches
// the user: the text is shown in a message box and the program goes on.

#include <QApplication>
#include <string>

namespace vrl {

// The one way an error reaches the user: a warning box over parent.
void ShowErrorBox(QWidget* parent, const std::string& text);

class TVorlampApplication : public QApplication {
 public:
  TVorlampApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace vrl
