// The engine on the offline device: transitions, transport and their edge cases.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/audio/engine_rig.h"
#include "tests/support/temp_dir.h"

namespace vrl::test {
namespace {

// Frames after an abrupt start in which the de-click ramp still shapes the output.
constexpr size_t kRamp = 300;

// a * (1 - k/n) + b * (k/n) for frames [0, count) of a crossfade starting at
// aFrom in a and at 0 in b; past the end of a only b; k/n capped at 1.
TFrames IdealCrossfade(const TFrames& a, size_t aFrom, const TFrames& b, size_t n, size_t count) {
  TFrames out(count * 2, 0.0f);
  for (size_t k = 0; k < count; ++k) {
    const double t = std::min(1.0, static_cast<double>(k) / n);
    for (int c = 0; c < 2; ++c) {
      const size_t ia = (aFrom + k) * 2 + c, ib = k * 2 + c;
      const double va = ia < a.size() ? a[ia] * (1.0 - t) : 0.0;
      const double vb = ib < b.size() ? b[ib] * t : 0.0;
      out[k * 2 + c] = static_cast<float>(va + vb);
    }
  }
  return out;
}

struct Pair {
  const char* a;
  const char* b;
  const char* addOn;
};

TEST(Engine, GaplessJoinsAreSampleExact) {
  const Pair pairs[] = {{"sweep_a_12007.mp3", "sweep_b_9001.mp3", ""},
                        {"sweep_a_12007.ogg", "sweep_b_9001.ogg", ""},
                        {"sweep_a_12007.flac", "sweep_b_9001.flac", "flac"},
                        {"sweep_a_12007.wav", "sweep_b_9001.wav", ""},
                        {"sweep_a_12007.mpc", "sweep_b_9001.mpc", "mpc"}};
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.a);
    const TFrames a = DecodeFile(AudioFixture(p.a), p.addOn), b = DecodeFile(AudioFixture(p.b), p.addOn);
    ASSERT_EQ(FrameCount(a), 12007u);
    ASSERT_EQ(FrameCount(b), 9001u);
    EngineRig rig;
    ASSERT_TRUE(rig.Start({AudioFixture(p.a), AudioFixture(p.b)}));
    const TFrames out = rig.Play(12007 + 9001 + 3000);
    EXPECT_EQ(CountDiffering(out, kRamp, a, kRamp, 12007 - kRamp), 0u);
    // The last frame of one track, then directly the first of the next.
    EXPECT_EQ(CountDiffering(out, 12007, b, 0, 9001), 0u);
    EXPECT_TRUE(IsSilent(out, 12007 + 9001, 3000));
    EXPECT_EQ(rig.events, (std::vector<std::string>{"sync", "next " + AudioFixture(p.b), "sync", "end"}));
    EXPECT_EQ(rig.engine.ActiveChannel(), 2);
    EXPECT_EQ(rig.engine.CurrentFile(), AudioFixture(p.b));
    EXPECT_EQ(rig.engine.EngineState(), Tbassfader::kStopped);
    EXPECT_EQ(rig.engine.Library().AudibleCount(), 0);
  }
}

TEST(Engine, CrossfadeFollowsTheLinearCurvesAndLocksTheVolume) {
  const TFrames a = DecodeFile(AudioFixture("long_a_154350.ogg")), b = DecodeFile(AudioFixture("long_b_154350.ogg"));
  constexpr size_t kLength = 154350, kOverlap = 132300, kSync = kLength - kOverlap;
  EngineRig rig;
  rig.stopAtQueueEnd = false;
  rig.engine.SetTransition(3000, true, true);
  ASSERT_TRUE(rig.Start({AudioFixture("long_a_154350.ogg"), AudioFixture("long_b_154350.ogg")}));
  TFrames out = rig.Play(kSync + 4410);
  EXPECT_EQ(rig.events, (std::vector<std::string>{"sync", "next " + AudioFixture("long_b_154350.ogg")}));
  const TFrames more = rig.Play(44100 - 4410);
  out.insert(out.end(), more.begin(), more.end());
  EXPECT_EQ(rig.engine.ActiveChannel(), 2);
  EXPECT_FALSE(rig.engine.SetVolume(40)) << "volume changed during a fade";
  EXPECT_EQ(rig.engine.Volume(), 100u);
  const TFrames rest = rig.Play(kOverlap - 44100 + 4410);
  out.insert(out.end(), rest.begin(), rest.end());
  EXPECT_EQ(CountDiffering(out, kRamp, a, kRamp, kSync - kRamp), 0u);
  const TFrames ideal = IdealCrossfade(a, kSync, b, kOverlap, kOverlap + 4410);
  EXPECT_LE(MaxDifference(out, kSync, ideal, 0, kOverlap + 4410), 1e-6f);
  EXPECT_TRUE(rig.engine.SetVolume(40));
  EXPECT_EQ(rig.engine.Volume(), 40u);
}

TEST(Engine, PauseDuringACrossfadePausesOnlyTheIncomingTrack) {
  const TFrames a = DecodeFile(AudioFixture("long_a_154350.ogg")), b = DecodeFile(AudioFixture("long_b_154350.ogg"));
  constexpr size_t kLength = 154350, kOverlap = 132300, kSync = kLength - kOverlap, kInto = 44100;
  EngineRig rig;
  rig.stopAtQueueEnd = false;
  rig.engine.SetTransition(3000, true, true);
  ASSERT_TRUE(rig.Start({AudioFixture("long_a_154350.ogg"), AudioFixture("long_b_154350.ogg")}));
  rig.Play(kSync + kInto);
  rig.engine.TogglePause();
  EXPECT_EQ(rig.engine.EngineState(), Tbassfader::kPaused);
  EXPECT_EQ(rig.engine.GetStatus(), 2);
  const TFrames paused = rig.Play(kOverlap);  // past the end of the outgoing fade
  // B ramps out within a few ms; A goes on fading and stops at its end.
  const size_t tail = kOverlap - kInto;
  TFrames fadingA(tail * 2);
  for (size_t k = 0; k < tail; ++k)
    for (int c = 0; c < 2; ++c)
      fadingA[k * 2 + c] = static_cast<float>(a[(kSync + kInto + k) * 2 + c] * (1.0 - double(kInto + k) / kOverlap));
  EXPECT_LE(MaxDifference(paused, kRamp, fadingA, kRamp, tail - kRamp), 1e-6f);
  EXPECT_TRUE(IsSilent(paused, tail, kOverlap - tail));
  // Resumed, B goes on from where its pause ramp ended; its fade-in ran out meanwhile.
  const size_t at = static_cast<size_t>(rig.engine.Library().ChannelGetPosition(rig.engine.ChannelB()) / 8);
  EXPECT_GE(at, kInto);
  EXPECT_LT(at, kInto + kRamp);
  rig.engine.TogglePause();
  EXPECT_EQ(rig.engine.GetStatus(), 1);
  const TFrames resumed = rig.Play(20000);
  EXPECT_EQ(CountDiffering(resumed, kRamp, b, at + kRamp, 20000 - kRamp), 0u);
}

TEST(Engine, OpenOfAMissingFileLeavesTheTrackPlaying) {
  const TFrames a = DecodeFile(AudioFixture("long_a_154350.ogg"));
  test::TempDir dir;
  EngineRig rig;
  ASSERT_TRUE(rig.Start({AudioFixture("long_a_154350.ogg")}));
  TFrames out = rig.Play(10000);
  EXPECT_FALSE(rig.engine.Open(dir.File("missing.ogg"), 0, true));
  EXPECT_EQ(rig.engine.ActiveChannel(), 1);
  EXPECT_EQ(rig.engine.CurrentFile(), AudioFixture("long_a_154350.ogg"));
  const TFrames rest = rig.Play(20000);
  out.insert(out.end(), rest.begin(), rest.end());
  EXPECT_EQ(CountDiffering(out, kRamp, a, kRamp, 30000 - kRamp), 0u);
}

TEST(Engine, VolumeStepsAreClampedAndApplied) {
  const TFrames a = DecodeFile(AudioFixture("long_a_154350.ogg"));
  EngineRig rig;
  EXPECT_TRUE(rig.engine.SetVolume(150));
  EXPECT_EQ(rig.engine.Volume(), 100u);
  ASSERT_TRUE(rig.Start({AudioFixture("long_a_154350.ogg")}));
  rig.Play(5000);
  EXPECT_TRUE(rig.engine.SetVolume(25));
  const TFrames out = rig.Play(5000);
  TFrames quarter(a.begin() + 5000 * 2, a.begin() + 10000 * 2);
  for (float& s : quarter) s *= 0.25f;
  EXPECT_LE(MaxDifference(out, kRamp, quarter, kRamp, 5000 - kRamp), 1e-6f);
}

TEST(Engine, ANoticeOvertakenByNextIsDropped) {
  const TFrames b = DecodeFile(AudioFixture("sweep_b_9001.wav"));
  EngineRig rig;
  ASSERT_TRUE(rig.Start({AudioFixture("sweep_a_12007.wav"), AudioFixture("sweep_b_9001.wav")}));
  rig.Play(15000, 4410, /*pump=*/false);  // the end sync fired; its notice waits
  ASSERT_EQ(rig.window.Pending(), 1u);
  // The user presses Next: the window moves on and opens the next track itself.
  rig.cursor = 1;
  rig.engine.SetNextFile("");
  ASSERT_TRUE(rig.engine.Open(AudioFixture("sweep_b_9001.wav"), 0, true));
  const uint32_t opened = rig.engine.ChannelB();
  rig.Pump();
  EXPECT_TRUE(rig.events.empty()) << "the playlist moved twice";
  EXPECT_EQ(rig.engine.ActiveChannel(), 2);
  EXPECT_EQ(rig.engine.ChannelB(), opened);
  EXPECT_EQ(rig.engine.EngineState(), Tbassfader::kPlaying);
  const TFrames out = rig.Play(9001);
  EXPECT_EQ(CountDiffering(out, kRamp, b, kRamp, 9001 - kRamp), 0u);
}

// A notice that outlives its engine reaches a new engine whose stream has the
// very same handle: it must be dropped, not run (nor reach the old engine).
TEST(Engine, NoticesOfADestroyedEngineAreHarmless) {
  TNoticeQueue window;
  auto start = [&](Tbassfader& engine) {
    engine.SetTransition(0, true, true);
    engine.SetNextFile(AudioFixture("sweep_b_9001.wav"));
    return engine.Open(AudioFixture("sweep_a_12007.wav"), 0, true);
  };
  auto first = std::make_unique<Tbassfader>(window, kOfflineDevice);
  ASSERT_TRUE(start(*first));
  TFrames out(15000 * 2);
  ASSERT_TRUE(first->Library().Render(out.data(), 15000));
  first->Library().DispatchSyncs();
  ASSERT_EQ(window.Pending(), 1u);
  first.reset();

  Tbassfader second(window, kOfflineDevice);
  std::vector<std::string> events;
  second.SetOnSync([&](Tbassfader&) { events.push_back("sync"); });
  second.SetOnNextStarted([&](Tbassfader&, const std::string& name) { events.push_back("next " + name); });
  second.SetOnQueueEnd([&](Tbassfader&) { events.push_back("end"); });
  ASSERT_TRUE(start(second));
  TransitionNotice stale;
  ASSERT_TRUE(window.Pop(stale));
  window.PostTransitionNotice(stale);
  EXPECT_EQ(stale.Stream, second.ChannelA()) << "the handles coincide";
  EXPECT_NE(stale.Engine, second.Id());
  EXPECT_EQ(window.Pump(second), 1u);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(second.ActiveChannel(), 1);
  EXPECT_EQ(second.CurrentFile(), AudioFixture("sweep_a_12007.wav"));
  EXPECT_EQ(second.GetPosition(), 0);
}

TEST(Engine, RepeatOneReopensTheSameFileGaplessly) {
  const TFrames a = DecodeFile(AudioFixture("sweep_a_12007.mp3"));
  EngineRig rig;
  rig.repeatOne = true;
  ASSERT_TRUE(rig.Start({AudioFixture("sweep_a_12007.mp3")}));
  const TFrames out = rig.Play(3 * 12007);
  EXPECT_EQ(CountDiffering(out, 12007, a, 0, 12007), 0u);
  EXPECT_EQ(CountDiffering(out, 2 * 12007, a, 0, 12007), 0u);
  ASSERT_GE(rig.events.size(), 4u);
  EXPECT_EQ(rig.events[1], "next " + AudioFixture("sweep_a_12007.mp3"));
  EXPECT_EQ(rig.events[3], "next " + AudioFixture("sweep_a_12007.mp3"));
}

TEST(Engine, OverlapUpTo100IsAnEndSyncAbove100APositionSync) {
  const TFrames a = DecodeFile(AudioFixture("sweep_a_12007.wav")), b = DecodeFile(AudioFixture("sweep_b_9001.wav"));
  const struct {
    int32_t overlap;
    size_t start;  // frame of the output where the next track starts
    size_t fade;   // its fade-in, in frames
  } cases[] = {{100, 12007, 4410}, {101, 12007 - 4454, 4454}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.overlap);
    EngineRig rig;
    rig.stopAtQueueEnd = false;
    rig.engine.SetTransition(c.overlap, true, true);
    ASSERT_TRUE(rig.Start({AudioFixture("sweep_a_12007.wav"), AudioFixture("sweep_b_9001.wav")}));
    const TFrames out = rig.Play(12007 + 9001);
    const TFrames ideal = IdealCrossfade(a, c.start, b, c.fade, 9001);
    EXPECT_LE(MaxDifference(out, c.start, ideal, 0, 9001), 1e-6f);
    EXPECT_EQ(CountDiffering(out, kRamp, a, kRamp, c.start - kRamp), 0u);
  }
}

// Tracks shorter than the overlap: each fade lasts half the shorter track
// of its pair, so the fade out of one track ends exactly at its end while the
// next fades in, and the short track's fade-out starts where its fade-in ends.
TEST(Engine, ATrackShorterThanTheOverlapFadesOverHalfItsLength) {
  const TFrames a = DecodeFile(AudioFixture("sweep_a_12007.wav")), b = DecodeFile(AudioFixture("sweep_b_9001.wav"));
  constexpr size_t kFade = 9001 / 2, kIntoB = 12007 - kFade, kIntoA = kIntoB + 9001 - kFade;
  EngineRig rig;
  rig.engine.SetTransition(3000, true, true);
  ASSERT_TRUE(rig.Start({AudioFixture("sweep_a_12007.wav"), AudioFixture("sweep_b_9001.wav"),
                         AudioFixture("sweep_a_12007.wav")}));
  const TFrames out = rig.Play(kIntoA + 12007 + 4410);
  EXPECT_EQ(CountDiffering(out, kRamp, a, kRamp, kIntoB - kRamp), 0u);
  EXPECT_LE(MaxDifference(out, kIntoB, IdealCrossfade(a, kIntoB, b, kFade, kFade), 0, kFade), 1e-6f);
  EXPECT_LE(MaxDifference(out, kIntoA, IdealCrossfade(b, 9001 - kFade, a, kFade, kFade), 0, kFade), 1e-6f);
  EXPECT_EQ(CountDiffering(out, kIntoA + kFade, a, kFade, 12007 - kFade), 0u);
  EXPECT_TRUE(IsSilent(out, kIntoA + 12007, 4410));
  EXPECT_EQ(rig.events, (std::vector<std::string>{"sync", "next " + AudioFixture("sweep_b_9001.wav"), "sync",
                                                  "next " + AudioFixture("sweep_a_12007.wav"), "sync", "sync", "end"}));
}

TEST(Engine, ASeekOverThePositionSyncStartsTheCrossfade) {
  const TFrames b = DecodeFile(AudioFixture("long_b_154350.ogg"));
  constexpr size_t kOverlap = 132300;
  EngineRig rig;
  rig.stopAtQueueEnd = false;
  rig.engine.SetTransition(3000, true, true);
  ASSERT_TRUE(rig.Start({AudioFixture("long_a_154350.ogg"), AudioFixture("long_b_154350.ogg")}));
  rig.Play(8820);
  rig.engine.SetPosition(2500);  // 1 s before the end, past the sync at 0.5 s
  const TFrames out = rig.Play(44100 + 20000);
  ASSERT_GE(rig.events.size(), 2u);
  EXPECT_EQ(rig.events[1], "next " + AudioFixture("long_b_154350.ogg"));
  // A has ended one second later; B fades in from the frame of the seek.
  const TFrames ideal = IdealCrossfade(TFrames{}, 0, b, kOverlap, 44100 + 20000);
  EXPECT_LE(MaxDifference(out, 44100 + kRamp, ideal, 44100 + kRamp, 20000 - kRamp), 1e-6f);
}

TEST(Engine, AChangedNextFileReplacesThePreparedOne) {
  const TFrames c = DecodeFile(AudioFixture("sweep_b_9001.mp3"));
  EngineRig rig;
  ASSERT_TRUE(rig.Start({AudioFixture("sweep_a_12007.wav"), AudioFixture("sweep_b_9001.wav")}));
  rig.Play(4410);
  rig.playlist[1] = AudioFixture("sweep_b_9001.mp3");
  EXPECT_TRUE(rig.engine.SetNextFile(rig.playlist[1]));
  const TFrames out = rig.Play(12007 - 4410 + 9001);
  EXPECT_EQ(CountDiffering(out, 12007 - 4410, c, 0, 9001), 0u);
}

TEST(Engine, StopCancelsThePreparedTransition) {
  EngineRig rig;
  ASSERT_TRUE(rig.Start({AudioFixture("sweep_a_12007.wav"), AudioFixture("sweep_b_9001.wav")}));
  rig.Play(4410);
  rig.engine.Stop(0);
  const TFrames out = rig.Play(30000);
  EXPECT_TRUE(IsSilent(out, kRamp, 30000 - kRamp));
  EXPECT_TRUE(rig.events.empty());
  EXPECT_EQ(rig.engine.EngineState(), Tbassfader::kStopped);
  EXPECT_EQ(rig.engine.GetLength(), 272) << "the stopped track still answers";
}

TEST(Engine, WithoutAutoAdvanceTracksStopAtTheirEnd) {
  EngineRig rig;
  rig.engine.SetTransition(0, false, true);
  ASSERT_TRUE(rig.Start({AudioFixture("sweep_a_12007.wav"), AudioFixture("sweep_b_9001.wav")}));
  const TFrames out = rig.Play(30000);
  EXPECT_TRUE(IsSilent(out, 12007, 30000 - 12007));
  EXPECT_TRUE(rig.events.empty());
  EXPECT_FALSE(rig.engine.SyncArmed());
  // The engine still counts as playing; the library has stopped the stream.
  EXPECT_EQ(rig.engine.EngineState(), Tbassfader::kPlaying);
  EXPECT_EQ(rig.engine.GetStatus(), 0);
  // Play without restart leaves an ended stream at its end.
  rig.engine.TogglePause();
  rig.engine.TogglePause();
  EXPECT_TRUE(IsSilent(rig.Play(5000), 0, 5000));
  EXPECT_EQ(rig.engine.GetPosition(), 272);
}

TEST(Engine, OpenWhilePausedStartsTheOtherSlotAndLeavesThePausedOneSilent) {
  const TFrames b = DecodeFile(AudioFixture("sweep_b_9001.wav"));
  EngineRig rig;
  ASSERT_TRUE(rig.Start({AudioFixture("long_a_154350.ogg")}));
  rig.Play(4410);
  rig.engine.TogglePause();
  ASSERT_TRUE(rig.engine.Open(AudioFixture("sweep_b_9001.wav"), 0, true));
  EXPECT_EQ(rig.engine.ActiveChannel(), 2);
  EXPECT_EQ(rig.engine.EngineState(), Tbassfader::kPlaying);
  EXPECT_EQ(rig.engine.Library().ChannelIsActive(rig.engine.ChannelA()), TChannelActivity::Paused);
  const TFrames out = rig.Play(9001);
  EXPECT_EQ(CountDiffering(out, kRamp, b, kRamp, 9001 - kRamp), 0u);
}

TEST(Engine, StateBeforeAndAroundPlayback) {
  test::TempDir dir;
  EngineRig rig;
  EXPECT_EQ(rig.engine.GetPosition(), 0);
  EXPECT_EQ(rig.engine.GetLength(), 0);
  EXPECT_EQ(rig.engine.GetStatus(), 0);
  EXPECT_FALSE(rig.engine.SetPluginFolder(dir.File("nowhere")));
  EXPECT_EQ(rig.engine.PluginFolder(), "");
  EXPECT_TRUE(rig.engine.SetPluginFolder(dir.Path()));
  EXPECT_EQ(rig.engine.PluginFolder(), dir.Path() + "/");
  // Without its add-on a FLAC file cannot be created; the engine plays nothing
  // and moves on by itself no more.
  EXPECT_FALSE(rig.engine.Open(AudioFixture("sweep_a_12007.flac"), 0, true));
  EXPECT_EQ(rig.engine.EngineState(), Tbassfader::kPlaying);
  EXPECT_EQ(rig.engine.GetStatus(), 0);
  EXPECT_EQ(rig.engine.GetLength(), 0);
  EXPECT_FALSE(rig.engine.SetNextFile(""));
  EXPECT_TRUE(rig.engine.SetNextFile("x"));
}

TEST(Engine, EachFileThatNeedsAnAddOnLoadsItAfresh) {
  EngineRig rig;
  ASSERT_TRUE(rig.Start({AudioFixture("sweep_a_12007.flac")}));
  const uint32_t first = rig.engine.AddOnHandle();
  EXPECT_NE(first, 0u);
  ASSERT_TRUE(rig.engine.Open(AudioFixture("sweep_b_9001.flac"), 0, true));
  EXPECT_NE(rig.engine.AddOnHandle(), 0u);
  EXPECT_NE(rig.engine.AddOnHandle(), first);
  // A file for the built-in decoders leaves the loaded add-on alone.
  const uint32_t second = rig.engine.AddOnHandle();
  ASSERT_TRUE(rig.engine.Open(AudioFixture("sweep_a_12007.mp3"), 0, true));
  EXPECT_EQ(rig.engine.AddOnHandle(), second);
}

TEST(Engine, AnAddressIsOpenedWithoutTheExistenceTest) {
  EngineRig rig;
  // Nothing listens there: the stream fails, but the name was taken as an
  // address (which opens on a worker; the failure follows as an event).
  EXPECT_TRUE(rig.engine.Open("hTtPx://127.0.0.1:9/none.mp3", 0, true));
  EXPECT_EQ(rig.engine.CurrentFile(), "hTtPx://127.0.0.1:9/none.mp3");
  ASSERT_TRUE(rig.FinishOpening());
  EXPECT_EQ(rig.events, (std::vector<std::string>{"failed hTtPx://127.0.0.1:9/none.mp3"}));
  EXPECT_EQ(rig.engine.EngineState(), Tbassfader::kPlaying);
  EXPECT_EQ(rig.engine.GetStatus(), 0);
}

TEST(Engine, ANextFileThatCannotOpenStillAdvancesThePlaylist) {
  test::TempDir dir;
  const std::string broken = dir.Write("broken.mp3", std::string(3000, 'x'));
  EngineRig rig;
  ASSERT_TRUE(rig.Start({AudioFixture("sweep_a_12007.wav"), broken, AudioFixture("sweep_b_9001.wav")}));
  const TFrames out = rig.Play(12007 + 30000);
  EXPECT_EQ(rig.events, (std::vector<std::string>{"sync", "next " + broken}));
  EXPECT_TRUE(IsSilent(out, 12007, 30000));
}

TEST(Engine, InCrossfadeModeTheLastTrackPlaysOutBeforeTheQueueEnds) {
  const TFrames a = DecodeFile(AudioFixture("long_a_154350.ogg"));
  constexpr size_t kLength = 154350;
  EngineRig rig;  // stops at the queue end, as the main window does
  rig.engine.SetTransition(3000, true, true);
  ASSERT_TRUE(rig.Start({AudioFixture("long_a_154350.ogg")}));
  const TFrames out = rig.Play(kLength + 8820);
  EXPECT_EQ(CountDiffering(out, kRamp, a, kRamp, kLength - kRamp), 0u);
  EXPECT_EQ(rig.events, (std::vector<std::string>{"sync", "sync", "end"}));
  EXPECT_EQ(rig.engine.EngineState(), Tbassfader::kStopped);
}

}  // namespace
}  // namespace vrl::test

namespace vrl::test {
namespace {

// The tracks of an album image as parts of it: one after the other they are
// the image, sample for sample; alone, a part's position 0 is its start, its
// length its own, and a seek stays within it.
TEST(Engine, PartsOfOneImageJoinSampleExactAndSeekWithinThemselves) {
  const std::string image = std::string(VRL_TEST_DATA_DIR) + "/cue/image_29400.flac";
  const TFrames whole = DecodeFile(image, "flac");
  ASSERT_EQ(FrameCount(whole), 29400u);
  const TPlayRange parts[] = {{0, 9996, 44100}, {9996, 20580, 44100}, {20580, -1, 44100}};

  EngineRig rig;
  size_t cursor = 0;
  rig.engine.SetOnNextStarted([&](Tbassfader& e, const std::string&) {
    ++cursor;
    if (cursor + 1 < std::size(parts))
      e.SetNextFile(image, parts[cursor + 1]);
    else
      e.SetNextFile({});
  });
  rig.engine.SetNextFile(image, parts[1]);
  ASSERT_TRUE(rig.engine.Open(image, 0, true, parts[0]));
  EXPECT_EQ(rig.engine.GetLength(), 227);  // 9996 frames
  const TFrames out = rig.Play(29400 + 3000, 1024);
  EXPECT_EQ(cursor, 2u);
  EXPECT_EQ(CountDiffering(out, kRamp, whole, kRamp, 29400 - kRamp), 0u);
  EXPECT_TRUE(IsSilent(out, 29400, 3000));

  EngineRig solo;
  solo.engine.SetNextFile({});
  ASSERT_TRUE(solo.engine.Open(image, 0, true, parts[1]));
  EXPECT_EQ(solo.engine.GetLength(), 240);  // 10584 frames
  const TFrames start = solo.Play(2000, 1000);
  EXPECT_EQ(CountDiffering(start, kRamp, whole, 9996 + kRamp, 2000 - kRamp), 0u);
  solo.engine.SetPosition(100);  // 4410 frames into the part
  const TFrames after = solo.Play(8000, 1000);
  EXPECT_EQ(CountDiffering(after, kRamp, whole, 9996 + 4410 + kRamp, 10584 - 4410 - kRamp), 0u);
  EXPECT_TRUE(IsSilent(after, 10584 - 4410, 8000 - (10584 - 4410))) << "the part played past its end";
}

// Ranges in another rate than the output's land on the same output frames
// from either side of a join.
TEST(Engine, RangesOfOtherRatesBecomeOutputFrames) {
  const TPlayRange at48k{48000, 96000, 48000};
  EXPECT_EQ(at48k.StartFrame(44100), 44100);
  EXPECT_EQ(at48k.EndFrame(44100), 88200);
  const TPlayRange next{96000, -1, 48000};
  EXPECT_EQ(next.StartFrame(44100), at48k.EndFrame(44100));
  EXPECT_EQ(next.EndFrame(44100), -1);
  EXPECT_TRUE(TPlayRange{}.Whole());
  Ttrack track;
  EXPECT_TRUE(PlayRangeOf(track).Whole());
  track.SetRange(588, 1176);
  track.SetSampleRate("48000");
  EXPECT_EQ(PlayRangeOf(track), (TPlayRange{588, 1176, 48000}));
  track.SetSampleRate("");
  EXPECT_EQ(PlayRangeOf(track).Rate, 44100u);
}

}  // namespace
}  // namespace vrl::test
