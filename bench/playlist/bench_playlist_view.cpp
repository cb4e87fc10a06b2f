// Figures for one large playlist on screen: adding 100,000 tracks to a shown
// frame; painting one screen of rows at many scroll positions of a
// 100,000-row list (800x600 window, detail line on; with no row and with all
// rows selected); selecting all rows (Default and Random mode) and clicking
// one; cursor moves across the list; the resident memory each row costs with
// the view. Runs on the offscreen platform unless told otherwise.
// Build optimised (scripts/bench); memory figures need a build without ASan.

#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "bench/playlist/bench_tracks.h"
#include "playlist/frm_playlist.h"

namespace {

constexpr int32_t kTracks = 100000;
constexpr int kRuns = 5;
constexpr int kScreens = 400;

double Millis(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Resident set size in bytes, from /proc.
long long Rss() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long long kib = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> kib;
      return kib * 1024;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// CPU time of this thread: on a busy machine closer to the work done than
// the wall clock.
double ThreadCpuMillis() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void PrintSeries(const char* what, std::vector<double> times, double cpuTotal = -1) {
  std::sort(times.begin(), times.end());
  const double mean = std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size());
  std::printf("%-58s mean %7.3f ms  median %7.3f ms  worst %7.3f ms", what, mean, times[times.size() / 2],
              times.back());
  if (cpuTotal >= 0) std::printf("  (cpu mean %6.3f ms)", cpuTotal / static_cast<double>(times.size()));
  std::printf("\n");
}

// One screen painted at each of kScreens scroll positions spread over the
// list; figures per screen.
void PaintScreens(const char* what, QTreeView* list) {
  QScrollBar* bar = list->verticalScrollBar();
  QImage image(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  std::vector<double> paint, scrollAndPaint;
  double paintCpu = 0;
  for (int i = 0; i < kScreens; ++i) {
    // A stride prime to the range visits positions all over the list.
    const int value = static_cast<int>((static_cast<long long>(i) * 7919 * 13) % (bar->maximum() + 1));
    scrollAndPaint.push_back(Millis([&] {
      bar->setValue(value);
      const double cpu = ThreadCpuMillis();
      paint.push_back(Millis([&] { list->viewport()->render(&image); }));
      paintCpu += ThreadCpuMillis() - cpu;
    }));
  }
  std::string label = std::string(what) + ": paint";
  PrintSeries(label.c_str(), paint, paintCpu);
  label = std::string(what) + ": scroll and paint";
  PrintSeries(label.c_str(), scrollAndPaint);
}

void PrintMachine() {
  std::ifstream load("/proc/loadavg");
  std::string avg;
  std::getline(load, avg);
  std::printf("machine: %u hardware threads, load average %s\n", std::thread::hardware_concurrency(), avg.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  PrintMachine();
  std::printf("platform %s, tracks: %d, runs: %d, screens: %d\n\n", qPrintable(QGuiApplication::platformName()),
              kTracks, kRuns, kScreens);

  QWidget window;
  auto* frame = new vrl::Tfrm_PlaylistForm(vrl::TPlaylistLook{}, &window);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  window.resize(800, 600);
  window.show();
  Settle();
  QTreeView* list = frame->listbox1();

  const long long rssEmpty = Rss();
  const vrl::TTrackArray tracks = vrl::bench::MakeTracks(kTracks);
  const long long rssTracks = Rss();

  // Memory first, from a fresh heap.
  frame->AddTracks(tracks);
  Settle();
  list->viewport()->repaint();
  const long long rssRows = Rss();
  std::printf("resident memory per row: view and rows %.0f B, with the track record %.0f B\n\n",
              static_cast<double>(rssRows - rssTracks) / kTracks, static_cast<double>(rssRows - rssEmpty) / kTracks);

  std::vector<double> call, shown;
  for (int run = 0; run < kRuns; ++run) {
    frame->RemoveRows(true);
    Settle();
    shown.push_back(Millis([&] {
      call.push_back(Millis([&] { frame->AddTracks(tracks); }));
      Settle();
      list->viewport()->repaint();
    }));
  }
  PrintSeries("AddTracks 100000 into a shown frame: the call", call);
  PrintSeries("AddTracks 100000 into a shown frame: laid out and painted", shown);
  std::printf("\n");

  PaintScreens("800x600, no selection", list);

  // Ctrl+A while playing: every row's change is handed to the rows and asked
  // of the window, which refuses.
  int asked = 0;
  frame->OnSelectRequest = [&asked](vrl::Tfrm_PlaylistForm&, const vrl::TrackRef&, int32_t) {
    ++asked;
    return false;
  };
  list->setFocus();
  const double selectAll = Millis([&] { QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier); });
  std::printf("Ctrl+A on 100000 rows: %.2f ms (%zu rows selected, %d requests)\n", selectAll,
              frame->SelectedRows().size(), asked);
  PaintScreens("800x600, all rows selected", list);
  const double clickOne = Millis([&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(200, 10)); });
  std::printf("click one row out of 100000 selected: %.2f ms (%zu rows selected)\n", clickOne,
              frame->SelectedRows().size());
  frame->SetPlayMode(vrl::pmRandom);
  asked = 0;
  const double selectAllRandom = Millis([&] { QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier); });
  std::printf("Ctrl+A on 100000 rows in Random mode: %.2f ms (%d requests)\n", selectAllRandom, asked);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(200, 10));
  frame->SetPlayMode(vrl::pmDefault);
  std::printf("\n");

  std::vector<double> cursor;
  QImage image(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (int i = 0; i < 200; ++i) {
    cursor.push_back(Millis([&] {
      frame->SetCurrent(static_cast<int32_t>((i * 7919) % kTracks));
      list->viewport()->render(&image);
    }));
  }
  PrintSeries("SetCurrent far away, selection shown, row revealed, painted", cursor);
  return 0;
}
