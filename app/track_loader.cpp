/*
 * Runs playlist-reading jobs one at a time on a single worker thread. Queue appends on the window
 * thread, and StartNext moves the front job into pending_ under mutex_ and wakes the worker.
 * WorkerLoop takes that job and runs Work or ReadAll, then posts Finished back to the object's
 * thread, where running_ is cleared and the next job starts. done_ and cancel_ are atomics read
 * from both threads. The destructor sets quit_ and cancel_ and joins the worker, so a running job
 * stops between files and its result is never posted.
 */
#include "app/track_loader.h"

#include <QMetaObject>

#include "metadata/vrl_multicomposer.h"
#include "playlist_files/vrl_sheet_tracks.h"

namespace vrl {

void ReadEveryTagKind(Tvrl_multicomposer& composer) {
  auto& tags = composer.TagReader();
  tags.SetTagKindsMpeg(kTagKindsAll);
  tags.SetTagKindsAac(kTagKindsAll);
  tags.SetTagKindsApe(kTagKindsAll);
  tags.SetTagKindsMpc(kTagKindsAll);
  tags.SetTagKindsOfr(kTagKindsAll);
  tags.SetTagKindsTta(kTagKindsAll);
  tags.SetTagKindsWv(kTagKindsAll);
}

// worker_ is declared last, so the thread starts only after mutex_, wake_, pending_ and the flags
// are built.
TTrackLoader::TTrackLoader() : worker_([this] { WorkerLoop(); }) {}

TTrackLoader::~TTrackLoader() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    cancel_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

void TTrackLoader::Queue(TJob job) {
  queue_.push_back(std::move(job));
  // While a job runs, the new one waits; the Finished hop calls StartNext when the job is done.
  if (!running_) StartNext();
}

void TTrackLoader::StartNext() {
  if (queue_.empty()) return;
  auto job = std::make_unique<TJob>(std::move(queue_.front()));
  queue_.pop_front();
  running_ = true;
  // done_ is reset before the worker is woken, so Done() counts from zero for this job.
  done_ = 0;
  if (job->Started) job->Started(static_cast<int>(job->Paths.size()));
  {
    std::lock_guard lock(mutex_);
    pending_ = std::move(job);
  }
  wake_.notify_one();
}

TTrackArray TTrackLoader::ReadAll(const TJob& job, std::atomic<int>& done, const std::atomic<bool>& cancel) {
  Tvrl_multicomposer composer;
  ReadEveryTagKind(composer);
  // New paths: an image whose cue sheet comes along gives the sheet's rows only.
  const std::vector<std::string> paths = job.Previous.empty() ? WithoutSheetImages(job.Paths) : job.Paths;
  TTrackArray tracks;
  tracks.reserve(paths.size());
  for (size_t i = 0; i < paths.size() && !cancel; ++i) {
    const std::string& path = paths[i];
    // When Previous is shorter than Paths, the extra paths are read as new ones.
    TrackRef previous = i < job.Previous.size() ? job.Previous[i] : nullptr;
    if (previous && previous->IsPart()) {
      tracks.push_back(ComposePart(previous, composer));
    } else if (previous) {
      tracks.push_back(composer.LoadFile(path) ? composer.Compose() : previous);
    } else {
      for (TrackRef& track : ExpandPath(path, composer)) tracks.push_back(std::move(track));
    }
    // This counts paths, not tracks: a cue sheet that expands into 12 parts adds 1.
    done.fetch_add(1, std::memory_order_relaxed);
  }
  return tracks;
}

void TTrackLoader::WorkerLoop() {
  for (;;) {
    std::unique_ptr<TJob> job;
    {
      std::unique_lock lock(mutex_);
      // The predicate guards against spurious wakeups. quit_ is tested first, so a job pending at
      // shutdown is never run.
      wake_.wait(lock, [this] { return quit_ || pending_; });
      if (quit_) return;
      job = std::move(pending_);
    }
    TTrackArray tracks;
    if (job->Work)
      job->Work();
    else
      tracks = ReadAll(*job, done_, cancel_);
    // Only the destructor sets cancel_, so a cancelled job exits here without posting its partial
    // tracks.
    if (cancel_) return;
    // Back to the window thread; dropped when the loader is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, finished = std::move(job->Finished), tracks = std::move(tracks)]() mutable {
          // running_ is cleared before Finished, so a Queue made inside Finished starts at once
          // and the StartNext below is skipped.
          running_ = false;
          if (finished) finished(std::move(tracks));
          if (!running_) StartNext();
        },
        Qt::QueuedConnection);
  }
}

}  // namespace vrl
