#pragma once
// What ends the opening of a stream early: a cancel from another thread, or a
// deadline for the whole opening (connection, probe and first decoded frame),
// however slowly the data trickles in. Read-only for the opener; the owner
// keeps it alive until the opening has returned.

#include <atomic>
#include <chrono>

namespace vrl {

struct TOpenGuard {
  std::atomic<bool> cancelled{false};
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();

  bool Expired() const { return cancelled.load() || std::chrono::steady_clock::now() >= deadline; }
};

}  // namespace vrl
