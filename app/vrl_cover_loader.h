#pragma once
// Decodes the cover of the shown track on a worker thread of its own, so a
// large or hostile picture never holds up the window. The window thread calls
// every member; results arrive on it as the Decoded signal.

#include <QImage>
#include <QObject>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vrl {

class TCoverLoader : public QObject {
  Q_OBJECT

 public:
  explicit TCoverLoader(QObject* parent = nullptr);
  // Waits for a decoding in progress (bounded by the decoder's own limits).
  ~TCoverLoader() override;

  // Decodes bytes (JPEG, BMP or PNG) fitted to view. Every earlier request
  // becomes stale: its result is dropped, and one not started yet is never
  // decoded. The bytes are kept for Refit.
  void Show(std::string bytes, QSize view);
  // Decodes the kept bytes again when view differs from the last one asked
  // for; nothing without bytes.
  void Refit(QSize view);
  // Forgets the bytes; every request so far becomes stale.
  void Clear();
  // True from a request until its result (or its staleness) has been dealt
  // with on the window thread.
  bool Busy() const { return busy_; }

 signals:
  // The newest request's picture, fitted; a null image when it cannot be
  // decoded or was refused.
  void Decoded(const QImage& picture);

 private:
  struct TJob {
    uint64_t Serial = 0;
    std::shared_ptr<const std::string> Bytes;
    QSize View;
  };

  void Post(QSize view);
  void Run();
  void Deliver(uint64_t serial, const QImage& picture);

  // Window thread only.
  std::shared_ptr<const std::string> bytes_;
  QSize view_;
  uint64_t serial_ = 0;
  bool busy_ = false;

  // Shared with the worker.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<TJob> pending_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace vrl
