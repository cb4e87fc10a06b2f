#include "app/tab_bar.h"

#include <QMouseEvent>

namespace vrl {

TTabBar::TTabBar(QWidget* parent) : QTabBar(parent) {
  // Qt's own tab moving is the drag: it starts past the drag distance and
  // moves the pressed (and thereby active) tab while the pointer moves.
  setMovable(true);
  setUsesScrollButtons(true);
  setElideMode(Qt::ElideRight);
}

void TTabBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    const int index = tabAt(event->position().toPoint());
    if (index >= 0 && OnMiddleClick) OnMiddleClick(index);
    event->accept();
    return;
  }
  QTabBar::mousePressEvent(event);
}

}  // namespace vrl
