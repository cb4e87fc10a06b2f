#pragma once
// The FileName of each track, in order: what the playlist files keep.

#include <string>
#include <vector>

#include "playlist/class_track.h"

namespace vrl::test {

inline std::vector<std::string> Paths(const TTrackArray& tracks) {
  std::vector<std::string> paths;
  for (const TrackRef& t : tracks) paths.push_back(t->FileName());
  return paths;
}

}  // namespace vrl::test
