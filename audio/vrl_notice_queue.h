#pragma once
// TNoticeQueue: the notice target of a window thread without an event loop
// (the render tool, tests). Notices wait in order until the owner pumps them
// into its engine.
//
// Threads: PostTransitionNotice may run on any thread; the other operations
// run on the owner's (window) thread. The queue may outlive the engines it
// serves: a notice of a destroyed engine is dropped by the engine it is
// pumped into.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "audio/vrl_transition_notice.h"

namespace vrl {

class Tbassfader;

class TNoticeQueue : public TNoticeTarget {
 public:
  void PostTransitionNotice(const TransitionNotice& notice) override;

  size_t Pending() const;
  // Takes the oldest notice; false when none waits.
  bool Pop(TransitionNotice& notice);
  // Hands every waiting notice, oldest first, to engine.RunTransition, also
  // those posted meanwhile; returns how many were handed over.
  size_t Pump(Tbassfader& engine);
  // Waits until a notice waits or timeout has passed; false on timeout.
  bool WaitForNotice(std::chrono::milliseconds timeout);

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<TransitionNotice> queue_;
};

}  // namespace vrl
