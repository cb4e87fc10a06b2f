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

void TSampleRing::Peek(size_t offset, float* out, size_t frames) const {
  for (size_t i = 0; i < frames; ++i) {
    const size_t at = (head_ + offset + i) % capacity_;
    out[2 * i] = data_[2 * at];
    out[2 * i + 1] = data_[2 * at + 1];
  }
}

void TSampleRing::Overwrite(size_t offset, const float* in, size_t frames) {
  for (size_t i = 0; i < frames; ++i) {
    const size_t at = (head_ + offset + i) % capacity_;
    data_[2 * at] = in[2 * i];
    data_[2 * at + 1] = in[2 * i + 1];
  }
}

}  // namespace vrl
