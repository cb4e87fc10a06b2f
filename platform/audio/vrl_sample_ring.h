#pragma once
// A fixed-size ring of interleaved stereo float frames. Not synchronised: its
// owner guards it. Never allocates after construction.

#include <cstddef>
#include <vector>

namespace vrl {

class TSampleRing {
 public:
  explicit TSampleRing(size_t capacityFrames) : data_(capacityFrames * 2), capacity_(capacityFrames) {}

  size_t Capacity() const { return capacity_; }
  size_t Available() const { return size_; }
  size_t Space() const { return capacity_ - size_; }

  // Copies up to frames frames in; returns how many fitted.
  size_t Write(const float* in, size_t frames);
  // Copies up to frames frames out; returns how many there were.
  size_t Read(float* out, size_t frames);
  void Clear() { head_ = size_ = 0; }
  // Copies frames frames out of or into the readable frames, offset frames
  // after the first; the caller keeps offset + frames within Available().
  void Peek(size_t offset, float* out, size_t frames) const;
  void Overwrite(size_t offset, const float* in, size_t frames);

 private:
  std::vector<float> data_;
  size_t capacity_;
  size_t head_ = 0;  // first readable frame
  size_t size_ = 0;
};

}  // namespace vrl
