// Figures for one large playlist: adding 100,000 tracks in one call, walking
// the whole play order with Next in Default and Random mode, user actions on
// the large list, and the heap bytes each track costs together with its row.
// Build optimised (scripts/bench); heap figures need a build without ASan.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/playlist/bench_tracks.h"
#include "playlist/vrl_playlist_rows.h"

namespace {

using vrl::TTrackArray;
using vrl::Tvrl_playlist_rows;

constexpr int32_t kTracks = 100000;
constexpr int kRuns = 5;

using vrl::bench::MakeTracks;

// Blocks from the arenas and blocks mapped on their own (large arrays).
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

double Millis(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Median and best of kRuns, each run on fresh state made by setup.
template <typename State>
void Report(const char* what, const std::function<State()>& setup, const std::function<void(State&)>& work) {
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    State state = setup();
    times.push_back(Millis([&] { work(state); }));
  }
  std::sort(times.begin(), times.end());
  std::printf("%-52s median %9.2f ms   best %9.2f ms\n", what, times[times.size() / 2], times.front());
}

struct Filled {
  std::unique_ptr<Tvrl_playlist_rows> rows;
  uint64_t changes = 0;
};

Filled FilledRows(const TTrackArray& tracks, int32_t mode) {
  Filled f;
  f.rows = std::make_unique<Tvrl_playlist_rows>();
  f.rows->SetPlayMode(mode);
  f.rows->AddTracks(tracks);
  return f;
}

// Walks the order from its first entry to its end with Next, a view listening.
void WalkOrder(Filled& f) {
  uint64_t* changes = &f.changes;
  f.rows->OnRowsChanged = [changes](const vrl::TRowsChange&) { ++*changes; };
  f.rows->First();
  for (int32_t i = 1; i < f.rows->RowCount(); ++i) f.rows->Next();
  if (f.rows->PeekNext() || f.rows->PositionText().empty()) std::printf("walk did not reach the end\n");
}

void PrintMachine() {
  std::ifstream load("/proc/loadavg");
  std::string avg;
  std::getline(load, avg);
  std::printf("machine: %u hardware threads, load average %s\n", std::thread::hardware_concurrency(), avg.c_str());
}

}  // namespace

int main() {
  PrintMachine();
  std::printf("tracks: %d, runs per figure: %d\n\n", kTracks, kRuns);

  // Heap: the tracks alone, then with their rows and the play order.
  const size_t base = HeapInUse();
  auto rows = std::make_unique<Tvrl_playlist_rows>();
  size_t withTracks = 0;
  {
    TTrackArray batch = MakeTracks(kTracks);
    withTracks = HeapInUse() - base - batch.capacity() * sizeof(vrl::TrackRef);
    rows->AddTracks(batch);
  }
  const size_t withRows = HeapInUse() - base;
  if (withRows == 0) {
    std::printf("heap figures unavailable (sanitizer build?)\n");
  } else {
    std::printf("heap per track: record %zu B, row and order %zu B, total %zu B\n\n", withTracks / kTracks,
                (withRows - withTracks) / kTracks, withRows / kTracks);
  }
  rows.reset();

  const TTrackArray tracks = MakeTracks(kTracks);
  Report<std::unique_ptr<Tvrl_playlist_rows>>(
      "AddTracks, 100000 tracks in one call (Default)", [] { return std::make_unique<Tvrl_playlist_rows>(); },
      [&](auto& r) { r->AddTracks(tracks); });
  Report<std::unique_ptr<Tvrl_playlist_rows>>(
      "AddTracks, 100000 tracks in one call (Random)",
      [] {
        auto r = std::make_unique<Tvrl_playlist_rows>();
        r->SetPlayMode(vrl::pmRandom);
        return r;
      },
      [&](auto& r) { r->AddTracks(tracks); });
  Report<Filled>(
      "walk the whole order with Next (Default)", [&] { return FilledRows(tracks, vrl::pmDefault); }, WalkOrder);
  Report<Filled>(
      "walk the whole order with Next (Random)", [&] { return FilledRows(tracks, vrl::pmRandom); }, WalkOrder);
  Report<Filled>(
      "1000 accepted clicks on rows (Random)", [&] { return FilledRows(tracks, vrl::pmRandom); },
      [](Filled& f) {
        f.rows->OnSelectRequest = [](Tvrl_playlist_rows&, const vrl::TrackRef&, int32_t) { return true; };
        for (int32_t i = 0; i < 1000; ++i) f.rows->UserSelectOnly((i * 7919) % kTracks);
      });
  Report<Filled>(
      "remove every other row (50000 selected)",
      [&] {
        Filled f = FilledRows(tracks, vrl::pmDefault);
        for (int32_t i = 0; i < kTracks; i += 2) f.rows->UserSetSelected(i, true);
        return f;
      },
      [](Filled& f) { f.rows->RemoveRows(false); });
  Report<Filled>(
      "move 10000 scattered rows to the top",
      [&] {
        Filled f = FilledRows(tracks, vrl::pmDefault);
        for (int32_t i = 5; i < kTracks; i += 10) f.rows->UserSetSelected(i, true);
        return f;
      },
      [](Filled& f) { f.rows->MoveSelectedRows(0); });
  return 0;
}
