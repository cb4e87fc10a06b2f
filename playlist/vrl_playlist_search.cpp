/*
 * Turns the line edit into the playlist's search field: each text change is re-emitted as
 * queryChanged, Esc clears the text and then asks to leave, Enter asks to play the first filtered
 * row, and gaining focus is announced.
 */
#include "playlist/vrl_playlist_search.h"

#include <QKeyEvent>

namespace vrl {

TPlaylistSearchField::TPlaylistSearchField(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("playlistSearch"));
  setPlaceholderText(tr("Search"));
  setClearButtonEnabled(true);
  connect(this, &QLineEdit::textChanged, this, &TPlaylistSearchField::queryChanged);
}

void TPlaylistSearchField::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // Clearing a non-empty field fires textChanged, so an empty query reaches the filter before
      // leaveRequested.
      clear();
      emit leaveRequested();
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      emit playFirstRequested();
      event->accept();
      return;
    default:
      QLineEdit::keyPressEvent(event);
  }
}

void TPlaylistSearchField::focusInEvent(QFocusEvent* event) {
  // The base handler runs first, so the field already holds the focus when focused is emitted.
  QLineEdit::focusInEvent(event);
  emit focused();
}

}  // namespace vrl
