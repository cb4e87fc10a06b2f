// Stream addresses open on a worker: slow, silent, mute and short-lived
// servers on the loopback address never hold up the caller or the library's
// other operations, a deadline ends the opening, and Stop, another Open and
// the engine's end cancel it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "tests/audio/engine_rig.h"
#include "tests/audio/loopback_http_server.h"
#include "tests/support/temp_dir.h"

namespace vrl::test {
namespace {

using std::chrono::milliseconds;
using TAfter = LoopbackHttpServer::TAfterStall;

constexpr size_t kRamp = 300;
constexpr milliseconds kBound(20000);  // a generous bound that only a hang reaches

struct BadServer {
  const char* what;
  size_t stallAfter;
  TAfter after;
  bool hold;  // never answers the request
};

// Each server is opened; Open answers before the server does, the slot
// reports stalled meanwhile, and the failure follows as an event.
TEST(Address, ABadServerNeverHoldsUpOpenAndEndsAsAFailure) {
  const std::string mp3 = ReadFile(AudioFixture("sweep_a_12007.mp3"));
  const BadServer cases[] = {
      {"trickling one byte at a time", 0, TAfter::Trickle, false},
      {"stalling after the header", 0, TAfter::Silence, false},
      {"never answering", std::string::npos, TAfter::Silence, true},
      {"closing after the header", 0, TAfter::Close, false},
      {"closing after a few bytes", 300, TAfter::Close, false},
  };
  for (const BadServer& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackHttpServer server(mp3, c.stallAfter, c.after, milliseconds(100));
    if (c.hold) server.Hold();
    EngineRig rig;
    rig.engine.SetOpenDeadline(800);
    const std::string url = server.Origin() + "/radio.mp3";
    bool opened = false;
    FinishesWithin(std::chrono::seconds(20), "Open of an address", [&] { opened = rig.engine.Open(url, 0, true); });
    EXPECT_TRUE(opened);
    // The outcome was not known when Open returned.
    EXPECT_TRUE(rig.engine.Opening());
    EXPECT_EQ(rig.engine.GetStatus(), 3);
    if (c.hold) {
      EXPECT_TRUE(server.WaitUntilHeld(kBound));
    }
    ASSERT_TRUE(rig.FinishOpening(kBound));
    EXPECT_EQ(rig.events, (std::vector<std::string>{"failed " + url}));
    EXPECT_EQ(rig.engine.GetStatus(), 0);
    EXPECT_EQ(rig.engine.ChannelA(), 0u);
  }
}

struct Cancel {
  const char* what;
  std::function<void(std::unique_ptr<Tbassfader>&)> act;
};

// Whatever ends an opening ends its worker at once (the server sees the hang-up
// long before the deadline), and no notice of it is ever posted.
TEST(Address, StopOpenAndTheEnginesEndCancelAnOpening) {
  const Cancel cases[] = {
      {"Stop", [](std::unique_ptr<Tbassfader>& e) { e->Stop(0); }},
      {"Open of a file", [](std::unique_ptr<Tbassfader>& e) { e->Open(AudioFixture("sweep_b_9001.wav"), 0, true); }},
      {"destroying the engine", [](std::unique_ptr<Tbassfader>& e) { e.reset(); }},
  };
  for (const Cancel& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackHttpServer server(ReadFile(AudioFixture("sweep_a_12007.mp3")), 0, TAfter::Trickle, milliseconds(100));
    TNoticeQueue window;
    auto engine = std::make_unique<Tbassfader>(window, kOfflineDevice);
    engine->SetOpenDeadline(600000);
    ASSERT_TRUE(engine->Open(server.Origin() + "/radio.mp3", 0, true));
    ASSERT_TRUE(server.WaitForRequests(1, kBound));
    FinishesWithin(std::chrono::seconds(20), c.what, [&] { c.act(engine); });
    if (engine) {
      EXPECT_FALSE(engine->Opening());
      EXPECT_EQ(engine->GetStatus(), c.what == std::string("Stop") ? 0 : 1);
    }
    EXPECT_TRUE(server.WaitUntilFinished(1, kBound)) << "the worker still reads";
    engine.reset();  // joins what is left of the worker
    EXPECT_EQ(window.Pending(), 0u);
  }
}

// A good server: the stream starts when it has opened, and from its first frame.
TEST(Address, AnAddressStartsOnceOpenedAlsoAfterATransitionAndAPause) {
  LoopbackHttpServer server(ReadFile(AudioFixture("sweep_a_12007.mp3")));
  const TFrames a = DecodeFile(AudioFixture("sweep_a_12007.mp3"));
  const std::string url = server.Origin() + "/radio.mp3";
  EngineRig rig;
  ASSERT_TRUE(rig.Start({AudioFixture("sweep_b_9001.wav"), url}));
  rig.Play(9001 + 4410);
  EXPECT_EQ(rig.events, (std::vector<std::string>{"sync", "next " + url}));
  EXPECT_TRUE(rig.engine.Opening());
  // Paused while it opens: it waits, silent, for the resume.
  rig.engine.TogglePause();
  EXPECT_EQ(rig.engine.GetStatus(), 2);
  ASSERT_TRUE(rig.FinishOpening());
  EXPECT_EQ(rig.engine.GetStatus(), 2);
  EXPECT_TRUE(IsSilent(rig.Play(4410), 0, 4410));
  rig.engine.TogglePause();
  const TFrames out = rig.Play(12007 + 4410);
  EXPECT_EQ(CountDiffering(out, kRamp, a, kRamp, 12007 - kRamp), 0u);
  EXPECT_EQ(rig.events, (std::vector<std::string>{"sync", "next " + url, "sync", "end"}));
}

// The window thread's operations must not queue behind an opening that waits
// on a server.
TEST(Address, OtherOperationsGoOnWhileAnAddressOpens) {
  LoopbackHttpServer server(ReadFile(AudioFixture("sweep_a_12007.mp3")));
  server.Hold();
  TAudioLibrary lib;
  ASSERT_TRUE(lib.Init(kOfflineDevice, 44100));
  std::atomic<bool> returned{false};
  TStreamHandle opened = 0;
  std::thread opener([&] {
    opened = lib.StreamCreateUrl(server.Origin() + "/held.mp3");
    returned = true;
  });
  const bool held = server.WaitUntilHeld(kBound);
  TStreamHandle h = 0;
  if (held) {
    FinishesWithin(std::chrono::seconds(20), "operations during an opening", [&] {
      h = lib.StreamCreateFile(AudioFixture("sweep_b_9001.wav"));
      lib.ChannelPlay(h, false);
      lib.ChannelSlideVolume(h, 0.5f, 100, false);
    });
  }
  EXPECT_FALSE(returned) << "the operations waited for the opening";
  server.Release();
  opener.join();
  ASSERT_TRUE(held) << "the request never reached the server";
  EXPECT_EQ(lib.ChannelIsActive(h), TChannelActivity::Playing);
  EXPECT_NE(opened, 0u);
}

// A failure handler may open the next track at once, as the window does.
TEST(Address, AFailureHandlerCanOpenTheNextFile) {
  LoopbackHttpServer server(ReadFile(AudioFixture("sweep_a_12007.mp3")), 0, TAfter::Close);
  const TFrames b = DecodeFile(AudioFixture("sweep_b_9001.wav"));
  EngineRig rig;
  rig.engine.SetOnOpenFailed([&](Tbassfader& e, const std::string& name) {
    rig.events.push_back("failed " + name);
    e.Open(AudioFixture("sweep_b_9001.wav"), 0, true);
  });
  ASSERT_TRUE(rig.engine.Open(server.Origin() + "/radio.mp3", 0, true));
  ASSERT_TRUE(rig.FinishOpening());
  EXPECT_EQ(rig.engine.GetStatus(), 1);
  const TFrames out = rig.Play(9001);
  EXPECT_EQ(CountDiffering(out, kRamp, b, kRamp, 9001 - kRamp), 0u);
  EXPECT_EQ(rig.events, (std::vector<std::string>{"failed " + server.Origin() + "/radio.mp3"}));
}

}  // namespace
}  // namespace vrl::test
