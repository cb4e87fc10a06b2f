#pragma once
// TUnicodeFileStream: the file stream through which the ID3v2 frame library
// opens a file by path. Paths are UTF-8 text, which on this platform names
// every file a wide-character path can.
//
// The stream reads only: Vorlamp writes no tags. The create mode and write
// access are refused with the same failures an unopenable file gives. The
// sharing bits are accepted for their meaning on systems that enforce them;
// here the stream captures the file's size when it opens, and reads of a file
// that another program shortens meanwhile come back short, never out of
// bounds.

#include <cstdint>
#include <string>

#include "metadata/vrl_byte_source.h"

namespace vrl {

class TUnicodeFileStream : public TByteSource {
 public:
  // Mode values: the create mode, or an access (low two bits) combined with a
  // sharing mode (bits 4 to 6).
  static constexpr uint16_t fmCreate = 0xFFFF;
  static constexpr uint16_t fmOpenRead = 0x0000;
  static constexpr uint16_t fmOpenWrite = 0x0001;
  static constexpr uint16_t fmOpenReadWrite = 0x0002;
  static constexpr uint16_t fmShareCompat = 0x0000;
  static constexpr uint16_t fmShareExclusive = 0x0010;
  static constexpr uint16_t fmShareDenyWrite = 0x0020;
  static constexpr uint16_t fmShareDenyRead = 0x0030;
  static constexpr uint16_t fmShareDenyNone = 0x0040;

  // Opens fileName. Throws std::runtime_error "Cannot create file <path>" for
  // the create mode and "Cannot open file <path>" when the file cannot be
  // opened with the access asked for or is no regular file (a folder, pipe
  // or device). The file closes with the stream.
  TUnicodeFileStream(const std::string& fileName, uint16_t mode);

  const std::string& FileName() const { return fileName_; }
  uint64_t Size() const override { return file_.Size(); }
  size_t ReadAt(uint64_t offset, void* out, size_t n) override { return file_.ReadAt(offset, out, n); }

 private:
  std::string fileName_;
  TFileSource file_;
};

}  // namespace vrl
