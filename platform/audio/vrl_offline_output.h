#pragma once
// The offline device: no clock and no thread. Its owner renders frames with
// TAudioLibrary::Render and runs the syncs with TAudioLibrary::DispatchSyncs,
// so what comes out never depends on timing.

#include "platform/audio/vrl_output_device.h"

namespace vrl {

class TOfflineOutput : public TOutputDevice {
 public:
  bool Start() override { return true; }
  bool IsLive() const override { return false; }
};

}  // namespace vrl
