/*
 * Keeps transition notices in a mutex-guarded deque: any thread posts and wakes waiters, while the
 * owner's thread waits, then pumps them oldest first into an engine.
 */
#include "audio/vrl_notice_queue.h"

#include "audio/vrl_bass_fader.h"

namespace vrl {

void TNoticeQueue::PostTransitionNotice(const TransitionNotice& notice) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(notice);
  }
  // Notifying after the lock is released lets a woken waiter take the mutex at once.
  posted_.notify_all();
}

size_t TNoticeQueue::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

bool TNoticeQueue::Pop(TransitionNotice& notice) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty()) return false;
  notice = queue_.front();
  queue_.pop_front();
  return true;
}

// The lock is not held while the engine runs: a transition may post again.
size_t TNoticeQueue::Pump(Tbassfader& engine) {
  size_t count = 0;
  // Each notice is popped under the lock anew, so notices a transition posts are handed over in
  // the same pump.
  for (TransitionNotice notice; Pop(notice); ++count) engine.RunTransition(notice);
  return count;
}

bool TNoticeQueue::WaitForNotice(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate returns at once when a notice already waits and ignores spurious wakeups.
  return posted_.wait_for(lock, timeout, [&] { return !queue_.empty(); });
}

}  // namespace vrl
