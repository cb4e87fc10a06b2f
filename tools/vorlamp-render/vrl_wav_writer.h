#pragma once
// Writes interleaved stereo float frames as a WAV file (IEEE float, 32 bit).
// The file is written under a temporary name beside the target and renamed
// over it by Finish, so an interrupted run leaves no half-written file.

#include <cstdint>
#include <cstdio>
#include <string>

namespace vrl {

class TWavWriter {
 public:
  TWavWriter(std::string path, uint32_t rate);
  ~TWavWriter();  // removes the temporary file unless Finish succeeded
  TWavWriter(const TWavWriter&) = delete;
  TWavWriter& operator=(const TWavWriter&) = delete;

  // False (with Error set) when the file cannot be created.
  bool Open();
  // False when writing fails or the file would pass the format's 4 GiB limit.
  bool Append(const float* frames, size_t count);
  // Completes the header and renames the file into place.
  bool Finish();
  const std::string& Error() const { return error_; }

 private:
  bool WriteHeader(uint32_t dataBytes);

  std::string path_, temp_;
  uint32_t rate_;
  std::FILE* file_ = nullptr;
  uint64_t dataBytes_ = 0;
  std::string error_;
};

}  // namespace vrl
