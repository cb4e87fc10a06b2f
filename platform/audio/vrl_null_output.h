#pragma once
// Device 0, "no sound": mixes in real time on a clock thread and discards the
// result, so streams advance, end and fire their syncs as on a sound card.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/vrl_output_device.h"

namespace vrl {

class TNullOutput : public TOutputDevice {
 public:
  TNullOutput(uint32_t rate, TAudioLibrary& library);
  ~TNullOutput() override;
  bool Start() override;
  bool IsLive() const override { return true; }

 private:
  void Run();

  uint32_t rate_;
  TAudioLibrary& library_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace vrl
