// The main window's figures, on the offscreen platform:
//  - time from process start to the window shown (painted once) with a
//    100,000-track tabset restored, and until every tab holds its rows,
//    measured in a child process from its own start; the memory each
//    restored row costs with the view; whether saving the restored tabs
//    gives back the very bytes that were loaded;
//  - the same for a tabset of ten tabs with TRACKS tracks each (a million by
//    default): time to a usable window, resident memory, and in this process
//    the longest stall while scrolling, filtering and adding 10,000 files,
//    and the save: the window thread's share and the write off it;
//  - time to add 10,000 files of the generated mixed folder (warm cache) to a
//    tab, to drop them in folders and to have them handed over by a second
//    start, and the longest stall of the event loop meanwhile.
//
// A stall is the widest gap between two ticks of a 1 ms timer. It is
// measured until the rows an action changed are painted and the timer has
// ticked once more, so everything the window thread does for the action
// counts, the row insertion and the paint included.
//
// bench_window [TRACKS] [FILES] [TABS]   (defaults 100000, 10000 and 10)

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/mainform.h"
#include "bench/playlist/bench_tracks.h"
#include "bench/support/mixed_folder.h"
#include "playlist/frm_playlist.h"
#include "playlist/vrl_playlist_search.h"
#include "playlist_files/vrl_tabset_autosave.h"
#include "playlist_files/vrl_tabset_saver.h"

namespace {

namespace fs = std::filesystem;

// Milliseconds since this process was started by the kernel.
double MsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  std::getline(stat, line);
  // Field 22, counted after the command name in parentheses.
  std::string rest = line.substr(line.rfind(')') + 2);
  unsigned long long start = 0;
  std::string field;
  std::istringstream fields(rest);
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) start = std::stoull(field);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
  return nowMs - start * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long RssKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
  }
  return 0;
}

// CPU time of this process (every thread) or of the calling thread, in ms:
// on a busy machine the wall-clock figures grow with the load, these less.
double CpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// tabs tabs of tracks tracks each, every path distinct.
void WriteTabset(const std::string& path, int tabs, int tracks) {
  vrl::Tvrl_tabset_saver saver(path);
  for (int k = 0; k < tabs; ++k) {
    vrl::Ttab tab;
    tab.SetName(tabs == 1 ? "Everything" : "Part " + std::to_string(k + 1));
    tab.SetTracks(vrl::bench::MakeLibraryTracks(tracks, "/music/set " + std::to_string(k) + "/"));
    saver.AddTab(std::move(tab));
  }
  saver.SaveTabs();
}

vrl::TStartup Startup(const std::string& folder, const char* argv0) {
  vrl::TStartup startup;
  startup.ProgramPath = argv0;
  startup.ConfigFolder = folder;
  startup.AudioDevice = 0;
  return startup;
}

// Rows held by every frame, counted without asking the window for a frame
// (which may give a waiting tab its rows at once).
long RowsHeld(const vrl::Tmainform& window) {
  long rows = 0;
  for (const vrl::Tfrm_PlaylistForm* frame : window.findChildren<vrl::Tfrm_PlaylistForm*>()) rows += frame->RowCount();
  return rows;
}

// Runs the event loop until the window's frames hold rows rows; false after
// a minute without.
bool WaitForRows(const vrl::Tmainform& window, long rows) {
  QElapsedTimer waited;
  waited.start();
  while (RowsHeld(window) < rows) {
    if (waited.elapsed() > 60000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Child: the window with whatever tabset the folder holds; prints the time
// from process start to the first complete paint and the resident memory
// then, the tab count, and the time and memory once the frames hold rows
// rows. With a path, the tabs are then saved there.
int RunStartup(int argc, char** argv) {
  const std::string folder = argv[2];
  const long rows = std::atol(argv[3]);
  const std::string saveTo = argc > 4 ? argv[4] : "";
  QApplication app(argc, argv);
  vrl::Tmainform window(Startup(folder, argv[0]));
  window.resize(900, 700);
  window.show();
  window.grab();
  const double shown = MsSinceProcessStart();
  const double shownCpu = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
  const double shownThreadCpu = CpuMs(CLOCK_THREAD_CPUTIME_ID);
  const long shownRss = RssKb();
  QCoreApplication::processEvents();
  if (!WaitForRows(window, rows)) return 1;
  const double filled = MsSinceProcessStart();
  const long filledRss = RssKb();
  if (!saveTo.empty()) window.SaveTabset(saveTo);
  std::printf("%.1f %ld %d %.1f %ld %.1f %.1f\n", shown, shownRss, window.Tabs()->count(), filled, filledRss, shownCpu,
              shownThreadCpu);
  return 0;
}

struct TChild {
  double shownMs = 0;
  long shownRssKb = 0;
  int tabs = 0;
  double filledMs = 0;
  long filledRssKb = 0;
  double shownCpuMs = 0;        // every thread, until the first paint
  double shownThreadCpuMs = 0;  // the window thread, until the first paint
};

TChild Child(const char* self, const std::string& folder, long rows, const std::string& saveTo = {}) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::exit(1);
  const std::string rowText = std::to_string(rows);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    if (saveTo.empty())
      execl(self, self, "--startup", folder.c_str(), rowText.c_str(), static_cast<char*>(nullptr));
    else
      execl(self, self, "--startup", folder.c_str(), rowText.c_str(), saveTo.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  TChild child;
  if (std::sscanf(out.c_str(), "%lf %ld %d %lf %ld %lf %lf", &child.shownMs, &child.shownRssKb, &child.tabs,
                  &child.filledMs, &child.filledRssKb, &child.shownCpuMs, &child.shownThreadCpuMs) != 7) {
    std::fprintf(stderr, "startup child failed: %s\n", out.c_str());
    std::exit(1);
  }
  return child;
}

// The best of runs starts (first paint), with the figures of that run.
TChild BestChild(const char* self, const std::string& folder, long rows, int runs) {
  TChild best;
  best.shownMs = 1e18;
  for (int run = 0; run < runs; ++run) {
    const TChild child = Child(self, folder, rows);
    if (child.shownMs < best.shownMs) best = child;
  }
  return best;
}

void WarmCache(const std::vector<std::string>& paths) {
  std::vector<char> buffer(1 << 16);
  for (const std::string& p : paths) {
    std::ifstream in(p, std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
}

// The widest gap between two ticks of a 1 ms timer while actions run, each
// counted until the list it changed is painted and the timer ticked after.
class TStallMeter : public QObject {
 public:
  TStallMeter() {
    ticker_.setInterval(1);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      widest_ = std::max(widest_, now - last_);
      last_ = now;
      ++ticks_;
    });
    clock_.start();
  }

  // Runs action as one event of the loop, then the loop until done() holds,
  // the list has been painted since and the timer has ticked once more.
  void Run(QAbstractItemView* list, const std::function<void()>& action, const std::function<bool()>& done) {
    list->viewport()->installEventFilter(this);
    if (!ticker_.isActive()) {
      last_ = clock_.nsecsElapsed();
      ticker_.start();
    }
    QTimer::singleShot(0, action);
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    painted_ = false;
    list->viewport()->update();
    while (!painted_ && waited.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const uint64_t ticks = ticks_;
    while (ticks_ == ticks && waited.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    list->viewport()->removeEventFilter(this);
  }

  double WidestMs() const { return widest_ / 1e6; }
  double NowMs() const { return clock_.nsecsElapsed() / 1e6; }
  void Reset() {
    widest_ = 0;
    last_ = clock_.nsecsElapsed();
  }
  void Stop() { ticker_.stop(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted_ = true;
    return QObject::eventFilter(watched, event);
  }

 private:
  QElapsedTimer clock_;
  QTimer ticker_;
  qint64 last_ = 0, widest_ = 0;
  uint64_t ticks_ = 0;
  bool painted_ = false;
};

vrl::Tfrm_PlaylistForm* VisibleFrame(vrl::Tmainform& window) {
  QWidget* page = window.Tabs()->currentWidget();
  return page ? page->findChild<vrl::Tfrm_PlaylistForm*>() : nullptr;
}

// Adds paths to the visible tab; returns the time until the rows are
// appended and, through meter, the stall until they are painted.
double AddToVisibleTab(vrl::Tmainform& window, TStallMeter& meter, const std::vector<std::string>& paths) {
  vrl::Tfrm_PlaylistForm* frame = VisibleFrame(window);
  bool finished = false;
  double doneAt = 0;
  const double start = meter.NowMs();
  meter.Run(
      frame->listbox1(),
      [&] {
        window.AddPaths(paths, window.SelectedTab(), [&] {
          doneAt = meter.NowMs();
          finished = true;
        });
      },
      [&] { return finished; });
  return doneAt - start;
}

// Runs start (which begins an addition) and returns the time until every
// addition it made has its rows; the meter counts the stalls until painted.
double RunAddition(TStallMeter& meter, vrl::Tmainform& window, const std::function<void()>& start) {
  bool started = false;
  double done = 0;
  const double at = meter.NowMs();
  meter.Run(
      VisibleFrame(window)->listbox1(),
      [&] {
        start();
        started = true;
      },
      [&] {
        if (!started || window.AdditionPending()) return false;
        if (done == 0) done = meter.NowMs() - at;
        return true;
      });
  return done;
}

void BenchAddition(const char* argv0, const fs::path& base, const std::vector<std::string>& paths) {
  fs::create_directories(base / "add");
  vrl::Tmainform window(Startup((base / "add").string(), argv0));
  window.resize(900, 700);
  window.show();
  QCoreApplication::processEvents();
  window.NewTab("Playlist", true);

  TStallMeter meter;
  meter.Reset();
  const double added = AddToVisibleTab(window, meter, paths);
  std::printf("add %zu files to a tab:               %8.1f ms (rows appended)\n", paths.size(), added);
  std::printf("longest stall until painted:         %8.1f ms\n", meter.WidestMs());
  std::printf("files per second:                    %8.0f\n", static_cast<double>(paths.size()) / (added / 1e3));

  // A dropped tree of 310 folders: the folders are searched and the files
  // read off the window thread; the stall is what is left on it.
  const int folders = 310;
  const int files = static_cast<int>(paths.size());
  std::vector<std::string> tree;
  for (int i = 0; i < folders; ++i) {
    const auto some = vrl::bench::MakeFolder(base / "drop" / ("d" + std::to_string(i)), files / folders);
    tree.insert(tree.end(), some.begin(), some.end());
  }
  WarmCache(tree);
  window.Settings().InclSubDirs = true;
  window.Settings().TabPerFolder = false;
  window.NewTab("Playlist", true);
  QCoreApplication::processEvents();
  meter.Reset();
  std::printf("drop %zu files in %d folders:       %8.1f ms (rows appended)\n", tree.size(), folders,
              RunAddition(meter, window, [&] { window.WMDropFiles({(base / "drop").string()}); }));
  std::printf("longest stall until painted:         %8.1f ms\n", meter.WidestMs());

  // A second start handing the files over: its command line is taken apart
  // and the paths looked at before the files are read.
  std::string commandLine = "\"" + std::string(argv0) + "\"";
  for (const std::string& path : paths) commandLine += " \"" + path + "\"";
  window.NewTab("Playlist", true);
  QCoreApplication::processEvents();
  meter.Reset();
  double call = 0;
  std::printf("hand over %zu files:                %8.1f ms (rows appended)\n", paths.size(), RunAddition(meter, window, [&] {
                const double at = meter.NowMs();
                window.ApplicationEvents1Message(commandLine);
                call = meter.NowMs() - at;
              }));
  std::printf("longest stall until painted:         %8.1f ms, %.1f ms of it taking the command line\n", meter.WidestMs(),
              call);
}

// The large tabset in this process, once every tab holds its rows.
void BenchLargeWindow(const char* argv0, const fs::path& folder, long rows, const std::vector<std::string>& paths) {
  vrl::Tmainform window(Startup(folder.string(), argv0));
  window.resize(900, 700);
  window.show();
  window.grab();
  if (!WaitForRows(window, rows)) {
    std::fprintf(stderr, "the tabs never got their rows\n");
    std::exit(1);
  }
  vrl::Tfrm_PlaylistForm* frame = VisibleFrame(window);
  QTreeView* list = frame->listbox1();
  TStallMeter meter;

  // Scrolling: forty jumps over the whole list, each one painted.
  meter.Reset();
  QScrollBar* bar = list->verticalScrollBar();
  for (int i = 0; i < 40; ++i) {
    bool moved = false;
    meter.Run(
        list,
        [&] {
          bar->setValue(bar->maximum() / 39 * i);
          moved = true;
        },
        [&] { return moved; });
  }
  std::printf("  longest stall scrolling:           %8.1f ms\n", meter.WidestMs());

  // Filtering: a query typed key by key, then cleared.
  auto* search = frame->parentWidget()->findChild<vrl::TPlaylistSearchField*>();
  meter.Reset();
  const QString query = QStringLiteral("track 4711");
  for (int i = 1; i <= query.size() + 1; ++i) {
    bool typed = false;
    meter.Run(
        list,
        [&] {
          search->setText(i <= query.size() ? query.left(i) : QString());
          typed = true;
        },
        [&] { return typed; });
  }
  std::printf("  longest stall filtering:           %8.1f ms (\"%s\" typed, then cleared)\n", meter.WidestMs(),
              query.toUtf8().constData());

  meter.Reset();
  const double added = AddToVisibleTab(window, meter, paths);
  std::printf("  add %zu files to a full tab:     %8.1f ms, longest stall until painted %.1f ms\n", paths.size(), added,
              meter.WidestMs());
  meter.Stop();

  // Saving: the snapshot is taken on the window thread, the file written off it.
  const auto snapshotStart = std::chrono::steady_clock::now();
  auto snapshot = window.TabsetSnapshot();
  const double share = MsSince(snapshotStart);
  const auto writeStart = std::chrono::steady_clock::now();
  std::thread writer([&] {
    vrl::Tvrl_tabset_saver saver((folder / "saved.xml").string());
    for (const vrl::Ttab& tab : snapshot->Tabs) saver.AddTab(tab);
    saver.SaveTabs();
  });
  writer.join();
  const double written = MsSince(writeStart);
  std::printf("  save off the window thread:        %8.1f ms, the window thread's share %.1f ms\n", written, share);

  // The autosave after a later edit: only the edited tab's tracks are taken
  // again, the others' arrays are shared with the snapshot before.
  window.FrameOf(window.SelectedTab())->AddTracks({vrl::NewTrack()});
  const auto againStart = std::chrono::steady_clock::now();
  snapshot = window.TabsetSnapshot();
  std::printf("  the next snapshot, one tab edited: %8.1f ms on the window thread\n", MsSince(againStart));
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--startup") return RunStartup(argc, argv);
  if (!getenv("DISPLAY") && !getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const int tracks = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int files = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int tabs = argc > 3 ? std::atoi(argv[3]) : 10;
  const long large = static_cast<long>(tracks) * tabs;

  const fs::path base = fs::temp_directory_path() / ("bench_window_" + std::to_string(getpid()));
  for (const char* folder : {"empty", "full", "large"}) fs::create_directories(base / folder);
  WriteTabset((base / "full" / "tabset.xml").string(), 1, tracks);
  WriteTabset((base / "large" / "tabset.xml").string(), tabs, tracks);

  const TChild empty = Child(argv[0], (base / "empty").string(), 0);
  const TChild once = Child(argv[0], (base / "full").string(), tracks, (base / "roundtrip.xml").string());
  const bool identical = SameBytes(base / "full" / "tabset.xml", base / "roundtrip.xml");
  TChild full = BestChild(argv[0], (base / "full").string(), tracks, 3);
  if (once.shownMs < full.shownMs) full = once;
  std::printf("window shown, no tabs:               %8.1f ms from process start\n", empty.shownMs);
  std::printf("window shown, %d tracks restored: %8.1f ms from process start (best of 3), all rows %.1f ms\n", tracks,
              full.shownMs, full.filledMs);
  std::printf("  CPU until shown:                   %8.1f ms, %.1f ms of it on the window thread (no tabs: %.1f, %.1f)\n",
              full.shownCpuMs, full.shownThreadCpuMs, empty.shownCpuMs, empty.shownThreadCpuMs);
  std::printf("memory per restored row with view:   %8.0f bytes\n",
              (full.filledRssKb - empty.shownRssKb) * 1024.0 / std::max(1, tracks));
  std::printf("restored and saved again:            %s\n", identical ? "identical" : "DIFFERENT");

  const TChild big = BestChild(argv[0], (base / "large").string(), large, 2);
  std::printf("%d tabs of %d tracks (%ld):\n", tabs, tracks, large);
  std::printf("  usable window:                     %8.1f ms from process start (best of 2), all tabs filled %.1f ms\n",
              big.shownMs, big.filledMs);
  std::printf("  CPU until usable:                  %8.1f ms, %.1f ms of it on the window thread\n", big.shownCpuMs,
              big.shownThreadCpuMs);
  std::printf("  resident memory:                   %8.0f MB when usable, %.0f MB with all tabs filled\n",
              big.shownRssKb / 1024.0, big.filledRssKb / 1024.0);

  QApplication app(argc, argv);
  const std::vector<std::string> paths = vrl::bench::MakeFolder(base / "folder", files);
  WarmCache(paths);
  BenchLargeWindow(argv[0], base / "large", large, paths);
  BenchAddition(argv[0], base, paths);
  fs::remove_all(base);
  return 0;
}
