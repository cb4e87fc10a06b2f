#include "platform/audio/vrl_null_output.h"

#include <chrono>

#include "platform/audio/vrl_audio_library.h"

namespace vrl {

namespace {
constexpr auto kPeriod = std::chrono::milliseconds(20);  // about an SDL buffer of 1024 frames
constexpr auto kMaxLag = std::chrono::milliseconds(200);
}  // namespace

TNullOutput::TNullOutput(uint32_t rate, TAudioLibrary& library) : rate_(rate), library_(library) {}

TNullOutput::~TNullOutput() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool TNullOutput::Start() {
  if (!thread_.joinable()) thread_ = std::thread(&TNullOutput::Run, this);
  return true;
}

void TNullOutput::Run() {
  const size_t frames = rate_ / 50;
  std::vector<float> buffer(frames * 2);
  auto next = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    lock.unlock();
    library_.MixFromDevice(buffer.data(), frames);
    lock.lock();
    next += kPeriod;
    const auto now = std::chrono::steady_clock::now();
    if (now - next > kMaxLag) next = now;  // after a stall, do not race to catch up
    wake_.wait_until(lock, next, [&] { return quit_; });
  }
}

}  // namespace vrl
