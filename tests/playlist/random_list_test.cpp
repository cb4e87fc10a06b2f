/*
 * Checks the play-order list: without shuffling its order is the row numbers 0..n-1, shuffling
 * goes through a draw function given at construction, and MoveToPosition and At work on that
 * order. A scripted draw records the range each call asked for, so a test can both fix the shuffle
 * and check the bounds of every draw.
 */
#include "playlist/vrl_random_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace vrl {
namespace {

// Hands out scripted values and records the range each draw was asked for.
struct Script {
  std::vector<int32_t> values;
  std::vector<int32_t> asked;
  size_t next = 0;
};

// The lambda holds its own copy of the shared_ptr, so the test still reads asked after the list
// took the draw. Values are reused in a cycle when the list draws more than were given.
TRandomDraw Scripted(const std::shared_ptr<Script>& script) {
  return [script](int32_t n) {
    script->asked.push_back(n);
    return script->values.at(script->next++ % script->values.size());
  };
}

std::vector<int32_t> Identity(int32_t n) {
  std::vector<int32_t> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), 0);
  return v;
}

TEST(RandomList, UnshuffledOrderIsTheRowOrder) {
  Tvrl_random_list list(3);
  EXPECT_EQ(list.Order(), Identity(3));
  list.SetCount(6);
  EXPECT_EQ(list.Order(), Identity(6));
  EXPECT_EQ(list.Count(), 6);
  // A negative count is kept as zero, which leaves an empty order.
  list.SetCount(-4);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.Order().empty());
}

TEST(RandomList, ShuffleSwapsEachPositionWithOneDrawnFromTheWholeArray) {
  const struct {
    std::vector<int32_t> draws;
    std::vector<int32_t> order;
  } cases[] = {
      // [0123] j0<->3 [3120] j1<->3 [3021] j2<->0 [2031] j3<->1 [2130]
      {{3, 3, 0, 1}, {2, 1, 3, 0}},
      // Draws pointing before j are taken too: [0123] [1023] [2013] [3012].
      {{0, 0, 0, 0}, {3, 0, 1, 2}},
      // Values outside 0..n-1 from a faulty generator stay inside the order.
      {{7, -1, 0, 4}, {1, 0, 3, 2}},
  };
  // The third case matches taking each draw modulo 4, so 7 acts as 3, -1 as 3 and 4 as 0: [0123]
  // [3120] [3021] [2031] [1032].
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "draws " << testing::PrintToString(c.draws));
    auto script = std::make_shared<Script>();
    script->values = c.draws;
    Tvrl_random_list list(4, Scripted(script));
    list.SetShuffled(true);
    EXPECT_EQ(list.Order(), c.order);
    EXPECT_EQ(script->asked, std::vector<int32_t>(4, 4)) << "every draw spans all entries";
  }
}

TEST(RandomList, ClockShuffleIsAPermutation) {
  for (int32_t n : {1, 2, 1000}) {
    Tvrl_random_list list(n, MakeClockRandom());
    list.SetShuffled(true);
    std::vector<int32_t> sorted = list.Order();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, Identity(n)) << n;
    // Only the long list is checked for moving entries at all. For 1000 entries the unshuffled
    // order is an extremely unlikely outcome, while for 1 or 2 entries it can come up.
    if (n == 1000) {
      EXPECT_NE(list.Order(), Identity(n));
    }
  }
}

TEST(RandomList, SetShuffledRebuildsOnlyOnAChange) {
  auto script = std::make_shared<Script>();
  script->values = {4};
  Tvrl_random_list list(5, Scripted(script));
  list.SetShuffled(false);
  EXPECT_TRUE(script->asked.empty());
  list.SetShuffled(true);
  EXPECT_EQ(script->asked.size(), 5u);
  const std::vector<int32_t> shuffled = list.Order();
  // Asking again for the state already set draws nothing and keeps the current shuffle.
  list.SetShuffled(true);
  EXPECT_EQ(script->asked.size(), 5u);
  EXPECT_EQ(list.Order(), shuffled);
  list.SetShuffled(false);
  EXPECT_EQ(list.Order(), Identity(5));
}

TEST(RandomList, MoveToPositionSwapsTheFoundEntry) {
  const struct {
    int32_t value, position, result;
    std::vector<int32_t> order;
  } cases[] = {
      {3, 1, 3, {0, 3, 2, 1, 4}},
      {0, 4, 0, {4, 1, 2, 3, 0}},
      {2, 2, 2, {0, 1, 2, 3, 4}},
      {9, 1, 5, {0, 1, 2, 3, 4}},   // absent value: the array length, no change
      {2, 5, 5, {0, 1, 2, 3, 4}},   // position outside the order: no change
      {2, -1, 5, {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    Tvrl_random_list list(5);
    // The result is the index where the value was found before the swap, or the length 5 when the
    // value is absent or the position lies outside 0..4.
    EXPECT_EQ(list.MoveToPosition(c.value, c.position), c.result) << c.value << "->" << c.position;
    EXPECT_EQ(list.Order(), c.order) << c.value << "->" << c.position;
  }
}

TEST(RandomList, AtOutsideTheOrderIsMinusOne) {
  Tvrl_random_list list(2);
  EXPECT_EQ(list.At(1), 1);
  EXPECT_EQ(list.At(2), -1);
  EXPECT_EQ(list.At(-1), -1);
  EXPECT_EQ(Tvrl_random_list().At(0), -1);
}

}  // namespace
}  // namespace vrl
