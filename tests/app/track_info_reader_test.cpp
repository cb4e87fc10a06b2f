#include "app/vrl_track_info_reader.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vrl {
namespace {

// Reads of the names in it wait until it opens; it counts the reads that have ended.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int ended = 0;

  void Pass() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return open; });
  }
  void End() {
    std::lock_guard lock(mutex);
    ++ended;
    changed.notify_all();
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  bool WaitEnded(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return ended >= count; });
  }
};

TrackRef Named(const std::string& path) {
  TrackRef t = NewTrack();
  t->SetFileName(path);
  return t;
}

// Results come for the newest request only; a read the system holds up holds
// up neither a newer request nor the reader's end, and what it finds late is
// dropped.
TEST(TrackInfoReader, OnlyTheNewestResultCountsAndNothingWaitsForAStuckRead) {
  auto gate = std::make_shared<Gate>(), held = std::make_shared<Gate>();
  auto read = [gate, held](const std::string& path) {
    if (path == "stuck") gate->Pass();
    if (path == "held") held->Pass();
    TTrackInfoReader::TResult result;
    result.Read = NewTrack();
    result.Read->SetTitle(path);
    result.Cover = "bytes of " + path;
    gate->End();
    return result;
  };
  std::vector<std::string> got;
  auto reader = std::make_unique<TTrackInfoReader>(nullptr, read);
  QObject::connect(reader.get(), &TTrackInfoReader::Read,
                   [&](const TrackRef& asked, const TTrackInfoReader::TResult& result) {
                     EXPECT_EQ(asked->FileName(), result.Read->Title());
                     EXPECT_EQ(*result.Cover, "bytes of " + asked->FileName());
                     got.push_back(result.Read->Title());
                   });
  // Until got has count results (bounded); after that, whatever is queued.
  const auto pump = [&got](size_t count) {
    QElapsedTimer clock;
    clock.start();
    while (got.size() < count && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
  };

  reader->Request(Named("stuck"));
  reader->Request(Named("quick"));
  pump(1);
  EXPECT_EQ(got, std::vector<std::string>{"quick"});
  // The stuck read ends, then a newer request is answered: the stuck one's
  // result, which came first, was dropped.
  gate->Open();
  ASSERT_TRUE(gate->WaitEnded(2));
  reader->Request(Named("quick 2"));
  pump(2);
  EXPECT_EQ(got, (std::vector<std::string>{"quick", "quick 2"})) << "a stale result was shown";

  reader->Request(Named("held"));
  reader.reset();  // returns though the read waits
  held->Open();
  ASSERT_TRUE(gate->WaitEnded(4));
  pump(2);
  EXPECT_EQ(got, (std::vector<std::string>{"quick", "quick 2"}));
}

}  // namespace
}  // namespace vrl
