// The main window's figures, on the offscreen platform:
//  - time from process start to the window shown (painted once) with a
//    100,000-track tabset restored, measured in a child process from its own
//    start, and the memory each restored row costs with the view;
//  - time to add 10,000 files of the generated mixed folder (warm cache) to a
//    tab, and the longest stall of the event loop meanwhile.
//
// bench_window [TRACKS] [FILES]   (defaults 100000 and 10000)

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/mainform.h"
#include "bench/support/mixed_folder.h"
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

void WriteTabset(const std::string& path, int tracks) {
  vrl::Tvrl_tabset_saver saver(path);
  vrl::Ttab tab;
  tab.SetName("Everything");
  for (int i = 0; i < tracks; ++i) {
    vrl::TrackRef t = vrl::NewTrack();
    t->SetHasTag(true);
    t->SetArtist("Artist " + std::to_string(i % 500));
    t->SetTitle("A title of track " + std::to_string(i));
    t->SetAlbum("Album " + std::to_string(i / 12));
    t->SetYear("1999");
    t->SetGenre("Rock");
    t->SetBitrate("192");
    t->SetSampleRate("44100");
    t->SetDurationText("00:03:25");
    t->SetDuration(205);
    t->SetFileName("/music/artist " + std::to_string(i % 500) + "/album/track " + std::to_string(i) + ".mp3");
    tab.AddTrack(t);
  }
  saver.AddTab(std::move(tab));
  saver.SaveTabs();
}

vrl::TStartup Startup(const std::string& folder, const char* argv0) {
  vrl::TStartup startup;
  startup.ProgramPath = argv0;
  startup.ConfigFolder = folder;
  startup.AudioDevice = 0;
  return startup;
}

// Child: the window with whatever tabset the folder holds; prints the time
// from process start to the first complete paint, and the resident memory.
int RunStartup(int argc, char** argv, const std::string& folder) {
  QApplication app(argc, argv);
  vrl::Tmainform window(Startup(folder, argv[0]));
  window.resize(900, 700);
  window.show();
  window.grab();
  const double ms = MsSinceProcessStart();
  QCoreApplication::processEvents();
  std::printf("%.1f %ld %d\n", ms, RssKb(), window.Tabs()->count());
  return 0;
}

struct TChild {
  double ms = 0;
  long rssKb = 0;
  int tabs = 0;
};

TChild Child(const char* self, const std::string& folder) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    execl(self, self, "--startup", folder.c_str(), static_cast<char*>(nullptr));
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
  if (std::sscanf(out.c_str(), "%lf %ld %d", &child.ms, &child.rssKb, &child.tabs) != 3) {
    std::fprintf(stderr, "startup child failed: %s\n", out.c_str());
    std::exit(1);
  }
  return child;
}

void WarmCache(const std::vector<std::string>& paths) {
  std::vector<char> buffer(1 << 16);
  for (const std::string& p : paths) {
    std::ifstream in(p, std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
}

void BenchAddition(int argc, char** argv, const fs::path& base, int files) {
  const std::vector<std::string> paths = vrl::bench::MakeFolder(base / "folder", files);
  WarmCache(paths);
  fs::create_directories(base / "add");
  QApplication app(argc, argv);
  vrl::Tmainform window(Startup((base / "add").string(), argv[0]));
  window.resize(900, 700);
  window.show();
  QCoreApplication::processEvents();
  window.NewTab("Playlist", true);

  // A 1 ms timer ticks through the addition; the widest gap between two
  // ticks is the longest time the window could not answer.
  QElapsedTimer clock;
  qint64 last = 0, widest = 0;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    widest = std::max(widest, now - last);
    last = now;
  });
  bool finished = false;
  qint64 doneAt = 0;
  clock.start();
  ticker.start();
  window.AddPaths(paths, window.SelectedTab(), [&] {
    doneAt = clock.nsecsElapsed();
    finished = true;
  });
  while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // One more frame: the rows painted.
  window.grab();
  const qint64 painted = clock.nsecsElapsed();
  std::printf("add %d files to a tab:               %8.1f ms (rows appended), %8.1f ms (painted)\n", files,
              doneAt / 1e6, painted / 1e6);
  std::printf("longest event-loop stall meanwhile:  %8.1f ms\n", widest / 1e6);
  std::printf("files per second:                    %8.0f\n", files / (doneAt / 1e9));

  // A dropped tree of 310 folders: the folders are searched and the files
  // read off the window thread; the stall is what is left on it.
  const int folders = 310;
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
  widest = 0;
  last = clock.nsecsElapsed();
  const qint64 dropAt = last;
  window.WMDropFiles({(base / "drop").string()});
  while (window.AdditionPending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const qint64 dropped = clock.nsecsElapsed() - dropAt;
  std::printf("drop %zu files in %d folders:       %8.1f ms (rows appended)\n", tree.size(), folders, dropped / 1e6);
  std::printf("longest event-loop stall meanwhile:  %8.1f ms\n", widest / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--startup") return RunStartup(argc, argv, argv[2]);
  if (!getenv("DISPLAY") && !getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const int tracks = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int files = argc > 2 ? std::atoi(argv[2]) : 10000;

  const fs::path base = fs::temp_directory_path() / ("bench_window_" + std::to_string(getpid()));
  fs::create_directories(base / "empty");
  fs::create_directories(base / "full");
  WriteTabset((base / "full" / "tabset.xml").string(), tracks);

  const TChild empty = Child(argv[0], (base / "empty").string());
  TChild full;
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    full = Child(argv[0], (base / "full").string());
    best = std::min(best, full.ms);
  }
  std::printf("window shown, no tabs:               %8.1f ms from process start\n", empty.ms);
  std::printf("window shown, %d tracks restored: %8.1f ms from process start (best of 3)\n", tracks, best);
  std::printf("memory per restored row with view:   %8.0f bytes\n",
              (full.rssKb - empty.rssKb) * 1024.0 / std::max(1, tracks));

  BenchAddition(argc, argv, base, files);
  fs::remove_all(base);
  return 0;
}
