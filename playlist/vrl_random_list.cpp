#include "playlist/vrl_random_list.h"

#include <chrono>
#include <memory>
#include <numeric>
#include <random>
#include <utility>

namespace vrl {

TRandomDraw MakeClockRandom() {
  auto seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  // Shared so that every copy continues one sequence instead of repeating it.
  auto engine = std::make_shared<std::mt19937>(static_cast<std::mt19937::result_type>(seed ^ (seed >> 32)));
  return [engine](int32_t n) {
    return std::uniform_int_distribution<int32_t>(0, n - 1)(*engine);
  };
}

Tvrl_random_list::Tvrl_random_list(int32_t count, TRandomDraw draw)
    : count_(count < 0 ? 0 : count), draw_(draw ? std::move(draw) : MakeClockRandom()) {
  Rebuild();
}

void Tvrl_random_list::Rebuild() {
  order_.resize(static_cast<size_t>(count_));
  std::iota(order_.begin(), order_.end(), 0);
  if (!shuffled_) return;
  // Each position swaps with one drawn from the whole array, not only from the
  // positions after it; the order is still a permutation.
  for (int32_t j = 0; j < count_; ++j) {
    int32_t k = draw_(count_) % count_;
    if (k < 0) k += count_;  // a generator out of range must not index outside
    std::swap(order_[static_cast<size_t>(j)], order_[static_cast<size_t>(k)]);
  }
}

int32_t Tvrl_random_list::At(int32_t position) const {
  if (position < 0 || position >= count_) return -1;
  return order_[static_cast<size_t>(position)];
}

// A linear search is enough: only single user actions (a click, a chosen
// track) move entries; walking the order goes through At.
int32_t Tvrl_random_list::MoveToPosition(int32_t value, int32_t position) {
  if (position < 0 || position >= count_) return count_;
  for (int32_t i = 0; i < count_; ++i) {
    if (order_[static_cast<size_t>(i)] != value) continue;
    std::swap(order_[static_cast<size_t>(i)], order_[static_cast<size_t>(position)]);
    return i;
  }
  return count_;
}

void Tvrl_random_list::Remap(const std::vector<int32_t>& newIndexOf) {
  if (newIndexOf.size() != order_.size()) return;
  for (int32_t& entry : order_) entry = newIndexOf[static_cast<size_t>(entry)];
}

void Tvrl_random_list::SetCount(int32_t count) {
  count_ = count < 0 ? 0 : count;
  Rebuild();
}

void Tvrl_random_list::SetShuffled(bool shuffled) {
  if (shuffled == shuffled_) return;
  shuffled_ = shuffled;
  Rebuild();
}

}  // namespace vrl
