#pragma once
// An output device pulls mixed frames from the library: a live one from a
// thread of its own in real time, the offline one only when its owner calls
// TAudioLibrary::Render.

#include <cstdint>
#include <memory>
#include <string>

namespace vrl {

class TAudioLibrary;

class TOutputDevice {
 public:
  virtual ~TOutputDevice() = default;
  // Starts pulling; false when the device cannot run.
  virtual bool Start() = 0;
  // Live devices mix in real time and need the library's dispatcher thread.
  virtual bool IsLive() const = 0;
};

// The device with the given number (kNoSoundDevice, kDefaultDevice,
// kOfflineDevice), pulling from library at rate; nullptr when it cannot be
// opened, with the reason in error.
std::unique_ptr<TOutputDevice> OpenOutputDevice(int device, uint32_t rate, TAudioLibrary& library,
                                                std::string& error);

}  // namespace vrl
