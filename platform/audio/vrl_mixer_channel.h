#pragma once
// The mixer's state of one stream: play state, position, volume with its slide
// and de-click ramp, and the syncs set on it. Guarded by the library's mix
// lock; continues and patchedFor, which only operations use, by its command lock.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/vrl_audio_library.h"
#include "platform/audio/vrl_audio_stream.h"

namespace vrl {

struct TMixerSync {
  TSyncHandle handle = 0;
  TSyncType type = TSyncType::End;
  int64_t position = 0;  // frames, for position syncs
  TSyncProc proc = nullptr;
  void* user = nullptr;
  bool passed = false;       // fired since playback last moved before it
  bool pendingFire = false;  // a seek jumped over it
  bool hasChain = false;
  TChainStart chain;
  uint32_t unsent = 0;       // fires not yet handed to the dispatcher
  uint64_t firstUnsent = 0;  // the library's count of fires at the first of them
};

struct TMixerChannel {
  enum class TState { Stopped, Playing, Paused };

  TStreamHandle handle = 0;
  std::shared_ptr<TAudioStream> stream;  // shared with a gapless link made outside the lock
  int64_t length = -1;  // frames
  TState state = TState::Stopped;
  bool ended = false;    // played to its end by itself
  bool stalled = false;  // found no decoded frames in the last mix
  bool started = false;
  bool freed = false;    // ramping out after StreamFree
  bool mixed = false;    // handled in the current mix
  size_t mixFrom = 0;    // first frame of the current buffer it plays in
  int64_t position = 0;  // frames played
  std::vector<TMixerSync> syncs;
  TStreamHandle continues = 0;  // the stream whose resampling this one carries on
  TStreamHandle patchedFor = 0; // the stream whose lead-in replaces this one's end

  float gain = 1.0f;    // the stream's fixed loudness factor
  float volume = 1.0f;  // the level asked for; a slide moves it
  bool sliding = false;
  double slideFrom = 0, slideTo = 0;
  int64_t slideTotal = 0, slideDone = 0;
  bool slideStop = false;

  float audible = 0.0f;  // gain of the last mixed frame
  int rampFrames = 220;  // about 5 ms at the device rate
  int rampLeft = 0;
  float rampFrom = 0.0f;

  bool Audible() const { return state == TState::Playing || rampLeft > 0; }

  double CurrentLevel() const {
    return sliding ? slideFrom + (slideTo - slideFrom) * static_cast<double>(slideDone) / slideTotal : volume;
  }

  // A de-click ramp from what is heard now to the level the state asks for.
  void StartRamp() {
    rampFrom = audible;
    rampLeft = rampFrames;
  }

  void FinishSlide() {
    sliding = false;
    volume = static_cast<float>(slideTo);
    if (slideStop) state = TState::Stopped;
  }

  // Gain of the next frame; moves the slide and the ramp on by one frame.
  float NextGain() {
    const bool playing = state == TState::Playing;
    const double level = CurrentLevel();
    if (sliding && ++slideDone >= slideTotal) FinishSlide();
    const double target = playing ? level : 0.0;
    double gain = target;
    if (rampLeft > 0) {
      const double t = static_cast<double>(rampFrames - rampLeft + 1) / rampFrames;
      gain = rampFrom + (target - rampFrom) * t;
      --rampLeft;
    }
    audible = static_cast<float>(gain);
    return audible;
  }

  // Slides follow the device clock also while the stream is not mixed.
  void AdvanceClock(int64_t frames) {
    if (!sliding) return;
    slideDone += frames;
    if (slideDone >= slideTotal) FinishSlide();
  }
};

}  // namespace vrl
