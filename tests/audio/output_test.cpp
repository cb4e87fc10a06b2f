// Real-time output: the SDL device (disk driver) and the clocked null device,
// devices that cannot be opened, streams from an HTTP server on the loopback
// address, and a mixer that goes on while an operation runs long.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/audio/engine_rig.h"
#include "tests/audio/loopback_http_server.h"
#include "tests/support/temp_dir.h"

namespace vrl::test {
namespace {

constexpr size_t kRamp = 300;

// Pumps notices as a window thread does until the queue ends; bounded.
bool RunUntilQueueEnd(EngineRig& rig, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    rig.window.WaitForNotice(std::chrono::milliseconds(50));
    rig.Pump();
    if (!rig.events.empty() && rig.events.back() == "end") return true;
  }
  return false;
}

TEST(Output, TheSdlDeviceCapturesAGaplessPairToDisk) {
  TempDir dir;
  const std::string capture = dir.File("capture.raw");
  ASSERT_EQ(::setenv("SDL_AUDIODRIVER", "disk", 1), 0);
  ASSERT_EQ(::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1), 0);
  const TFrames a = DecodeFile(AudioFixture("sweep_a_12007.wav")), b = DecodeFile(AudioFixture("sweep_b_9001.wav"));
  {
    EngineRig rig(kDefaultDevice);
    ASSERT_TRUE(rig.Start({AudioFixture("sweep_a_12007.wav"), AudioFixture("sweep_b_9001.wav")}));
    ASSERT_TRUE(RunUntilQueueEnd(rig, 20000));
    EXPECT_EQ(rig.events, (std::vector<std::string>{"sync", "next " + AudioFixture("sweep_b_9001.wav"), "sync", "end"}));
  }  // closes the device and its file
  const std::string bytes = ReadFile(capture);
  TFrames captured(bytes.size() / sizeof(float));
  std::memcpy(captured.data(), bytes.data(), captured.size() * sizeof(float));
  // Find where A starts (after leading silence), then compare the joined pair.
  size_t first = 0;
  while (first < FrameCount(captured) && captured[first * 2] == 0.0f && captured[first * 2 + 1] == 0.0f) ++first;
  ASSERT_LT(first + 12007 + 9001, FrameCount(captured));
  bool found = false;
  for (size_t start = first >= 2 ? first - 2 : 0; start <= first && !found; ++start) {
    if (CountDiffering(captured, start + kRamp, a, kRamp, 12007 - kRamp) != 0) continue;
    found = true;
    EXPECT_EQ(CountDiffering(captured, start + 12007, b, 0, 9001), 0u);
  }
  EXPECT_TRUE(found) << "the first track is not in the capture";
}

TEST(Output, TheNullDevicePlaysInRealTime) {
  EngineRig rig(kNoSoundDevice);
  ASSERT_TRUE(rig.Start({AudioFixture("sweep_a_12007.wav"), AudioFixture("sweep_b_9001.wav")}));
  EXPECT_NE(rig.engine.GetStatus(), 0);  // playing, or stalled for a moment
  ASSERT_TRUE(RunUntilQueueEnd(rig, 20000));
  EXPECT_EQ(rig.events, (std::vector<std::string>{"sync", "next " + AudioFixture("sweep_b_9001.wav"), "sync", "end"}));
  EXPECT_EQ(rig.engine.GetPosition(), 204);  // B's full length, 9001 frames
}

TEST(Output, AnHttpAddressPlaysLikeTheFile) {
  LoopbackHttpServer server(ReadFile(AudioFixture("sweep_a_12007.mp3")));
  const TFrames a = DecodeFile(AudioFixture("sweep_a_12007.mp3"));
  EngineRig rig;
  // Any case of the scheme is an address.
  std::string url = server.Origin() + "/sweep.mp3";
  url.replace(0, 4, "HTTP");
  ASSERT_TRUE(rig.Start({url}));
  ASSERT_TRUE(rig.FinishOpening());
  const TFrames out = rig.Play(12007 + 4410);
  EXPECT_EQ(CountDiffering(out, kRamp, a, kRamp, 12007 - kRamp), 0u);
  EXPECT_TRUE(IsSilent(out, 12007, 4410));
  EXPECT_EQ(rig.events, (std::vector<std::string>{"sync", "end"}));
  EXPECT_GE(server.Requests(), 1);
}

TEST(Output, FreeingAStreamWhoseServerStalledDoesNotHang) {
  std::string body;
  for (int i = 0; i < 12; ++i) body += ReadFile(AudioFixture("sweep_a_12007.mp3"));
  // Less than a second of audio, then nothing: the decoder ends up waiting in a read.
  LoopbackHttpServer server(body, 6000);
  TAudioLibrary lib;
  ASSERT_TRUE(lib.Init(kNoSoundDevice, 44100));
  ASSERT_TRUE(lib.Start());
  const TStreamHandle h = lib.StreamCreateUrl(server.Origin() + "/stalls.mp3");
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(lib.ChannelPlay(h, false));
  for (int i = 0; i < 1000 && lib.ChannelIsActive(h) != TChannelActivity::Stalled; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(lib.ChannelIsActive(h), TChannelActivity::Stalled);
  EXPECT_EQ(lib.ChannelSetPosition(h, 0), false) << "network streams do not seek";
  bool freed = false;
  FinishesWithin(std::chrono::seconds(20), "freeing the stalled stream", [&] { freed = lib.StreamFree(h); });
  EXPECT_TRUE(freed);
}

// The opener waits for the server's answer inside its operation; the mixer
// must not wait for it.
TEST(Output, TheMixerGoesOnWhileAnOperationWaitsForTheNetwork) {
  LoopbackHttpServer server(ReadFile(AudioFixture("sweep_a_12007.mp3")));
  server.Hold();
  const TFrames a = DecodeFile(AudioFixture("sweep_a_12007.wav"));
  TAudioLibrary lib;
  ASSERT_TRUE(lib.Init(kOfflineDevice, 44100));
  const TStreamHandle h = lib.StreamCreateFile(AudioFixture("sweep_a_12007.wav"));
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(lib.ChannelPlay(h, false));
  TStreamHandle opened = 0;
  std::thread opener([&] { opened = lib.StreamCreateUrl(server.Origin() + "/held.mp3"); });
  const bool held = server.WaitUntilHeld(std::chrono::milliseconds(20000));
  TFrames out;
  int64_t position = -1;
  if (held) {
    FinishesWithin(std::chrono::seconds(20), "mixing during a long operation", [&] {
      out = Render(lib, 6000);
      position = lib.ChannelGetPosition(h);
    });
  }
  server.Release();
  opener.join();
  ASSERT_TRUE(held) << "the request never reached the server";
  EXPECT_EQ(CountDiffering(out, kRamp, a, kRamp, 6000 - kRamp), 0u);
  EXPECT_EQ(position, 6000 * 8);
  EXPECT_NE(opened, 0u);
}

// Nothing plays without a device, as before; the engine tells why.
TEST(Output, ADeviceThatCannotBeOpenedIsReportedByTheEngine) {
  const struct {
    const char* what;
    int device;
    const char* driver;
    const char* reason;
  } cases[] = {
      {"an SDL driver that does not exist", kDefaultDevice, "no_such_driver", "SDL has no audio driver: "},
      {"a device number that does not exist", 7, "disk", "there is no device 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::setenv("SDL_AUDIODRIVER", c.driver, 1), 0);
    TNoticeQueue window;
    Tbassfader engine(window, c.device);
    EXPECT_FALSE(engine.DeviceOpen());
    const std::string prefix = "sound device " + std::to_string(c.device) + " cannot be opened: ";
    EXPECT_EQ(engine.DeviceError().rfind(prefix, 0), 0u) << engine.DeviceError();
    EXPECT_NE(engine.DeviceError().find(c.reason), std::string::npos) << engine.DeviceError();
    EXPECT_EQ(engine.DeviceError().find('\n'), std::string::npos) << "one line";
    EXPECT_FALSE(engine.Open(AudioFixture("sweep_a_12007.wav"), 0, true));
    EXPECT_EQ(engine.GetStatus(), 0);
  }
  ASSERT_EQ(::setenv("SDL_AUDIODRIVER", "disk", 1), 0);
  TNoticeQueue window;
  Tbassfader engine(window, kNoSoundDevice);
  EXPECT_TRUE(engine.DeviceOpen());
  EXPECT_EQ(engine.DeviceError(), "");
}

}  // namespace
}  // namespace vrl::test
