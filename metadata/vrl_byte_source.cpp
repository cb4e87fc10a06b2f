#include "metadata/vrl_byte_source.h"

#include <algorithm>
#include <cstring>

namespace vrl {

size_t TMemorySource::ReadAt(uint64_t offset, void* out, size_t n) {
  if (offset >= bytes_.size()) return 0;
  size_t count = static_cast<size_t>(std::min<uint64_t>(n, bytes_.size() - offset));
  std::memcpy(out, bytes_.data() + offset, count);
  return count;
}

bool TFileSource::Open(const std::string& path) {
  Close();
  if (!file_.Open(path)) return false;
  blocks_.resize(kBlockCount);
  return true;
}

void TFileSource::Close() {
  file_.Close();
  for (Block& b : blocks_) b.index = UINT64_MAX;
  bytesRead_ = 0;
}

const TFileSource::Block& TFileSource::Fetch(uint64_t blockIndex) {
  Block* victim = &blocks_[0];
  for (Block& b : blocks_) {
    if (b.index == blockIndex) {
      b.lastUse = ++useClock_;
      return b;
    }
    if (b.lastUse < victim->lastUse) victim = &b;
  }
  victim->data.resize(kBlockSize);
  victim->length = file_.ReadAt(blockIndex * kBlockSize, victim->data.data(), kBlockSize);
  bytesRead_ += victim->length;
  // A short read inside the file is an error; do not keep the block.
  bool complete = victim->length == kBlockSize || (blockIndex + 1) * kBlockSize >= file_.Size();
  victim->index = complete ? blockIndex : UINT64_MAX;
  victim->lastUse = ++useClock_;
  return *victim;
}

size_t TFileSource::ReadAt(uint64_t offset, void* out, size_t n) {
  if (!file_.IsOpen() || offset >= file_.Size()) return 0;
  n = static_cast<size_t>(std::min<uint64_t>(n, file_.Size() - offset));
  if (n >= kBlockSize) {
    size_t got = file_.ReadAt(offset, out, n);
    bytesRead_ += got;
    return got;
  }
  auto* dst = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < n) {
    uint64_t at = offset + done;
    const Block& b = Fetch(at / kBlockSize);
    size_t inBlock = static_cast<size_t>(at % kBlockSize);
    if (inBlock >= b.length) break;
    size_t count = std::min(n - done, b.length - inBlock);
    std::memcpy(dst + done, b.data.data() + inBlock, count);
    done += count;
  }
  return done;
}

void TByteCursor::Seek(uint64_t position) {
  pos_ = std::min(position, size_);
  failed_ = false;
}

bool TByteCursor::Skip(uint64_t n) {
  if (n > Remaining()) {
    pos_ = size_;
    failed_ = true;
    return false;
  }
  pos_ += n;
  return true;
}

bool TByteCursor::Read(void* out, size_t n) {
  if (n > Remaining() || source_.ReadAt(pos_, out, n) != n) {
    std::memset(out, 0, n);
    pos_ = size_;
    failed_ = true;
    return false;
  }
  pos_ += n;
  return true;
}

std::string TByteCursor::ReadBytes(size_t n) {
  size_t want = static_cast<size_t>(std::min<uint64_t>(n, Remaining()));
  std::string out(want, '\0');
  size_t got = source_.ReadAt(pos_, out.data(), want);
  out.resize(got);
  pos_ += got;
  if (got < n) {
    pos_ = size_;
    failed_ = true;
  }
  return out;
}

bool TByteCursor::Peek(void* out, size_t n) {
  return n <= Remaining() && source_.ReadAt(pos_, out, n) == n;
}

uint8_t TByteCursor::U8() {
  uint8_t b[1];
  Read(b, 1);
  return b[0];
}

uint16_t TByteCursor::U16LE() {
  uint8_t b[2];
  Read(b, 2);
  return GetU16LE(b);
}

uint16_t TByteCursor::U16BE() {
  uint8_t b[2];
  Read(b, 2);
  return GetU16BE(b);
}

uint32_t TByteCursor::U24BE() {
  uint8_t b[3];
  Read(b, 3);
  return GetU24BE(b);
}

uint32_t TByteCursor::U32LE() {
  uint8_t b[4];
  Read(b, 4);
  return GetU32LE(b);
}

uint32_t TByteCursor::U32BE() {
  uint8_t b[4];
  Read(b, 4);
  return GetU32BE(b);
}

uint64_t TByteCursor::U64LE() {
  uint8_t b[8];
  Read(b, 8);
  return GetU64LE(b);
}

uint32_t TByteCursor::SyncSafe32() {
  uint8_t b[4];
  Read(b, 4);
  return GetSyncSafe32(b);
}

}  // namespace vrl
