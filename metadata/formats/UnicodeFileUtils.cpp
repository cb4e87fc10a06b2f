#include "metadata/formats/UnicodeFileUtils.h"

#include <stdexcept>

namespace vrl {

TUnicodeFileStream::TUnicodeFileStream(const std::string& fileName, uint16_t mode) : fileName_(fileName) {
  if (mode == fmCreate) throw std::runtime_error("Cannot create file " + fileName);
  // Only reading is offered (the platform's file handle is read-only).
  const uint16_t access = mode & 0x3;
  if (access != fmOpenRead || !file_.Open(fileName)) throw std::runtime_error("Cannot open file " + fileName);
}

}  // namespace vrl
