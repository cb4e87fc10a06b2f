#pragma once
// A read-only file opened by path, read at explicit offsets. Not copyable;
// closes on destruction.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vrl {

class TFileHandle {
 public:
  TFileHandle() = default;
  ~TFileHandle();
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  TFileHandle(TFileHandle&& other) noexcept;
  TFileHandle& operator=(TFileHandle&& other) noexcept;

  // Opens an existing regular file for reading; false (LastError set) otherwise.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Size at the time of opening.
  uint64_t Size() const { return size_; }

  // Reads up to n bytes at offset; returns how many were read (fewer at the end
  // of the file or on an error, which sets LastError).
  size_t ReadAt(uint64_t offset, void* buffer, size_t n);

  // errno of the last failed call, 0 when none failed.
  int LastError() const { return error_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  int error_ = 0;
};

}  // namespace vrl
