#include "playlist/vrl_text_pool.h"

#include <functional>

namespace vrl {

TTextPool& TTextPool::Shared() {
  // Never destroyed: a track in a static object may still be read after
  // main returns.
  static TTextPool* const pool = new TTextPool;
  return *pool;
}

TTextPool::TTextPool() : index_(size_t{1} << kFirstBits, 0) {
  segments_[0].store(new std::string[size_t{1} << kFirstBits], std::memory_order_release);
  count_ = 1;  // id 0, the empty text
}

TTextPool::~TTextPool() {
  for (std::atomic<std::string*>& segment : segments_) delete[] segment.load(std::memory_order_relaxed);
}

uint32_t TTextPool::Count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

// Linear probing; the index is at most half full, so a free place is near.
uint32_t TTextPool::Find(std::string_view text, size_t hash, size_t& at) const {
  const size_t mask = index_.size() - 1;
  for (at = hash & mask;; at = (at + 1) & mask) {
    const uint32_t id = index_[at];
    if (id == 0 || Text(id) == text) return id;
  }
}

uint32_t TTextPool::Intern(std::string_view text) {
  if (text.empty()) return 0;
  const size_t hash = std::hash<std::string_view>{}(text);
  std::lock_guard lock(mutex_);
  size_t at = 0;
  if (const uint32_t id = Find(text, hash, at)) return id;

  const uint32_t id = count_;
  const Slot slot = Locate(id);
  std::string* segment = segments_[slot.Segment].load(std::memory_order_relaxed);
  if (!segment) {
    segment = new std::string[size_t{1} << (slot.Segment + kFirstBits)];
    segments_[slot.Segment].store(segment, std::memory_order_release);
  }
  segment[slot.Offset].assign(text);
  index_[at] = id;
  ++count_;
  if (size_t{count_} * 2 > index_.size()) Grow();
  return id;
}

void TTextPool::Grow() {
  std::vector<uint32_t> old;
  old.swap(index_);
  index_.assign(old.size() * 2, 0);
  for (const uint32_t id : old) {
    if (id == 0) continue;
    size_t at = 0;
    Find(Text(id), std::hash<std::string_view>{}(Text(id)), at);
    index_[at] = id;
  }
}

}  // namespace vrl
