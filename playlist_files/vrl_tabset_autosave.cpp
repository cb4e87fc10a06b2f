/*
 * Runs one background thread that writes the newest tabset snapshot through Tvrl_tabset_saver once
 * its due time comes. Schedule, Flush and the destructor share all state with Run under mutex_.
 * Flush pulls the due time to now and waits for done_, and the destructor sets stop_ so that Run
 * writes any pending snapshot before returning.
 */
#include "playlist_files/vrl_tabset_autosave.h"

#include <exception>
#include <utility>

namespace vrl {

Tvrl_tabset_autosave::Tvrl_tabset_autosave(std::string path, std::chrono::milliseconds delay)
    : path_(std::move(path)), delay_(delay), thread_([this] { Run(); }) {}

Tvrl_tabset_autosave::~Tvrl_tabset_autosave() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Tvrl_tabset_autosave::Schedule(std::shared_ptr<const TTabsetSnapshot> snapshot) {
  if (!snapshot) return;
  {
    std::lock_guard lock(mutex_);
    // The due time is set only when nothing is pending, so later snapshots replace the pending one
    // without moving it: with a 2 s delay, changes at 0 s and 1.5 s are written once, at 2 s.
    if (!pending_) due_ = std::chrono::steady_clock::now() + delay_;
    pending_ = std::move(snapshot);
  }
  wake_.notify_all();
}

void Tvrl_tabset_autosave::Flush() {
  std::unique_lock lock(mutex_);
  due_ = std::chrono::steady_clock::now();
  wake_.notify_all();
  done_.wait(lock, [this] { return !pending_ && !writing_; });
}

uint64_t Tvrl_tabset_autosave::Writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::string Tvrl_tabset_autosave::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

// On stop, whatever is pending is written before the thread ends.
void Tvrl_tabset_autosave::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (!pending_) {
      if (stop_) return;
      wake_.wait(lock, [this] { return pending_ || stop_; });
      continue;
    }
    // When stopping, skip the wait and write at once.
    if (!stop_ && std::chrono::steady_clock::now() < due_) {
      wake_.wait_until(lock, due_);
      continue;
    }
    std::shared_ptr<const TTabsetSnapshot> snapshot = std::move(pending_);
    pending_.reset();
    writing_ = true;
    // Unlocked so Schedule never waits for the file; writing_ keeps Flush waiting meanwhile.
    lock.unlock();
    Write(*snapshot);
    snapshot.reset();  // the last references to removed tracks may go here
    lock.lock();
    writing_ = false;
    done_.notify_all();
  }
}

void Tvrl_tabset_autosave::Write(const TTabsetSnapshot& snapshot) {
  std::string error;
  try {
    Tvrl_tabset_saver saver(path_);
    for (const Ttab& tab : snapshot.Tabs) saver.AddTab(tab);
    saver.SetResume(snapshot.Resume);
    saver.SaveTabs();
  } catch (const std::exception& e) {
    error = e.what();
  }
  std::lock_guard lock(mutex_);
  // A success also clears the previous error.
  if (error.empty()) ++writes_;
  lastError_ = std::move(error);
}

}  // namespace vrl
