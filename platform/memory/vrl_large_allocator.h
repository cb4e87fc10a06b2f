#pragma once
// An allocator for buffers of many megabytes that are filled in one go (the
// live filter's folded texts of a whole playlist). Such buffers are backed by
// huge pages where the kernel offers them on request: filling fresh memory
// 4 KB at a time costs one page fault per page, and under a hypervisor a
// fault can cost more than the work that fills the page. Requests under a
// megabyte go to the ordinary heap; larger ones are rounded up to whole huge
// pages.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace vrl {

template <class T>
struct TLargeAllocator {
  using value_type = T;
  static constexpr size_t kHugePage = size_t{2} << 20;
  static constexpr size_t kLarge = kHugePage / 2;

  TLargeAllocator() = default;
  template <class U>
  TLargeAllocator(const TLargeAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T) - kHugePage) throw std::bad_array_new_length();
    const size_t bytes = n * sizeof(T);
    if (bytes < kLarge) return static_cast<T*>(::operator new(bytes));
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p) throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);  // only advice: where huge pages are off, nothing changes
    return static_cast<T*>(p);
  }

  void deallocate(T* p, size_t n) {
    if (n * sizeof(T) < kLarge)
      ::operator delete(p);
    else
      std::free(p);
  }

  friend bool operator==(const TLargeAllocator&, const TLargeAllocator&) { return true; }
};

}  // namespace vrl
