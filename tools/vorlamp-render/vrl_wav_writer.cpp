#include "tools/vorlamp-render/vrl_wav_writer.h"

#include <cerrno>
#include <cstring>

#include "platform/files/vrl_files.h"

namespace vrl {

namespace {

constexpr uint32_t kHeaderBytes = 58;  // RIFF, fmt (18), fact, data headers
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;

void Put16(unsigned char*& p, uint32_t v) {
  *p++ = static_cast<unsigned char>(v);
  *p++ = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char*& p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p, v >> 16);
}
void PutId(unsigned char*& p, const char* id) {
  std::memcpy(p, id, 4);
  p += 4;
}

}  // namespace

TWavWriter::TWavWriter(std::string path, uint32_t rate) : path_(std::move(path)), rate_(rate) {
  temp_ = path_ + ".part";
}

TWavWriter::~TWavWriter() {
  if (file_) {
    std::fclose(file_);
    std::remove(temp_.c_str());
  }
}

bool TWavWriter::Open() {
  file_ = std::fopen(temp_.c_str(), "wb");
  if (!file_) {
    error_ = "Cannot create file \"" + temp_ + "\". " + SystemErrorText(errno);
    return false;
  }
  return WriteHeader(0);
}

bool TWavWriter::WriteHeader(uint32_t dataBytes) {
  unsigned char h[kHeaderBytes];
  unsigned char* p = h;
  const uint32_t frames = dataBytes / 8;
  PutId(p, "RIFF");
  Put32(p, kHeaderBytes - 8 + dataBytes);
  PutId(p, "WAVE");
  PutId(p, "fmt ");
  Put32(p, 18);
  Put16(p, 3);  // IEEE float
  Put16(p, 2);
  Put32(p, rate_);
  Put32(p, rate_ * 8);
  Put16(p, 8);
  Put16(p, 32);
  Put16(p, 0);
  PutId(p, "fact");
  Put32(p, 4);
  Put32(p, frames);
  PutId(p, "data");
  Put32(p, dataBytes);
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h ||
      std::fseek(file_, 0, SEEK_END) != 0) {
    error_ = "Cannot write file \"" + temp_ + "\". " + SystemErrorText(errno);
    return false;
  }
  return true;
}

bool TWavWriter::Append(const float* frames, size_t count) {
  const uint64_t bytes = static_cast<uint64_t>(count) * 8;
  if (dataBytes_ + bytes > kMaxDataBytes) {
    error_ = "\"" + path_ + "\" would exceed the 4 GiB limit of a WAV file.";
    return false;
  }
  // Stored little endian, as is the platform's float.
  if (std::fwrite(frames, sizeof(float), count * 2, file_) != count * 2) {
    error_ = "Cannot write file \"" + temp_ + "\". " + SystemErrorText(errno);
    return false;
  }
  dataBytes_ += bytes;
  return true;
}

bool TWavWriter::Finish() {
  if (!WriteHeader(static_cast<uint32_t>(dataBytes_))) return false;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed || std::rename(temp_.c_str(), path_.c_str()) != 0) {
    error_ = "Cannot create file \"" + path_ + "\". " + SystemErrorText(errno);
    std::remove(temp_.c_str());
    return false;
  }
  return true;
}

}  // namespace vrl
