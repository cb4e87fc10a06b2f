#pragma once
// The application's icon (a lamp lighting a loudspeaker), for the window, the
// tray and the dialogs: the drawing's PNG renderings at 16, 32, 48, 64, 128
// and 256 pixels, compiled into the program as resources under ":/vorlamp/".
// Needs a QGuiApplication; never null.

#include <QIcon>

namespace vrl {

QIcon VorlampIcon();

}  // namespace vrl
