#pragma once
// What the engine plays of a file: all of it, or a part (a track of an album
// image), given in samples of the file at its own rate.

#include <cstdint>

#include "playlist/class_track.h"

namespace vrl {

struct TPlayRange {
  int64_t Start = -1;  // -1: the whole file
  int64_t End = -1;    // not included; -1: up to the file's end
  uint32_t Rate = 0;   // the file's rate, in which Start and End count

  bool Whole() const { return Start < 0; }
  // Start and End as frames at outRate; the same sample always gives the
  // same frame, so parts that meet in the file meet in the output.
  int64_t StartFrame(uint32_t outRate) const { return ToFrames(Start, outRate); }
  int64_t EndFrame(uint32_t outRate) const { return End < 0 ? -1 : ToFrames(End, outRate); }
  bool operator==(const TPlayRange&) const = default;

 private:
  int64_t ToFrames(int64_t samples, uint32_t outRate) const {
    if (Rate == 0 || Rate == outRate) return samples;
    return samples * static_cast<int64_t>(outRate) / static_cast<int64_t>(Rate);
  }
};

// The range a row plays: its part, or the whole file.
inline TPlayRange PlayRangeOf(const Ttrack& track) {
  if (!track.IsPart()) return {};
  return {track.StartSample(), track.EndSample(), PartRate(track)};
}

}  // namespace vrl
