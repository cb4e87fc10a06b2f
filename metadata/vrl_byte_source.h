#pragma once
// What the format readers read from: a sized run of bytes read at explicit
// offsets, from a file or from memory, and a cursor over it with explicit
// little/big-endian and syncsafe readers. Reading past the end never touches
// memory outside the source: it yields fewer bytes (ReadAt) or zero values and
// a failed cursor (TByteCursor).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/vrl_file_handle.h"

namespace vrl {

class TByteSource {
 public:
  virtual ~TByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Copies up to n bytes at offset; returns how many were copied (fewer only
  // at the end of the source or on a read error).
  virtual size_t ReadAt(uint64_t offset, void* out, size_t n) = 0;
};

// Bytes held in memory (a copy of what was given).
class TMemorySource : public TByteSource {
 public:
  TMemorySource() = default;
  explicit TMemorySource(std::string_view bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  size_t ReadAt(uint64_t offset, void* out, size_t n) override;

 private:
  std::string bytes_;
};

// A file opened once and read through a small cache of aligned blocks, so the
// readers of one file (tags at the head and the tail, the stream header behind
// them) share a few system reads instead of each reading the file again.
// Reads of a block's size or more bypass the cache.
class TFileSource : public TByteSource {
 public:
  static constexpr size_t kBlockSize = 16 * 1024;
  static constexpr size_t kBlockCount = 8;

  TFileSource() = default;
  bool Open(const std::string& path);  // false when the file cannot be opened
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  int LastError() const { return file_.LastError(); }

  uint64_t Size() const override { return file_.Size(); }
  size_t ReadAt(uint64_t offset, void* out, size_t n) override;

  // Bytes read from the file system since Open (cache fills and direct reads).
  uint64_t BytesRead() const { return bytesRead_; }

 private:
  struct Block {
    uint64_t index = UINT64_MAX;
    uint64_t lastUse = 0;
    size_t length = 0;
    std::vector<uint8_t> data;
  };
  const Block& Fetch(uint64_t blockIndex);

  TFileHandle file_;
  std::vector<Block> blocks_;
  uint64_t useClock_ = 0;
  uint64_t bytesRead_ = 0;
};

// Fixed-width integers from bytes already in memory. The caller guarantees
// the bytes are there.
inline uint16_t GetU16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint16_t GetU16BE(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t GetU24BE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}
inline uint32_t GetU32LE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint32_t GetU32BE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}
inline uint64_t GetU64LE(const uint8_t* p) {
  return static_cast<uint64_t>(GetU32LE(p)) | static_cast<uint64_t>(GetU32LE(p + 4)) << 32;
}
// Four bytes of seven bits each, most significant first.
inline uint32_t GetSyncSafe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] & 0x7F) << 21 | static_cast<uint32_t>(p[1] & 0x7F) << 14 |
         static_cast<uint32_t>(p[2] & 0x7F) << 7 | static_cast<uint32_t>(p[3] & 0x7F);
}

// A position in a source with sequential readers. A read that needs more
// bytes than remain moves to the end, returns zero (or what was there, for
// ReadBytes) and marks the cursor failed; the mark stays until Seek.
class TByteCursor {
 public:
  explicit TByteCursor(TByteSource& source, uint64_t position = 0)
      : source_(source), size_(source.Size()), pos_(position) {}

  uint64_t Size() const { return size_; }
  uint64_t Tell() const { return pos_; }
  uint64_t Remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  bool Failed() const { return failed_; }
  bool Ok() const { return !failed_; }

  // Moves to an absolute position (clamped to the end) and clears the failure mark.
  void Seek(uint64_t position);
  // Moves forward; fails (and stops at the end) when fewer than n bytes remain.
  bool Skip(uint64_t n);

  // Exactly n bytes into out, or false (out zero-filled) when fewer remain.
  bool Read(void* out, size_t n);
  // Up to n bytes; the result is shorter when fewer remain (and the cursor failed).
  std::string ReadBytes(size_t n);
  // Looks at the next n bytes without moving; false when fewer remain.
  bool Peek(void* out, size_t n);

  uint8_t U8();
  uint16_t U16LE();
  uint16_t U16BE();
  uint32_t U24BE();
  uint32_t U32LE();
  uint32_t U32BE();
  uint64_t U64LE();
  uint32_t SyncSafe32();

 private:
  TByteSource& source_;
  uint64_t size_;
  uint64_t pos_;
  bool failed_ = false;
};

}  // namespace vrl
