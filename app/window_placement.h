#pragma once
// Where the main window opens: its stored frame corner and client size fitted
// to the screens there are now, so that a window stored on a monitor that is
// gone, or larger than the screen (a scale factor that changed), still opens
// fully visible and reachable.

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace vrl {

struct TWindowPlacement {
  QPoint FrameTopLeft;  // the outer corner, title bar included
  QSize ClientSize;
};

// stored: the frame corner and client size of the last run; firstStart: no
// settings file was there (the window is then centred at preferred size).
// frame: the window manager's frame around the client area (an estimate
// before the window is shown). screens: the available areas of the screens
// (without panels), the primary one first. minimum: the client minimum,
// shrunk where a screen is smaller.
TWindowPlacement PlaceWindow(QPoint stored, QSize storedClient, bool firstStart, QSize preferredClient,
                             QSize minimum, QMargins frame, const QList<QRect>& screens);

// The client minimum the window may ask for on a screen of this available
// area: wanted, or less where the screen (less the frame) is smaller.
QSize MinimumClientFor(QSize wanted, QMargins frame, QRect available);

}  // namespace vrl
