#pragma once
// Reads a shown track's tags and cover off the window thread, for files the
// window must not open itself (those on a network or user-space mount, where
// any look at the file may wait as long as the mount likes). The window
// thread calls every member; results arrive on it as the Read signal.
//
// Each request runs on a thread of its own that nobody waits for: one that
// the system holds up is left behind, also when the reader goes, and what it
// finds then is dropped.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "playlist/class_track.h"

namespace vrl {

class TTrackInfoReader : public QObject {
  Q_OBJECT

 public:
  // What a file gives: its record as read (null when it cannot be read) and
  // its cover picture's bytes.
  struct TResult {
    TrackRef Read;
    std::optional<std::string> Cover;
  };
  // Runs on a worker; must use nothing that the window may destroy.
  using TReadFile = std::function<TResult(const std::string& path)>;

  // read: by default every tag kind and the technical fields of the file,
  // and its embedded or folder cover.
  explicit TTrackInfoReader(QObject* parent = nullptr, TReadFile read = {});
  // Returns at once; results still to come are dropped.
  ~TTrackInfoReader() override;

  // Reads track's file; every earlier request becomes stale.
  void Request(const TrackRef& track);
  // Every request so far becomes stale.
  void Cancel();

 signals:
  // The newest request's track and what its file gave.
  void Read(const TrackRef& asked, const TTrackInfoReader::TResult& result);

 private:
  // What the workers reach: the reader while it lives.
  struct TInbox {
    std::mutex Mutex;
    TTrackInfoReader* Owner = nullptr;
  };

  static TResult ReadFile(const std::string& path);
  void Deliver(uint64_t serial, const TrackRef& asked, const TResult& result);

  TReadFile read_;
  std::shared_ptr<TInbox> inbox_;
  uint64_t serial_ = 0;
};

}  // namespace vrl
