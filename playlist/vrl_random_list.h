#pragma once
// The play order of one playlist: Order[position] = row index. Unshuffled it
// is 0, 1, ..., Count - 1; shuffled it is a permutation of the rows, so each
// row comes once per pass. Not thread-safe; used on the window thread.

#include <cstdint>
#include <functional>
#include <vector>

namespace vrl {

// Draws k uniformly from 0 to n - 1 (n > 0). Copies of one generator share
// its state, so the owner can seed one and hand it to every play order.
using TRandomDraw = std::function<int32_t(int32_t n)>;

// A generator seeded once from the clock when it is made.
TRandomDraw MakeClockRandom();

class Tvrl_random_list {
 public:
  // Count entries, unshuffled. An empty draw gets a clock-seeded generator.
  explicit Tvrl_random_list(int32_t count = 0, TRandomDraw draw = {});

  // Order becomes 0, 1, ..., Count - 1. When shuffled, every position j in
  // turn is swapped with a position drawn from the whole array.
  void Rebuild();

  // Order[position], or -1 when position is outside 0 to Count - 1.
  int32_t At(int32_t position) const;

  // Finds the first position i holding value, swaps Order[i] with
  // Order[position] and returns i. Returns Count and changes nothing when the
  // value is absent or position is outside the order. Linear in Count.
  int32_t MoveToPosition(int32_t value, int32_t position);

  // Renames every entry v to newIndexOf[v] where positions stay, so a pass
  // goes on over the same rows after they moved. newIndexOf must be a
  // permutation of 0 .. Count - 1; anything else changes nothing.
  void Remap(const std::vector<int32_t>& newIndexOf);

  // Count = count (negative counts as 0), then Rebuild.
  void SetCount(int32_t count);
  // Stores the flag and rebuilds only when it differs from Shuffled.
  void SetShuffled(bool shuffled);

  int32_t Count() const { return count_; }
  bool Shuffled() const { return shuffled_; }
  const std::vector<int32_t>& Order() const { return order_; }

 private:
  std::vector<int32_t> order_;
  int32_t count_ = 0;
  bool shuffled_ = false;
  TRandomDraw draw_;
};

}  // namespace vrl
