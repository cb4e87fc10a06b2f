#include "playlist/vrl_text_pool.h"

#include <functional>
#include <new>

namespace vrl {

TTextPool& TTextPool::Shared() {
  // Never destroyed: a track in a static object may still be read after
  // main returns.
  static TTextPool* const pool = new TTextPool;
  return *pool;
}

namespace {

std::atomic<uint64_t> g_serials{0};

// Uninitialised: a slot is made when its text comes, so a segment only half
// used costs no more than its used half in touched memory.
std::string* NewSlots(size_t count) { return static_cast<std::string*>(::operator new(sizeof(std::string) * count)); }

}  // namespace

// A serial of its own, as a later pool may take the place of one destroyed.
TTextPool::TTextPool() : serial_(++g_serials), index_(size_t{1} << kFirstBits, 0) {
  std::string* first = NewSlots(size_t{1} << kFirstBits);
  new (first) std::string();  // id 0, the empty text
  segments_[0].store(first, std::memory_order_release);
  count_ = 1;
}

TTextPool::~TTextPool() {
  for (uint32_t id = 0; id < count_; ++id) {
    const Slot slot = Locate(id);
    segments_[slot.Segment].load(std::memory_order_relaxed)[slot.Offset].~basic_string();
  }
  for (std::atomic<std::string*>& segment : segments_) ::operator delete(segment.load(std::memory_order_relaxed));
}

uint32_t TTextPool::Count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

// Linear probing; the index is at most half full, so a free place is near.
// The stored hash spares reading the texts of other entries.
uint32_t TTextPool::Find(std::string_view text, uint32_t hash, size_t& at) const {
  const size_t mask = index_.size() - 1;
  for (at = hash & mask;; at = (at + 1) & mask) {
    const uint64_t entry = index_[at];
    if (entry == 0) return 0;
    const auto id = static_cast<uint32_t>(entry);
    if (static_cast<uint32_t>(entry >> 32) == hash && Text(id) == text) return id;
  }
}

namespace {

// The last ids this thread got, by hash: readers fill record after record
// with the same years, genres, bitrates and folders, and a text already
// found needs neither the lock nor the index. An id seen by this thread is
// readable by it without a lock.
struct TRecent {
  uint64_t Pool = 0;  // the serial of the pool
  uint32_t Hash = 0;
  uint32_t Id = 0;
};
constexpr size_t kRecent = 256;
thread_local TRecent t_recent[kRecent];

}  // namespace

uint32_t TTextPool::Intern(std::string_view text) {
  if (text.empty()) return 0;
  const auto hash = static_cast<uint32_t>(std::hash<std::string_view>{}(text));
  TRecent& recent = t_recent[hash % kRecent];
  if (recent.Pool == serial_ && recent.Hash == hash && Text(recent.Id) == text) return recent.Id;
  const uint32_t id = Insert(text, hash);
  recent = {serial_, hash, id};
  return id;
}

uint32_t TTextPool::Insert(std::string_view text, uint32_t hash) {
  std::lock_guard lock(mutex_);
  size_t at = 0;
  if (const uint32_t id = Find(text, hash, at)) return id;

  const uint32_t id = count_;
  const Slot slot = Locate(id);
  std::string* segment = segments_[slot.Segment].load(std::memory_order_relaxed);
  if (!segment) {
    segment = NewSlots(size_t{1} << (slot.Segment + kFirstBits));
    segments_[slot.Segment].store(segment, std::memory_order_release);
  }
  new (segment + slot.Offset) std::string(text);
  index_[at] = uint64_t{hash} << 32 | id;
  ++count_;
  if (size_t{count_} * 2 > index_.size()) Grow();
  return id;
}

void TTextPool::Grow() {
  std::vector<uint64_t> old;
  old.swap(index_);
  index_.assign(old.size() * 2, 0);
  const size_t mask = index_.size() - 1;
  for (const uint64_t entry : old) {
    if (entry == 0) continue;
    size_t at = static_cast<size_t>(entry >> 32) & mask;
    while (index_[at] != 0) at = (at + 1) & mask;
    index_[at] = entry;
  }
}

}  // namespace vrl
