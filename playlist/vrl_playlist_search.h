#pragma once
// The search field of the live filter, for the window to place above a
// playlist: every change of its text is a new query; Esc clears it and
// hands the focus back (the window returns it to the list); Enter asks to
// play the first row the filter shows. Taking the focus announces a search,
// so that the window can ready the filter before the first keystroke.

#include <QLineEdit>

namespace vrl {

class TPlaylistSearchField : public QLineEdit {
  Q_OBJECT
 public:
  explicit TPlaylistSearchField(QWidget* parent = nullptr);

 signals:
  void queryChanged(const QString& query);
  void playFirstRequested();
  void leaveRequested();  // Esc: the text is cleared, the focus should go back
  void focused();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
};

}  // namespace vrl
