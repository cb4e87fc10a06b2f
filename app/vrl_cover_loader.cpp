/*
 * Decodes cover pictures on one worker thread and keeps only the latest request. The window thread
 * stores the bytes, bumps serial_ and overwrites the single pending_ slot. Run takes that slot
 * under mutex_, decodes outside the lock and queues Deliver back to this object's thread. Deliver
 * emits Decoded only while the job's serial still equals serial_.
 */
#include "app/vrl_cover_loader.h"

#include <QMetaObject>

#include <utility>

#include "app/cover_image.h"

namespace vrl {

TCoverLoader::TCoverLoader(QObject* parent) : QObject(parent), worker_([this] { Run(); }) {}

TCoverLoader::~TCoverLoader() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    pending_.reset();
  }
  wake_.notify_one();
  worker_.join();
}

void TCoverLoader::Show(std::string bytes, QSize view) {
  // Sharing the bytes lets a queued job keep them alive after a later Show or Clear replaces
  // bytes_.
  bytes_ = std::make_shared<const std::string>(std::move(bytes));
  Post(view);
}

void TCoverLoader::Refit(QSize view) {
  if (bytes_ && view != view_) Post(view);
}

void TCoverLoader::Clear() {
  bytes_.reset();
  // Bumping the serial makes Deliver drop a decode that is already in progress.
  ++serial_;
  busy_ = false;
  std::lock_guard lock(mutex_);
  pending_.reset();
}

void TCoverLoader::Post(QSize view) {
  view_ = view;
  busy_ = true;
  {
    std::lock_guard lock(mutex_);
    pending_ = TJob{++serial_, bytes_, view};
  }
  wake_.notify_one();
}

void TCoverLoader::Run() {
  for (;;) {
    TJob job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || pending_; });
      if (stopping_) return;
      job = std::move(*pending_);
      pending_.reset();
    }
    QImage picture = DecodeFittedCover(*job.Bytes, job.View);
    // Queued to this object: dropped with it if the window is gone first.
    QMetaObject::invokeMethod(
        this, [this, serial = job.Serial, picture = std::move(picture)] { Deliver(serial, picture); },
        Qt::QueuedConnection);
  }
}

void TCoverLoader::Deliver(uint64_t serial, const QImage& picture) {
  if (serial != serial_) return;  // a newer request or a Clear came since
  busy_ = false;
  emit Decoded(picture);
}

}  // namespace vrl
