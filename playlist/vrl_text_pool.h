#pragma once
// Texts that many tracks share (artists, albums, years, genres, the
// technical texts, folders), each kept once and named by a 32-bit id.
//
// A library of 100,000 tracks holds a few thousand distinct artists and
// albums and a handful of bitrates and channel modes; a record that refers
// to them by id spends 4 bytes on each instead of a string of its own.
//
// The pool only grows: a text, once kept, stays for the life of the process,
// so an id never dangles and records never release anything. It holds each
// distinct text once, so it is bounded by the distinct texts ever seen, not
// by the number of tracks or how often they were made.
//
// Threads: Intern may be called from any thread (the loader, the window);
// it takes a mutex, unless the thread asked for the same text lately (each
// thread remembers a few hundred ids). Text never locks: a text is written before its id is
// handed out and never changes, and its storage never moves, so any thread
// holding an id (received with a record, through whatever handed the record
// over) reads it without a lock.

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vrl {

class TTextPool {
 public:
  // The pool every track uses; it is never destroyed, so records in static
  // objects stay readable at exit.
  static TTextPool& Shared();

  TTextPool();
  // Frees every text: only for a pool no record refers to (tests).
  ~TTextPool();
  TTextPool(const TTextPool&) = delete;
  TTextPool& operator=(const TTextPool&) = delete;

  // The id of text, keeping it if it is new. The empty text is id 0 and is
  // answered without locking.
  uint32_t Intern(std::string_view text);
  // The text of an id Intern returned; lock-free.
  const std::string& Text(uint32_t id) const {
    const Slot slot = Locate(id);
    return segments_[slot.Segment].load(std::memory_order_acquire)[slot.Offset];
  }
  // Distinct texts kept, the empty one included.
  uint32_t Count() const;

 private:
  // Segment k holds 2^(k + kFirstBits) texts, so the ids of every segment
  // together cover the whole 32-bit range and no text ever moves.
  static constexpr unsigned kFirstBits = 10;
  static constexpr size_t kSegments = 33 - kFirstBits;
  struct Slot {
    size_t Segment, Offset;
  };
  static Slot Locate(uint32_t id) {
    const uint64_t v = uint64_t{id} + (uint64_t{1} << kFirstBits);
    const auto top = static_cast<unsigned>(std::bit_width(v)) - 1;
    return {top - kFirstBits, static_cast<size_t>(v - (uint64_t{1} << top))};
  }

  // The id of text at its place in the index, or 0 and the free place
  // where it goes.
  uint32_t Find(std::string_view text, uint32_t hash, size_t& at) const;
  // Find, or keep text as a new one; under the lock.
  uint32_t Insert(std::string_view text, uint32_t hash);
  void Grow();

  const uint64_t serial_;  // names this pool in the threads' recent ids
  std::array<std::atomic<std::string*>, kSegments> segments_{};
  mutable std::mutex mutex_;
  uint32_t count_ = 0;          // texts kept; the next id
  // Open addressing: per place the text's hash (high half) and its id; 0 is
  // a free place, as no text but the empty one has id 0.
  std::vector<uint64_t> index_;
};

}  // namespace vrl
