#include "app/window_placement.h"

#include <algorithm>

namespace vrl {

namespace {

QSize Outer(QSize client, QMargins frame) {
  return {client.width() + frame.left() + frame.right(), client.height() + frame.top() + frame.bottom()};
}

// The screen that shows most of rect; the primary one when none shows any.
QRect BestScreen(const QRect& rect, const QList<QRect>& screens) {
  QRect best = screens.front();
  long long bestArea = 0;
  for (const QRect& s : screens) {
    const QRect overlap = s.intersected(rect);
    const long long area = overlap.isEmpty() ? 0 : static_cast<long long>(overlap.width()) * overlap.height();
    if (area > bestArea) {
      bestArea = area;
      best = s;
    }
  }
  return best;
}

}  // namespace

QSize MinimumClientFor(QSize wanted, QMargins frame, QRect available) {
  const QSize room = available.size().shrunkBy(frame);
  return {std::max(1, std::min(wanted.width(), room.width())), std::max(1, std::min(wanted.height(), room.height()))};
}

TWindowPlacement PlaceWindow(QPoint stored, QSize storedClient, bool firstStart, QSize preferredClient,
                             QSize minimum, QMargins frame, const QList<QRect>& screens) {
  if (screens.isEmpty()) return {stored, storedClient.expandedTo(minimum)};
  const QSize wanted = (firstStart ? preferredClient : storedClient).expandedTo(minimum);
  const QRect screen = firstStart ? screens.front() : BestScreen(QRect(stored, Outer(wanted, frame)), screens);

  // No larger than the screen, no smaller than the minimum this screen allows.
  const QSize room = screen.size().shrunkBy(frame);
  const QSize client = wanted.boundedTo(room).expandedTo(MinimumClientFor(minimum, frame, screen));
  const QSize outer = Outer(client, frame);

  QPoint corner = stored;
  if (firstStart) corner = screen.topLeft() + QPoint((screen.width() - outer.width()) / 2,
                                                     (screen.height() - outer.height()) / 2);
  // Fully inside the screen: the title bar in particular stays in reach.
  corner.setX(std::clamp(corner.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - outer.width())));
  corner.setY(std::clamp(corner.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - outer.height())));
  return {corner, client};
}

}  // namespace vrl
