#include "desktop/app_icon.h"

#include <QString>

// The resources of a static library are registered by hand.
static void InitIconResources() { Q_INIT_RESOURCE(vorlamp_icon); }

namespace vrl {

QIcon VorlampIcon() {
  static const bool registered = (InitIconResources(), true);
  (void)registered;
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/vorlamp/vorlamp-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace vrl
