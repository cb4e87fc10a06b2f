// The audio library on the offline device: bad input, syncs, slides and ramps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "tests/audio/audio_test_support.h"
#include "tests/support/temp_dir.h"

namespace vrl::test {
namespace {

// Frames allowed for the declick ramp that follows a start, a volume step, a pause or a free.
// Comparisons begin this many frames in, and silence is checked only from this many frames after
// the change.
constexpr size_t kRamp = 300;

// Records every sync callback as a (sync, stream) pair in arrival order, so a test can compare the
// whole sequence at once. The user pointer given to ChannelSetSync must be this Fired, which Proc
// casts back; the uint32_t argument is ignored.
struct Fired {
  std::vector<std::pair<TSyncHandle, TStreamHandle>> events;
  static void Proc(TSyncHandle sync, TStreamHandle stream, uint32_t, void* user) {
    static_cast<Fired*>(user)->events.emplace_back(sync, stream);
  }
};

// Each test gets a library opened on the offline device at 44100 Hz. The ASSERT in SetUp stops the
// test before its body if Init fails.
class Offline : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib.Init(kOfflineDevice, 44100)); }
  // Uses EXPECT rather than ASSERT so it can still return the handle. On failure the test goes on
  // with handle 0, and the later calls report their own failures.
  TStreamHandle Play(const std::string& fixture) {
    const TStreamHandle h = lib.StreamCreateFile(AudioFixture(fixture));
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(lib.ChannelPlay(h, false));
    return h;
  }
  TAudioLibrary lib;
  Fired fired;
};

// Cuts by fractions of the size, truncating: for 1000 bytes, from 0.5 to 1.0 gives substr(500,
// 500), the second half.
std::string Slice(const std::string& bytes, double from, double to) {
  return bytes.substr(static_cast<size_t>(bytes.size() * from), static_cast<size_t>(bytes.size() * (to - from)));
}

TEST_F(Offline, DamagedAndForeignFilesFailOrPlayUpToTheDamage) {
  TempDir dir;
  const std::string mp3 = ReadFile(AudioFixture("sweep_a_12007.mp3"));
  const std::string ogg = ReadFile(AudioFixture("long_a_154350.ogg"));
  const std::string flac = ReadFile(AudioFixture("sweep_a_12007.flac"));
  std::string holes = mp3;
  // Zeroes bytes 900 to 1499 of the MP3 copy and leaves the bytes before and after them as they
  // were.
  std::fill(holes.begin() + 900, holes.begin() + 1500, '\0');
  std::string noise(6000, '\0');
  // A fixed seed makes the 6000 noise bytes the same on every run, so the outcome of the kEither
  // case cannot change between runs.
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  std::string wav = ReadFile(AudioFixture("sweep_b_9001.wav"));
  // Keeps the first 40 bytes of the WAV, replaces the 4 bytes at offsets 40 to 43 and appends 4000
  // bytes from offset 44. The case below expects exactly 2000 frames from those 4000 bytes, so the
  // stream must end where the file ends.
  const std::string hugeWav = wav.substr(0, 40) + std::string("\xF0\xFF\xFF\x7F", 4) + wav.substr(44, 4000);
  // Loads the FLAC add-on, which truncated.flac needs in order to open as a kPlays case.
  ASSERT_EQ(lib.PluginLoad(AddOnPath("flac")) != 0, true);

  // kEither accepts a zero or a nonzero handle. Either way, a stream that opens must still come to
  // a stop within the bound below.
  enum Expect { kFails, kPlays, kEither };
  const struct {
    const char* name;
    std::string bytes;
    Expect expect;
    int64_t frames;  // when it plays: exactly this many, or -1
  } cases[] = {
      {"empty.mp3", "", kFails, -1},
      {"text.ogg", std::string(400, 'a') + "\n", kFails, -1},
      {"noise.mp3", noise, kEither, -1},
      {"header_only.wav", wav.substr(0, 44), kFails, -1},
      {"truncated.mp3", Slice(mp3, 0, 0.6), kPlays, -1},
      {"truncated.ogg", Slice(ogg, 0, 0.8), kEither, -1},  // its last page is cut: may not open
      {"truncated.flac", Slice(flac, 0, 0.5), kPlays, -1},
      {"tail_only.mp3", Slice(mp3, 0.5, 1.0), kEither, -1},
      {"holes.mp3", holes, kPlays, -1},
      {"huge_size.wav", hugeWav, kPlays, 2000},
      {"wma_named.mp3", ReadFile(AudioFixture("tone_9001.wma")), kFails, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TStreamHandle h = lib.StreamCreateFile(dir.Write(c.name, c.bytes));
    if (c.expect == kFails) {
      EXPECT_EQ(h, 0u);
    } else if (c.expect == kPlays) {
      ASSERT_NE(h, 0u);
    }
    if (h == 0) continue;
    ASSERT_TRUE(lib.ChannelPlay(h, false));
    // Plays to an end within a bound: never a hang.
    size_t rendered = 0;
    // The bound is 441000 frames, ten seconds at 44.1 kHz, rendered 4410 frames (100 ms) at a
    // time. A stream still active after that fails the next check instead of hanging the test.
    while (lib.ChannelIsActive(h) != TChannelActivity::Stopped && rendered < 441000) {
      Render(lib, 4410);
      rendered += 4410;
    }
    EXPECT_EQ(lib.ChannelIsActive(h), TChannelActivity::Stopped);
    if (c.expect == kPlays) {
      EXPECT_GT(lib.ChannelGetPosition(h), 0);
    }
    if (c.frames >= 0) {
      // Lengths and positions count 8 per frame throughout these tests, so 2000 frames read as
      // 16000.
      EXPECT_EQ(lib.ChannelGetLength(h), c.frames * 8);
      EXPECT_EQ(lib.ChannelGetPosition(h), c.frames * 8);
    }
    EXPECT_TRUE(lib.StreamFree(h));
  }
}

TEST_F(Offline, SyncsFireAtTheirFrameAndChainsStartThere) {
  const TFrames a = DecodeFile(AudioFixture("sweep_a_12007.wav")), b = DecodeFile(AudioFixture("sweep_b_9001.wav"));
  const TStreamHandle ha = Play("sweep_a_12007.wav");
  const TStreamHandle hb = lib.StreamCreateFile(AudioFixture("sweep_b_9001.wav"));
  // Fires when playback reaches frame 5000 of A.
  const TSyncHandle pos = lib.ChannelSetSync(ha, TSyncType::Position, 5000 * 8, &Fired::Proc, &fired);
  const TSyncHandle end = lib.ChannelSetSync(ha, TSyncType::End, 0, &Fired::Proc, &fired);
  // At -8, one frame before the start.
  const TSyncHandle before = lib.ChannelSetSync(ha, TSyncType::Position, -8, &Fired::Proc, &fired);
  // Frame 20000 lies past A's 12007 frames, so this sync can fire only when A ends, and the
  // expected list puts it before the end sync.
  const TSyncHandle beyond = lib.ChannelSetSync(ha, TSyncType::Position, 20000 * 8, &Fired::Proc, &fired);
  TChainStart chain;
  chain.next = hb;
  // Ties B's start to the position sync, so B begins in the frame where pos fires.
  ASSERT_TRUE(lib.SetSyncChain(ha, pos, chain));
  // A chain that would start A itself is refused, and the chain set just above stays in place.
  EXPECT_FALSE(lib.SetSyncChain(ha, pos, TChainStart{ha}));
  const TFrames out = Render(lib, 12007 + 2000, 1000);
  // B starts in the frame of the position sync and plays beside A.
  TFrames sum(a.begin() + 5000 * 2, a.end());
  // sum mixes A's last 7007 frames (12007 - 5000) with B's first 7007 frames, sample by sample. b
  // has 9001 frames, so the index stays in range.
  for (size_t i = 0; i < sum.size(); ++i) sum[i] += b[i];
  EXPECT_EQ(CountDiffering(out, 5000, sum, 0, 12007 - 5000), 0u);
  // Once A ends at frame 12007, B plays alone from its frame 7007 for its last 1994 frames (9001 -
  // 7007).
  EXPECT_EQ(CountDiffering(out, 12007, b, 12007 - 5000, 9001 - 7007), 0u);
  // B ends at 5000 + 9001 = 14001, which leaves 14007 - 14001 = 6 rendered frames that must be
  // silent.
  EXPECT_TRUE(IsSilent(out, 5000 + 9001, 12007 + 2000 - 14001));
  // The position sync once; at the end the one past the end, then the end
  // syncs (the one before the start is one of them).
  const std::vector<std::pair<TSyncHandle, TStreamHandle>> expected{
      {pos, ha}, {beyond, ha}, {end, ha}, {before, ha}};
  EXPECT_EQ(fired.events, expected);
  EXPECT_FALSE(lib.RemoveSyncChain(ha, pos)) << "a fired chain is gone";
  EXPECT_TRUE(lib.ChannelHasStarted(hb));
}

TEST_F(Offline, ASeekOverAPositionSyncFiresItAndPastTheEndEndsTheStream) {
  const TStreamHandle h = Play("sweep_a_12007.wav");
  const TSyncHandle pos = lib.ChannelSetSync(h, TSyncType::Position, 8000 * 8, &Fired::Proc, &fired);
  const TSyncHandle end = lib.ChannelSetSync(h, TSyncType::End, 0, &Fired::Proc, &fired);
  Render(lib, 1000);
  // A negative position is refused rather than clamped to 0.
  EXPECT_FALSE(lib.ChannelSetPosition(h, -8));
  // Jumps from about frame 1000 to 9000, over the sync at 8000.
  ASSERT_TRUE(lib.ChannelSetPosition(h, 9000 * 8));
  EXPECT_TRUE(fired.events.empty()) << "fires with the next mixed frame, not in the call";
  Render(lib, 1000);
  ASSERT_EQ(fired.events.size(), 1u);
  EXPECT_EQ(fired.events[0].first, pos);
  ASSERT_TRUE(lib.ChannelSetPosition(h, 1000000 * 8));  // taken as the end
  EXPECT_EQ(lib.ChannelGetPosition(h), 12007 * 8);
  // The stream is now at its end, so this render fires the end sync.
  Render(lib, 1000);
  ASSERT_EQ(fired.events.size(), 2u);
  EXPECT_EQ(fired.events[1].first, end);
  // Back before the sync: it fires again when playback passes it.
  ASSERT_TRUE(lib.ChannelPlay(h, true));
  // The restart above set the position to 0. These 9000 frames pass frame 8000, so pos fires
  // again.
  Render(lib, 9000);
  EXPECT_EQ(fired.events.size(), 3u);
}

// Far more fires than any fixed queue holds wait for one dispatch: every one
// arrives, in the order they happened.
TEST_F(Offline, SyncFiresAreNeverLostWhileTheyWaitForDispatch) {
  const TStreamHandle h = Play("sweep_a_12007.wav");
  std::vector<TSyncHandle> expected;
  // The syncs sit at frames 12000 - 7i: i = 1 gives 11993 and i = 1500 gives 1500, so the handles
  // were created latest position first.
  for (int i = 1; i <= 1500; ++i)
    expected.push_back(lib.ChannelSetSync(h, TSyncType::Position, (12000 - 7 * i) * 8, &Fired::Proc, &fired));
  std::reverse(expected.begin(), expected.end());  // the earliest position fires first
  const TSyncHandle end = lib.ChannelSetSync(h, TSyncType::End, 0, &Fired::Proc, &fired);
  expected.push_back(end);
  float out[2 * 1024];
  // 13 x 1024 = 13312 frames cover all 12007, so every position and the end are passed. Calling
  // lib.Render directly leaves the fires queued, as the next line checks.
  for (int i = 0; i < 13; ++i) ASSERT_TRUE(lib.Render(out, 1024));
  ASSERT_TRUE(fired.events.empty());
  lib.DispatchSyncs();
  ASSERT_EQ(fired.events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fired.events[i], std::make_pair(expected[i], h));
  }
}

TEST_F(Offline, RepeatedFiresOfASyncAndFiresOfRemovedSyncsAllArrive) {
  const TStreamHandle h = Play("sweep_a_12007.wav");
  const TSyncHandle pos = lib.ChannelSetSync(h, TSyncType::Position, 100 * 8, &Fired::Proc, &fired);
  // Room for 512 stereo frames, the largest render below.
  float out[2 * 512];
  // Each pass renders 256 frames from position 0 and so passes frame 100: 600 fires here, plus one
  // more in the 512-frame render below, 601 in all.
  for (int i = 0; i < 600; ++i) {
    ASSERT_TRUE(lib.Render(out, 256));
    ASSERT_TRUE(lib.ChannelSetPosition(h, 0));
  }
  // A stream freed and a sync removed after their fires, before the dispatch.
  const TSyncHandle freed = lib.ChannelSetSync(h, TSyncType::Position, 300 * 8, &Fired::Proc, &fired);
  const TStreamHandle g = lib.StreamCreateFile(AudioFixture("sweep_b_9001.wav"));
  // This is 11 frames before g's end (9001 - 8990), so the 512-frame render reaches the end and
  // fires gone.
  ASSERT_TRUE(lib.ChannelSetPosition(g, 8990 * 8));
  const TSyncHandle gone = lib.ChannelSetSync(g, TSyncType::End, 0, &Fired::Proc, &fired);
  ASSERT_TRUE(lib.ChannelPlay(g, false));
  ASSERT_TRUE(lib.Render(out, 512));
  ASSERT_TRUE(lib.StreamFree(h));
  ASSERT_TRUE(lib.ChannelRemoveSync(g, gone));
  EXPECT_TRUE(fired.events.empty());
  lib.DispatchSyncs();
  // 601 fires of pos, one of freed at frame 300 of the last render and one of gone: 603.
  ASSERT_EQ(fired.events.size(), 603u);
  EXPECT_EQ(std::count(fired.events.begin(), fired.events.end(), std::make_pair(pos, h)), 601);
  EXPECT_EQ(fired.events[601], std::make_pair(freed, h));
  EXPECT_EQ(fired.events[602], std::make_pair(gone, g));
}

TEST_F(Offline, SlidesAreLinearWhileDeclickRampsStayInvisible) {
  const TFrames a = DecodeFile(AudioFixture("long_a_154350.ogg"));
  const TStreamHandle h = Play("long_a_154350.ogg");
  // 1000 frames at full volume. The next comparison starts at A's frame 1000.
  Render(lib, 1000);
  // A volume step: no slide to see, the level follows within a few ms.
  ASSERT_TRUE(lib.ChannelSetVolume(h, 0.5f));
  EXPECT_EQ(lib.ChannelIsSliding(h), 0);
  TFrames out = Render(lib, 2000);
  TFrames half(a.begin() + 1000 * 2, a.begin() + 3000 * 2);
  for (float& s : half) s *= 0.5f;
  // The first kRamp frames after the step are skipped; the rest must match half of A within 1e-6.
  EXPECT_LE(MaxDifference(out, kRamp, half, kRamp, 2000 - kRamp), 1e-6f);
  // A slide to a stop over 100 ms, computed from the frame index.
  ASSERT_TRUE(lib.ChannelSlideVolume(h, 0.0f, 100, true));
  EXPECT_EQ(lib.ChannelIsSliding(h), 2);
  out = Render(lib, 6000);
  TFrames ideal(6000 * 2, 0.0f);
  // The gain falls linearly from the 0.5 set above: frame k gets 0.5 * (1 - k / 4410), e.g. 0.25
  // at k = 2205. From frame 4410 on, ideal stays zero.
  for (size_t k = 0; k < 4410; ++k)
    for (int c = 0; c < 2; ++c) ideal[k * 2 + c] = a[(3000 + k) * 2 + c] * static_cast<float>(0.5 * (1.0 - k / 4410.0));
  EXPECT_LE(MaxDifference(out, 0, ideal, 0, 6000), 1e-6f);
  EXPECT_EQ(lib.ChannelIsSliding(h), 0);
  EXPECT_EQ(lib.ChannelIsActive(h), TChannelActivity::Stopped);
  // Stopped after 3000 + 4410 = 7410 frames.
  EXPECT_EQ(lib.ChannelGetPosition(h), (3000 + 4410) * 8);
  // A pause reports at once while its short ramp is still heard.
  ASSERT_TRUE(lib.ChannelSetVolume(h, 1.0f));
  ASSERT_TRUE(lib.ChannelPlay(h, false));
  Render(lib, 1000);
  ASSERT_TRUE(lib.ChannelPause(h));
  EXPECT_EQ(lib.ChannelIsActive(h), TChannelActivity::Paused);
  EXPECT_EQ(lib.ChannelIsSliding(h), 0);
  out = Render(lib, 1000);
  // The first 50 frames still carry sound from the ramp, although the pause was already reported.
  EXPECT_GT(Peak(out, 0, 50), 0.01f);
  EXPECT_TRUE(IsSilent(out, kRamp, 1000 - kRamp));
  // Pausing a stream that is already paused fails.
  EXPECT_FALSE(lib.ChannelPause(h));
}

TEST_F(Offline, PlayWithoutRestartLeavesAnEndedStreamAtItsEnd) {
  const TFrames b = DecodeFile(AudioFixture("sweep_b_9001.wav"));
  const TStreamHandle h = Play("sweep_b_9001.wav");
  // 10000 frames run past B's 9001, so B has ended.
  Render(lib, 10000);
  EXPECT_EQ(lib.ChannelIsActive(h), TChannelActivity::Stopped);
  // The call succeeds, yet the stream stays stopped at its end and renders silence.
  EXPECT_TRUE(lib.ChannelPlay(h, false));
  EXPECT_EQ(lib.ChannelIsActive(h), TChannelActivity::Stopped);
  EXPECT_TRUE(IsSilent(Render(lib, 2000), 0, 2000));
  // The restart plays from frame 0. The first kRamp frames are skipped as the fade-in.
  ASSERT_TRUE(lib.ChannelPlay(h, true));
  const TFrames again = Render(lib, 9001);
  EXPECT_EQ(CountDiffering(again, kRamp, b, kRamp, 9001 - kRamp), 0u);
}

TEST_F(Offline, FreeingAPlayingStreamRampsItOutAndForgetsItsHandle) {
  const TStreamHandle h = Play("long_a_154350.ogg");
  Render(lib, 2000);
  ASSERT_TRUE(lib.StreamFree(h));
  // Once freed, the handle is unknown: a second free fails and the length reads -1.
  EXPECT_FALSE(lib.StreamFree(h));
  EXPECT_EQ(lib.ChannelGetLength(h), -1);
  EXPECT_EQ(lib.ChannelIsActive(h), TChannelActivity::Stopped);
  const TFrames out = Render(lib, 2000);
  EXPECT_GT(Peak(out, 0, 50), 0.01f);
  EXPECT_TRUE(IsSilent(out, kRamp, 2000 - kRamp));
  // After the ramp nothing is audible.
  EXPECT_EQ(lib.AudibleCount(), 0);
}

TEST(Library, StreamsFailWithoutAnOpenDeviceAndRenderOnlyOffline) {
  TAudioLibrary none;
  EXPECT_EQ(none.StreamCreateFile(AudioFixture("sweep_a_12007.wav")), 0u);
  TAudioLibrary bad;
  // Init with device 7 fails, and stream creation then fails as it does with no Init at all.
  EXPECT_FALSE(bad.Init(7, 44100));
  EXPECT_EQ(bad.StreamCreateFile(AudioFixture("sweep_a_12007.wav")), 0u);
  TAudioLibrary live;
  ASSERT_TRUE(live.Init(kNoSoundDevice, 44100));
  float buffer[64];
  // A library opened on kNoSoundDevice refuses offline rendering. The buffer holds 32 stereo
  // frames.
  EXPECT_FALSE(live.Render(buffer, 32));
}

}  // namespace
}  // namespace vrl::test

namespace vrl::test {
namespace {

// A part of a file plays exactly its frames: from its first, with its own
// length, seeking within itself, ending at its end with the end sync.
TEST_F(Offline, APartOfAFilePlaysExactlyItsFrames) {
  ASSERT_NE(lib.PluginLoad(AddOnPath("flac")), 0u);
  const std::string path = std::string(VRL_TEST_DATA_DIR) + "/cue/image_29400.flac";
  const TFrames whole = DecodeFile(path, "flac");
  ASSERT_EQ(FrameCount(whole), 29400u);

  // The part spans file frames 9996 up to 20580, 10584 frames, so its length reads 84672.
  const TStreamHandle part = lib.StreamCreateFilePart(path, 9996, 20580);
  ASSERT_NE(part, 0u);
  EXPECT_EQ(lib.ChannelGetLength(part), (20580 - 9996) * 8);
  lib.ChannelSetSync(part, TSyncType::End, 0, &Fired::Proc, &fired);
  lib.ChannelSetVolume(part, 1.0f);
  ASSERT_TRUE(lib.ChannelPlay(part, false));
  TFrames out = Render(lib, 12000);
  // After the fade-in, the output matches the file from frame 9996 + kRamp to the end of the part.
  EXPECT_EQ(CountDiffering(out, kRamp, whole, 9996 + kRamp, 10584 - kRamp), 0u);
  // From 10584 + kRamp the output is silent for the remaining 1116 frames: 12000 - 10584 - 300.
  EXPECT_TRUE(IsSilent(out, 10584 + kRamp, 12000 - 10584 - kRamp));
  EXPECT_EQ(fired.events.size(), 1u);

  // Position 0 is the part's first frame; a seek stays within the part.
  ASSERT_TRUE(lib.ChannelSetPosition(part, 1000 * 8));
  ASSERT_TRUE(lib.ChannelPlay(part, false));
  out = Render(lib, 4000);
  EXPECT_EQ(CountDiffering(out, kRamp, whole, 9996 + 1000 + kRamp, 3000), 0u);

  // The last part runs to the file's end.
  const TStreamHandle last = lib.StreamCreateFilePart(path, 20580, -1);
  EXPECT_EQ(lib.ChannelGetLength(last), (29400 - 20580) * 8);

  // Parts that cannot be: empty, reversed, past the end, of an address.
  EXPECT_EQ(lib.StreamCreateFilePart(path, 500, 500), 0u);
  EXPECT_EQ(lib.StreamCreateFilePart(path, 600, 500), 0u);
  EXPECT_EQ(lib.StreamCreateFilePart(path, 29400, -1), 0u);
  // A negative start is refused, although -1 is accepted as an end.
  EXPECT_EQ(lib.StreamCreateFilePart(path, -1, 500), 0u);
}

}  // namespace
}  // namespace vrl::test
