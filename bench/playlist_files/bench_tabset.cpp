// Saves and loads a tabset of 100,000 tracks with every field filled and
// prints the times and the heap each step needs at its peak.
//
// Heap use is counted exactly: the global allocation operators and pugixml's
// allocator are routed through counters below. The process's peak resident
// size is printed as well; it covers the whole run.

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "playlist/vrl_playlist_rows.h"
#include "playlist_files/vrl_tabset_saver.h"

namespace {

size_t g_current = 0;
size_t g_peak = 0;

void* Allocate(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (p) {
    g_current += malloc_usable_size(p);
    if (g_current > g_peak) g_peak = g_current;
  }
  return p;
}

void Release(void* p) {
  if (!p) return;
  g_current -= malloc_usable_size(p);
  std::free(p);
}

// Starts a measurement: the peak from now on, above what is allocated now.
size_t StartPeak() {
  g_peak = g_current;
  return g_current;
}

}  // namespace

void* operator new(size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

namespace {

constexpr size_t kTracks = 100000;
constexpr size_t kTabs = 10;

vrl::TrackRef MakeTrack(size_t i) {
  std::string n = std::to_string(i);
  vrl::TrackRef t = vrl::NewTrack();
  t->SetHasTag(i % 7 != 0);
  t->SetArtist("The Example Ensemble " + n);
  t->SetTitle("A Song With A Longer Title & More " + n);
  t->SetAlbum("Collected Recordings, Volume " + n);
  t->SetYear("1999");
  t->SetComment("Ripped from the original CD <remaster> " + n);
  t->SetTrackNumber(static_cast<int64_t>(i % 20 + 1));
  t->SetGenre("Alternative Rock");
  t->SetUrl("http://www.example.org/artists/" + n);
  t->SetEncodedBy("Example Encoder Group");
  t->SetBitrate("320");
  t->SetSampleRate("44100");
  t->SetDurationText("00:04:12");
  t->SetDuration(252);
  t->SetEncoder("LAME3.100");
  t->SetChannelMode("Joint Stereo");
  t->SetFileName("/home/user/Music/The Example Ensemble/Collected Recordings/" + n +
                 " - A Song With A Longer Title.mp3");
  return t;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void PrintHeap(const char* what, size_t bytes) {
  std::printf("%-34s %8.1f MB  %6zu bytes/track\n", what, bytes / 1048576.0, bytes / kTracks);
}

}  // namespace

int main() {
  pugi::set_memory_management_functions(Allocate, Release);
  std::string path =
      (std::filesystem::temp_directory_path() / ("bench_tabset_" + std::to_string(getpid()) + ".xml"))
          .string();

  size_t before = StartPeak();
  std::vector<vrl::Ttab> tabs(kTabs);
  for (size_t i = 0; i < kTracks; ++i) {
    tabs[i % kTabs].SetName("Playlist" + std::to_string(i % kTabs));
    tabs[i % kTabs].AddTrack(MakeTrack(i));
  }
  size_t tracksHeap = g_current - before;

  before = StartPeak();
  auto start = std::chrono::steady_clock::now();
  {
    vrl::Tvrl_tabset_saver saver(path);
    for (vrl::Ttab& tab : tabs) saver.AddTab(std::move(tab));
    saver.SaveTabs();
  }
  double saveSeconds = Seconds(start);
  size_t savePeak = g_peak - before;
  tabs.clear();

  before = StartPeak();
  start = std::chrono::steady_clock::now();
  size_t loaded = 0;
  size_t loadedHeap = 0;
  double loadSeconds = 0;
  // The restored tabs go into playlist rows, as the window does at start-up.
  std::vector<vrl::Tvrl_playlist_rows> playlists(kTabs);
  {
    vrl::Tvrl_tabset_saver saver(path);
    saver.LoadTabs();
    loadSeconds = Seconds(start);
    for (size_t i = 0; i < saver.TabCount(); ++i) loaded += saver.Tab(i).TrackCount();
    loadedHeap = g_current - before;
    for (size_t i = 0; i < saver.TabCount() && i < kTabs; ++i)
      playlists[i].AddTracks(saver.Tab(i).Tracks());
  }
  size_t withRowsPeak = g_peak - before;
  size_t withRowsHeap = g_current - before;

  uintmax_t fileSize = std::filesystem::file_size(path);
  std::filesystem::remove(path);
  if (loaded != kTracks) {
    std::fprintf(stderr, "loaded %zu tracks, expected %zu\n", loaded, kTracks);
    return 1;
  }

  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("tabset of %zu tracks in %zu tabs, every field filled; file %.1f MB (%ju bytes/track)\n",
              kTracks, kTabs, fileSize / 1048576.0, fileSize / kTracks);
  std::printf("save time                          %8.3f s\n", saveSeconds);
  std::printf("load time                          %8.3f s\n", loadSeconds);
  PrintHeap("heap held by the tracks", tracksHeap);
  PrintHeap("save: peak heap beyond the tracks", savePeak);
  PrintHeap("save: peak heap with the tracks", savePeak + tracksHeap);
  PrintHeap("load: heap of the loaded tabs", loadedHeap);
  PrintHeap("load into rows: peak heap", withRowsPeak);
  PrintHeap("load into rows: heap held after", withRowsHeap);
  std::printf("process peak resident size         %8.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
