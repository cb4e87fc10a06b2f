#pragma once
// Writes interleaved stereo float frames as a WAV file (IEEE float, 32 bit).
//
// A file is written through a TAtomicFileWriter: under a unique temporary name
// beside the target (a symbolic link is followed), renamed over it by Finish,
// so an interrupted run leaves no half-written file and two runs never write
// into each other's. A target that exists and is no regular file is refused.
// The path "-" writes to standard output instead: the header then states the
// sizes as unknown (0xFFFFFFFF) unless standard output is a file that can be
// rewritten at its start, where Finish puts the true sizes.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files/vrl_files.h"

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
  std::string Header(bool sizesKnown) const;
  bool WriteOut(std::string_view bytes);

  std::string path_;
  uint32_t rate_;
  std::unique_ptr<TAtomicFileWriter> file_;
  bool toStdout_ = false;
  int64_t stdoutStart_ = -1;  // where the header went when standard output can be rewritten
  uint64_t dataBytes_ = 0;
  std::string error_;
};

}  // namespace vrl
