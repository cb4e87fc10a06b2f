// The player's entry. The main window grows here as the shell is built;
// for now it opens an empty window.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Vorlamp"));
  window.resize(640, 480);
  window.show();
  return app.exec();
}
