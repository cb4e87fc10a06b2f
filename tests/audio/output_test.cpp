// Real-time output: the SDL device (disk driver) and the clocked null device,
// and streams from an HTTP server on the loopback address.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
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
    rig.window.WaitForNotice(50);
    rig.window.Pump();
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
  auto freed = std::async(std::launch::async, [&] { return lib.StreamFree(h); });
  // The bound only keeps a hang from blocking the suite.
  ASSERT_EQ(freed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(freed.get());
}

}  // namespace
}  // namespace vrl::test
