/*
 * Wires an engine's callbacks to a recorded event list and a playlist cursor, and drives it with
 * loops that render, dispatch syncs and pump the notice queue the way the window thread would.
 */
#include "tests/audio/engine_rig.h"

namespace vrl::test {

EngineRig::EngineRig(int device) : engine(window, device) {
  engine.SetOnSync([this](Tbassfader&) { events.push_back("sync"); });
  engine.SetOnNextStarted([this](Tbassfader& e, const std::string& name) {
    events.push_back("next " + name);
    // With repeatOne the cursor stays put; otherwise a playlist of 3 at cursor 1 hands over
    // playlist[2], and at the end "" or, repeating, the current file.
    if (!repeatOne) ++cursor;
    e.SetNextFile(cursor + 1 < playlist.size() ? playlist[cursor + 1] : (repeatOne ? playlist[cursor] : ""));
  });
  engine.SetOnQueueEnd([this](Tbassfader& e) {
    events.push_back("end");
    if (stopAtQueueEnd) e.Stop(0);
  });
  engine.SetOnOpenFailed([this](Tbassfader&, const std::string& name) { events.push_back("failed " + name); });
  engine.SetTransition(0, true, true);
  engine.SetPluginFolder(DecoderDir());
}

bool EngineRig::Start(const std::vector<std::string>& files) {
  playlist = files;
  cursor = 0;
  // The following file is set before opening, so the first track's transition is prepared; files
  // must not be empty.
  engine.SetNextFile(repeatOne ? files[0] : (files.size() > 1 ? files[1] : ""));
  return engine.Open(files[0], 0, true);
}

bool EngineRig::FinishOpening(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (engine.Opening() && std::chrono::steady_clock::now() < until) {
    // Waits up to 50 ms for a notice each round, so the timeout is checked at least that often.
    window.WaitForNotice(std::chrono::milliseconds(50));
    Pump();
  }
  return !engine.Opening();
}

bool EngineRig::FinishPreparing(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (engine.Preparing() && std::chrono::steady_clock::now() < until) {
    window.WaitForNotice(std::chrono::milliseconds(50));
    Pump();
  }
  return !engine.Preparing();
}

TFrames EngineRig::Play(size_t frames, size_t chunk, bool pump) {
  TFrames out(frames * 2);
  for (size_t done = 0; done < frames; done += chunk) {
    const size_t n = std::min(chunk, frames - done);
    engine.Library().Render(out.data() + done * 2, n);
    engine.Library().DispatchSyncs();
    if (pump) Pump();
  }
  return out;
}

}  // namespace vrl::test
