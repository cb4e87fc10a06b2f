// Figures for the playlist tools on a 100,000-row tab: the live filter per
// keystroke (the core's matching alone, and the list following it), sorting
// by artist/album/track in the locale's order and undoing it, removing
// duplicates, and the window thread's share of one autosave (taking the
// snapshot) beside the background write. Build optimised (build/release).

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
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

double Millis(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Print(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%-58s median %8.2f ms   worst %8.2f ms\n", what, times[times.size() / 2], times.back());
}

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
  const double first = Millis([&] { filter.ShownRows(rows, "a"); });
  std::printf("%-58s %8.2f ms\n", "filter, core: first keystroke (folds every row once)", first);
  std::vector<double> times;
  for (const char* query : kKeystrokes) times.push_back(Millis([&] { filter.ShownRows(rows, query); }));
  Print("filter, core: one keystroke", times);
}

void BenchFrameFilter(const TTrackArray& tracks) {
  QWidget window;
  auto* frame = new Tfrm_PlaylistForm(TPlaylistLook{}, &window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(frame);
  window.resize(800, 600);
  window.show();
  frame->AddTracks(tracks);
  frame->SetCurrent(kTracks / 2);
  QApplication::processEvents();
  const double first = Millis([&] {
    frame->SetFilter(QStringLiteral("a"));
    QApplication::processEvents();
  });
  std::printf("%-58s %8.2f ms\n", "filter, list: first keystroke (folds every row once)", first);
  std::vector<double> times;
  for (const char* query : kKeystrokes) {
    times.push_back(Millis([&] {
      frame->SetFilter(QString::fromUtf8(query));
      window.repaint();
      QApplication::processEvents();
    }));
  }
  Print("filter, list: one keystroke, shown and painted", times);
  times.clear();
  times.push_back(Millis([&] {
    frame->SetFilter({});
    window.repaint();
    QApplication::processEvents();
  }));
  Print("filter, list: clearing the filter", times);
}

void BenchSortAndUndo(const TTrackArray& tracks) {
  std::vector<double> sorts, undos;
  for (int run = 0; run < kRuns; ++run) {
    Tvrl_playlist_rows rows;
    rows.AddTracks(tracks);
    rows.SetCurrent(kTracks / 3);
    sorts.push_back(Millis([&] { rows.Sort(skArtist, RankTextsCollated); }));
    undos.push_back(Millis([&] { rows.Undo(); }));
  }
  Print("sort by artist/album/track (locale order)", sorts);
  Print("undo of that sort", undos);
}

void BenchDuplicates(const TTrackArray& tracks) {
  TTrackArray doubled = tracks;
  for (size_t i = 0; i < tracks.size(); i += 10) doubled.push_back(tracks[i]);
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    Tvrl_playlist_rows rows;
    rows.AddTracks(doubled);
    times.push_back(Millis([&] { rows.RemoveDuplicates(); }));
  }
  Print("remove duplicates (110,000 rows, 10,000 go)", times);
}

void BenchAutosave(const TTrackArray& tracks) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vrl_bench_autosave";
  std::filesystem::create_directories(dir);
  Tvrl_playlist_rows rows;
  rows.AddTracks(tracks);
  std::vector<double> caller, background;
  {
    Tvrl_tabset_autosave autosave((dir / "tabset.xml").string(), std::chrono::milliseconds(0));
    for (int run = 0; run < kRuns; ++run) {
      caller.push_back(Millis([&] {
        auto snapshot = std::make_shared<TTabsetSnapshot>();
        Ttab tab;
        tab.SetName("Playlist01");
        for (int32_t i = 0; i < rows.RowCount(); ++i) tab.AddTrack(rows.Row(i).Track);
        snapshot->Tabs.push_back(std::move(tab));
        snapshot->Resume = {0, rows.GetCurrentIndex(), 0, false};
        autosave.Schedule(std::move(snapshot));
      }));
      background.push_back(Millis([&] { autosave.Flush(); }));
    }
  }
  Print("autosave: window thread (snapshot and hand-over)", caller);
  Print("autosave: background write, 100,000 tracks", background);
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
  BenchFrameFilter(tracks);
  BenchSortAndUndo(tracks);
  BenchDuplicates(tracks);
  BenchAutosave(tracks);
  return 0;
}
