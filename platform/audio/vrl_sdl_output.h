#pragma once
// Device 1: the system's default output through SDL2. SDL converts from our
// float stereo format to whatever the device takes. Headless runs use SDL's
// own drivers (SDL_AUDIODRIVER=dummy, or disk with SDL_DISKAUDIOFILE).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/vrl_output_device.h"

namespace vrl {

class TSdlOutput : public TOutputDevice {
 public:
  // nullptr when SDL has no audio driver or the device cannot be opened;
  // error then holds SDL's reason.
  static std::unique_ptr<TSdlOutput> Open(uint32_t rate, TAudioLibrary& library, std::string& error);
  ~TSdlOutput() override;
  bool Start() override;
  bool IsLive() const override { return true; }

 private:
  TSdlOutput(uint32_t device, TAudioLibrary& library) : device_(device), library_(library) {}
  static void Callback(void* self, uint8_t* stream, int len);

  uint32_t device_;
  TAudioLibrary& library_;
};

}  // namespace vrl
