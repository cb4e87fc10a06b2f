#include "metadata/formats/UnicodeFileUtils.h"

#include <stdexcept>

#include "platform/files/vrl_files.h"

namespace vrl {

TUnicodeFileStream::TUnicodeFileStream(const std::string& fileName, uint16_t mode) : fileName_(fileName) {
  if (mode == fmCreate) throw std::runtime_error("Cannot create file " + fileName);
  // Only reading is offered (the platform's file handle is read-only). What
  // is no regular file is refused before it is opened: opening a pipe would
  // wait for a writer.
  const uint16_t access = mode & 0x3;
  if (access != fmOpenRead || !FileExists(fileName) || !file_.Open(fileName))
    throw std::runtime_error("Cannot open file " + fileName);
}

}  // namespace vrl
