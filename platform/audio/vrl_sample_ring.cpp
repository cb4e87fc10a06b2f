#include "platform/audio/vrl_sample_ring.h"

#include <algorithm>
#include <cstring>

namespace vrl {

size_t TSampleRing::Write(const float* in, size_t frames) {
  frames = std::min(frames, Space());
  size_t tail = (head_ + size_) % capacity_;
  size_t first = std::min(frames, capacity_ - tail);
  std::memcpy(data_.data() + tail * 2, in, first * 2 * sizeof(float));
  std::memcpy(data_.data(), in + first * 2, (frames - first) * 2 * sizeof(float));
  size_ += frames;
  return frames;
}

size_t TSampleRing::Read(float* out, size_t frames) {
  frames = std::min(frames, size_);
  size_t first = std::min(frames, capacity_ - head_);
  std::memcpy(out, data_.data() + head_ * 2, first * 2 * sizeof(float));
  std::memcpy(out + first * 2, data_.data(), (frames - first) * 2 * sizeof(float));
  head_ = (head_ + frames) % capacity_;
  size_ -= frames;
  return frames;
}

}  // namespace vrl
