#pragma once
// An engine on the offline device with a window thread stand-in: a notice
// queue that the test pumps, and a playlist chained the way the main window
// chains one in Default mode (the next file after OnNextStarted, Stop at
// OnQueueEnd).

#include <chrono>
#include <string>
#include <vector>

#include "audio/vrl_bass_fader.h"
#include "audio/vrl_notice_queue.h"
#include "tests/audio/audio_test_support.h"

namespace vrl::test {

class EngineRig {
 public:
  explicit EngineRig(int device = kOfflineDevice);

  // Sets the playlist, gives the engine the file after the first, opens the first.
  bool Start(const std::vector<std::string>& files);
  // Renders frames frames in chunks; after each chunk the syncs are dispatched
  // and, when pump is set, the notices handled (a window thread that sees each
  // notice one chunk late).
  TFrames Play(size_t frames, size_t chunk = 4410, bool pump = true);
  // Hands the waiting notices to the engine, as the window thread does.
  void Pump() { window.Pump(engine); }
  // Pumps notices as the window thread does until the address being opened
  // has opened or failed; false when it is still opening after timeout.
  bool FinishOpening(std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
  // The same for the next file being opened ahead.
  bool FinishPreparing(std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));

  TNoticeQueue window;
  Tbassfader engine;
  std::vector<std::string> playlist;
  size_t cursor = 0;
  bool repeatOne = false;
  // The main window stops at the queue end; crossfade tests let the last track play on.
  bool stopAtQueueEnd = true;
  std::vector<std::string> events;  // "sync", "next <file>", "end", "failed <address>"
};

}  // namespace vrl::test
