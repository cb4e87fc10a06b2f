#pragma once
// A draw for the play order that gives the same shuffle in every run, so a
// test of Random mode that fails once fails again the same way.

#include <cstdint>
#include <memory>
#include <random>

#include "playlist/vrl_random_list.h"

namespace vrl::test {

inline TRandomDraw SeededDraw(uint32_t seed = 4711) {
  // Shared like the player's generator: copies continue one sequence.
  auto engine = std::make_shared<std::mt19937>(seed);
  // The modulo, unlike a distribution, is the same with every standard library.
  return [engine](int32_t n) { return static_cast<int32_t>((*engine)() % static_cast<uint32_t>(n)); };
}

}  // namespace vrl::test
