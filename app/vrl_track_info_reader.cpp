/*
 * Reads a track's tags and cover on a detached thread per request and posts the result back to the
 * window thread. Workers share an inbox with the reader; its mutex and Owner pointer let a worker
 * post only while the reader lives. A serial number, raised by each Request and Cancel, lets
 * Deliver pass on only the newest request's result.
 */
#include "app/vrl_track_info_reader.h"

#include <QMetaObject>

#include <thread>
#include <utility>

#include "app/track_loader.h"
#include "metadata/vrl_cover_finder.h"
#include "metadata/vrl_multicomposer.h"

namespace vrl {

TTrackInfoReader::TTrackInfoReader(QObject* parent, TReadFile read)
    : QObject(parent), read_(read ? std::move(read) : TReadFile(&TTrackInfoReader::ReadFile)),
      inbox_(std::make_shared<TInbox>()) {
  // Owner is cleared in the destructor under the same lock the workers take.
  inbox_->Owner = this;
}

TTrackInfoReader::~TTrackInfoReader() {
  std::lock_guard lock(inbox_->Mutex);
  inbox_->Owner = nullptr;
}

TTrackInfoReader::TResult TTrackInfoReader::ReadFile(const std::string& path) {
  TResult result;
  Tvrl_multicomposer composer;
  ReadEveryTagKind(composer);
  if (composer.LoadFile(path)) result.Read = composer.Compose();
  if (std::optional<TCoverPicture> cover = FindCover(path)) result.Cover = std::move(cover->bytes);
  return result;
}

void TTrackInfoReader::Request(const TrackRef& track) {
  const uint64_t serial = ++serial_;
  std::thread([inbox = inbox_, read = read_, serial, track, path = track->FileName()] {
    TResult result = read(path);
    // Under the inbox's lock, so the reader cannot go between the look and
    // the post; a call queued to it is dropped with it.
    std::lock_guard lock(inbox->Mutex);
    if (TTrackInfoReader* owner = inbox->Owner)
      QMetaObject::invokeMethod(
          owner, [owner, serial, track, result = std::move(result)] { owner->Deliver(serial, track, result); },
          Qt::QueuedConnection);
  }).detach();
}

void TTrackInfoReader::Cancel() { ++serial_; }

void TTrackInfoReader::Deliver(uint64_t serial, const TrackRef& asked, const TResult& result) {
  // Requests 1 and 2 leave serial_ at 2, so request 1's late result, carrying 1, is dropped.
  if (serial == serial_) emit Read(asked, result);
}

}  // namespace vrl
