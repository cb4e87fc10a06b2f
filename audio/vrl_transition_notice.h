#pragma once
// How a fired transition sync reaches the window thread. The engine's sync
// callback runs on an audio library thread and only posts the notice; the
// window thread hands each notice it receives to Tbassfader::RunTransition.

#include <cstdint>

namespace vrl {

class Tbassfader;

struct TransitionNotice {
  Tbassfader* Engine = nullptr;
  uint32_t Stream = 0;  // the stream the sync fired on
};

// The window (the GUI posts a queued event; tests keep a queue they pump).
class TNoticeTarget {
 public:
  virtual ~TNoticeTarget() = default;
  // Called on an audio library thread: queue the notice for the window thread
  // and return at once. Must not call into the engine.
  virtual void PostTransitionNotice(const TransitionNotice& notice) = 0;
};

}  // namespace vrl
