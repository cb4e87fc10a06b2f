#pragma once
// TTrackLoader: reads the files of playlist additions on a worker thread, so
// the window stays responsive while thousands of files are read; other slow
// file-system work (planning a drop) runs there too, in the same queue.
//
// Jobs run one after the other, in the order they were queued. A job reads
// its files in list order with a composer of its own (every tag kind on) and
// hands the whole batch back at once, on the window thread, through its
// Finished callback. While it runs, Done() counts the files read so far (for
// the wait gauge).
//
// Threads: every member is called on the window thread; the worker touches
// only the job it was given. Destroying the loader cancels the running job
// and drops the queued ones: their Finished callbacks never run.

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "playlist/class_track.h"

namespace vrl {

class Tvrl_multicomposer;

// Sets every tag-kind group of the composer's tag reader to read all kinds
// (APE over ID3v2 over ID3v1), as the window's readers do.
void ReadEveryTagKind(Tvrl_multicomposer& composer);

class TTrackLoader : public QObject {
  Q_OBJECT

 public:
  struct TJob {
    // One entry per row to come. An entry with a track is a re-read: the
    // track stays when its file cannot be read (a part of an image keeps its
    // texts and range). An entry without one is a new path: a file that
    // cannot be read gives an empty track with only the path as FileName; a
    // cue sheet gives one track per part, and an image whose sheet is among
    // the new paths gives none.
    std::vector<std::string> Paths;
    TTrackArray Previous;
    // Other work for the worker (planning a drop): run there instead of
    // reading Paths; Finished then gets no tracks.
    std::function<void()> Work;
    // Called once with the tracks, in path order (one per path for re-reads).
    std::function<void(TTrackArray tracks)> Finished;
    // Called on the window thread when the job starts reading.
    std::function<void(int total)> Started;
  };

  TTrackLoader();
  ~TTrackLoader() override;

  void Queue(TJob job);
  // A job is reading or waiting.
  bool Busy() const { return running_ || !queue_.empty(); }
  // Files read of the running job.
  int Done() const { return done_.load(std::memory_order_relaxed); }

  // Reads the files of a job on the calling thread (the worker's body).
  static TTrackArray ReadAll(const TJob& job, std::atomic<int>& done, const std::atomic<bool>& cancel);

 private:
  void StartNext();
  void WorkerLoop();

  std::deque<TJob> queue_;  // window thread only
  bool running_ = false;    // window thread only

  std::mutex mutex_;
  std::condition_variable wake_;
  std::unique_ptr<TJob> pending_;  // handed to the worker under mutex_
  bool quit_ = false;
  std::atomic<bool> cancel_{false};
  std::atomic<int> done_{0};
  std::thread worker_;
};

}  // namespace vrl
