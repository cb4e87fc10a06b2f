// Heap bytes per track of a restored playlist of 100,000 tracks shaped like
// a real library (500 artists, 12 tracks per album, distinct titles and
// paths): (a) the track records alone, (b) with the rows of a playlist,
// (c) with a shown playlist frame (rows, model and list) that painted them.
// Each figure is the heap in use (mallinfo2: arena and mapped blocks) over
// the heap before the tracks were made, less the array that hands them
// over; anything shared by all tracks (texts kept once) counts too.
// Build optimised (scripts/bench); the figures need a build without ASan.

#include <malloc.h>

#include <QApplication>
#include <QTreeView>
#include <QVBoxLayout>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/playlist/bench_tracks.h"
#include "playlist/frm_playlist.h"
#include "playlist/vrl_playlist_rows.h"

namespace {

constexpr int32_t kTracks = 100000;

long long HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks + info.hblkhd);
}

long long RssKib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long long kib = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> kib;
      return kib;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void Print(const char* what, long long bytes) {
  std::printf("%-48s %7.1f B per track\n", what, static_cast<double>(bytes) / kTracks);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  // The empty frame is there before the first figure: its own cost does not
  // grow with the tracks.
  QWidget window;
  auto* frame = new vrl::Tfrm_PlaylistForm(vrl::TPlaylistLook{}, &window);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  window.resize(800, 600);
  window.show();
  Settle();

  const long long base = HeapInUse();
  const long long rssBase = RssKib();
  vrl::TTrackArray tracks = vrl::bench::MakeLibraryTracks(kTracks);
  const auto array = static_cast<long long>(tracks.capacity() * sizeof(vrl::TrackRef));
  const long long records = HeapInUse() - base - array;
  if (records <= 0) {
    std::printf("heap figures unavailable (sanitizer build?)\n");
    return 0;
  }
  std::printf("tracks: %d\n", kTracks);
  Print("(a) track records", records);

  // A restored tab keeps no edits to undo.
  long long withRows = 0;
  {
    vrl::Tvrl_playlist_rows rows;
    rows.AddTracks(tracks);
    rows.ClearHistory();
    withRows = HeapInUse() - base - array;
  }
  Print("(b) records and rows", withRows);

  frame->AddTracks(tracks);
  frame->Rows().ClearHistory();
  Settle();
  frame->listbox1()->viewport()->repaint();
  Settle();
  Print("(c) records, rows and a shown frame", HeapInUse() - base - array);
  tracks.clear();
  tracks.shrink_to_fit();
  Print("(c) again, the handed-over array freed", HeapInUse() - base);
  std::printf("resident memory growth: %.1f B per track\n",
              static_cast<double>(RssKib() - rssBase) * 1024.0 / kTracks);
  return 0;
}
