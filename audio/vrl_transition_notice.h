#pragma once
// How a fired transition sync reaches the window thread. The engine's sync
// callback runs on an audio library thread and only posts the notice; the
// window thread hands each notice it receives to its own engine's
// Tbassfader::RunTransition. The same road brings the end of an address's
// opening, which runs on a worker thread of the engine.
//
// A notice names its engine by identity, not by address: a notice still queued
// when its engine is destroyed is harmless, and any engine drops it.

#include <cstdint>

namespace vrl {

struct TransitionNotice {
  uint64_t Engine = 0;   // Tbassfader::Id() of the engine whose sync fired
  uint32_t Stream = 0;   // the stream the sync fired on
  uint64_t Attempt = 0;  // not 0: the opening attempt that has ended (no sync fired)
};

// The window (the GUI posts a queued event; the render tool and tests keep a
// TNoticeQueue they pump).
class TNoticeTarget {
 public:
  virtual ~TNoticeTarget() = default;
  // Called on an audio library or engine worker thread: queue the notice for the window thread
  // and return at once. Must not call into the engine.
  virtual void PostTransitionNotice(const TransitionNotice& notice) = 0;
};

}  // namespace vrl
