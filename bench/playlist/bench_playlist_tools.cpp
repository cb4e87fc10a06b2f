// Figures for the playlist tools on a 100,000-row tab: the live filter per
// keystroke (the core's matching alone, and the list following it, with and
// without the filter readied when the search field takes the focus), sorting
// by artist/album/track in the locale's order and undoing it, removing
// duplicates, and the window thread's share of one autosave (taking the
// snapshot) beside the background write. Build optimised (build/release).

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/playlist/bench_tracks.h"
#include "playlist/frm_playlist.h"
#include "playlist/vrl_playlist_collation.h"
#include "playlist/vrl_playlist_filter.h"
#include "playlist/vrl_playlist_rows.h"
#include "playlist_files/vrl_tabset_autosave.h"

namespace {

using namespace vrl;

constexpr int32_t kTracks = 100000;
constexpr int kRuns = 5;

// The calling thread's processor time beside the time that passed: on a
// machine shared with other work the elapsed time says more about the
// machine's load than about the code.
double ThreadCpuMillis() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct TTimes {
  std::vector<double> Wall, Cpu;

  void Add(const std::function<void()>& work) {
    const double cpu = ThreadCpuMillis();
    const auto start = std::chrono::steady_clock::now();
    work();
    Cpu.push_back(ThreadCpuMillis() - cpu);
    Wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }

  void Print(const char* what) {
    std::sort(Wall.begin(), Wall.end());
    std::sort(Cpu.begin(), Cpu.end());
    std::printf("%-52s median %8.2f ms worst %8.2f ms | cpu median %8.2f worst %8.2f\n", what, Wall[Wall.size() / 2],
                Wall.back(), Cpu[Cpu.size() / 2], Cpu.back());
  }
};

// Tracks in a shuffled order, so that a sort has work to do; every tenth a
// second time, for duplicate removal.
TTrackArray Shuffled() {
  TTrackArray tracks = bench::MakeTracks(kTracks);
  std::mt19937 engine(4711);
  std::shuffle(tracks.begin(), tracks.end(), engine);
  return tracks;
}

const char* const kKeystrokes[] = {"a", "al", "alb", "albu", "album", "album ", "album t", "album ti",
                                   "album tit", "album titl", "album title", "album title 1", "album title 12",
                                   "album title 123", "album title 12", "album title 1", "album title"};

void BenchCoreFilter(const Tvrl_playlist_rows& rows) {
  Tvrl_playlist_filter filter(FoldForSearch);
  TTimes first, keys;
  first.Add([&] { filter.ShownRows(rows, "a"); });
  first.Print("filter, core: first keystroke (folds every row once)");
  for (const char* query : kKeystrokes) keys.Add([&] { filter.ShownRows(rows, query); });
  keys.Print("filter, core: one keystroke");
}

// The window readies the filter when the search field takes the focus, in
// slices while idle; a 1 ms timer ticking meanwhile shows the longest time
// the window could not answer.
double PrepareWhileIdle(Tfrm_PlaylistForm& frame) {
  QElapsedTimer clock;
  qint64 last = 0, widest = 0;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    widest = std::max(widest, now - last);
    last = now;
  });
  clock.start();
  ticker.start();
  frame.PrepareFilter();
  while (clock.elapsed() < 500) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return static_cast<double>(widest) / 1e6;
}

void BenchFrameFilter(const TTrackArray& tracks, bool prepared) {
  QWidget window;
  auto* frame = new Tfrm_PlaylistForm(TPlaylistLook{}, &window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(frame);
  window.resize(800, 600);
  window.show();
  frame->AddTracks(tracks);
  frame->SetCurrent(kTracks / 2);
  QApplication::processEvents();
  if (prepared)
    std::printf("filter, list: longest stall while readying it       %8.2f ms\n", PrepareWhileIdle(*frame));
  TTimes first, keys, clear;
  first.Add([&] {
    frame->SetFilter(QStringLiteral("a"));
    window.repaint();
    QApplication::processEvents();
  });
  first.Print(prepared ? "filter, list: first keystroke, readied on focus" : "filter, list: first keystroke, not readied");
  if (!prepared) return;
  for (const char* query : kKeystrokes) {
    keys.Add([&] {
      frame->SetFilter(QString::fromUtf8(query));
      window.repaint();
      QApplication::processEvents();
    });
  }
  keys.Print("filter, list: one keystroke, shown and painted");
  clear.Add([&] {
    frame->SetFilter({});
    window.repaint();
    QApplication::processEvents();
  });
  clear.Print("filter, list: clearing the filter");
}

void BenchSortAndUndo(const TTrackArray& tracks) {
  TTimes sorts, undos;
  for (int run = 0; run < kRuns; ++run) {
    Tvrl_playlist_rows rows;
    rows.AddTracks(tracks);
    rows.SetCurrent(kTracks / 3);
    sorts.Add([&] { rows.Sort(skArtist, RankTextsCollated); });
    undos.Add([&] { rows.Undo(); });
  }
  sorts.Print("sort by artist/album/track (locale order)");
  undos.Print("undo of that sort");
}

void BenchDuplicates(const TTrackArray& tracks) {
  TTrackArray doubled = tracks;
  for (size_t i = 0; i < tracks.size(); i += 10) doubled.push_back(tracks[i]);
  TTimes times;
  for (int run = 0; run < kRuns; ++run) {
    Tvrl_playlist_rows rows;
    rows.AddTracks(doubled);
    times.Add([&] { rows.RemoveDuplicates(); });
  }
  times.Print("remove duplicates (110,000 rows, 10,000 go)");
}

void BenchAutosave(const TTrackArray& tracks) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vrl_bench_autosave";
  std::filesystem::create_directories(dir);
  Tvrl_playlist_rows rows;
  rows.AddTracks(tracks);
  TTimes caller, background;
  {
    Tvrl_tabset_autosave autosave((dir / "tabset.xml").string(), std::chrono::milliseconds(0));
    for (int run = 0; run < kRuns; ++run) {
      caller.Add([&] {
        // What the window does: the rows' references in one array.
        auto snapshot = std::make_shared<TTabsetSnapshot>();
        Ttab& tab = snapshot->Tabs.emplace_back();
        tab.SetName("Playlist01");
        tab.SetTracks(rows.GetTracks());
        snapshot->Resume = {0, rows.GetCurrentIndex(), 0, false};
        autosave.Schedule(std::move(snapshot));
      });
      // The window never waits for this; the writer's thread does the work.
      background.Add([&] { autosave.Flush(); });
    }
  }
  caller.Print("autosave: window thread (snapshot and hand-over)");
  background.Print("autosave: background write (elapsed; cpu is the waiting)");
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const TTrackArray tracks = Shuffled();
  Tvrl_playlist_rows rows;
  rows.AddTracks(tracks);
  std::printf("%d rows\n", kTracks);
  BenchCoreFilter(rows);
  BenchFrameFilter(tracks, false);
  BenchFrameFilter(tracks, true);
  BenchSortAndUndo(tracks);
  BenchDuplicates(tracks);
  BenchAutosave(tracks);
  return 0;
}
