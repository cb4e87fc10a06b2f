#pragma once
// Writes the tabset in the background a little while after a change, so a
// crash loses at most the last few seconds of edits while the window never
// waits for a file to be written.
//
// The window hands over a snapshot: the tabs' captions and track references
// as they were at one moment (copying references, not records) and the
// resume point. The snapshot is immutable once given; tracks are records
// the window replaces rather than changes, so the writer reads them safely
// on its own thread. Changes in quick succession are written once: the
// write comes the delay after the first change not yet written, so a steady
// stream of edits cannot put it off for ever.
//
// Plain std::thread rather than Qt's threads: the writer it drives is part
// of the Qt-free core, and so this stays testable without an event loop.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "playlist_files/vrl_tabset_saver.h"

namespace vrl {

struct TTabsetSnapshot {
  std::vector<Ttab> Tabs;
  TResumePoint Resume;
};

class Tvrl_tabset_autosave {
 public:
  // Writes to path (through the atomic tabset writer) delay after a change.
  Tvrl_tabset_autosave(std::string path, std::chrono::milliseconds delay);
  // Writes what is still pending, then ends the thread.
  ~Tvrl_tabset_autosave();
  Tvrl_tabset_autosave(const Tvrl_tabset_autosave&) = delete;
  Tvrl_tabset_autosave& operator=(const Tvrl_tabset_autosave&) = delete;

  // Takes snapshot as the newest state; returns at once.
  void Schedule(std::shared_ptr<const TTabsetSnapshot> snapshot);
  // Writes the newest state now, if one is pending, and waits until it is
  // written (for closing the window).
  void Flush();

  // Writes completed, and the message of the last failed one (empty after a
  // success). A failed write leaves the file as it was; the next change
  // tries again.
  uint64_t Writes() const;
  std::string LastError() const;

 private:
  void Run();
  void Write(const TTabsetSnapshot& snapshot);

  const std::string path_;
  const std::chrono::milliseconds delay_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // to the writer: something to do
  std::condition_variable done_;  // to Flush: a write ended
  std::shared_ptr<const TTabsetSnapshot> pending_;
  std::chrono::steady_clock::time_point due_;
  bool writing_ = false;
  bool stop_ = false;
  uint64_t writes_ = 0;
  std::string lastError_;
  std::thread thread_;  // last: starts when everything above is ready
};

}  // namespace vrl
