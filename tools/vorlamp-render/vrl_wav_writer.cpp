/*
 * Streams interleaved stereo float frames into a WAV container, either through a TAtomicFileWriter
 * or straight to standard output. Open writes a 58-byte header whose sizes are marked unknown;
 * Append copies raw frames and counts data bytes; Finish writes the header again with the real
 * sizes over the first one. Calls go Open, any number of Append, then Finish, and failures leave
 * their message in error_.
 */
#include "tools/vorlamp-render/vrl_wav_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vrl {

namespace {

// 12 bytes RIFF, 26 for fmt (8 plus 18), 12 for fact and 8 for the data chunk header.
constexpr uint32_t kHeaderBytes = 58;  // RIFF, fmt (18), fact, data headers
// Keeps the RIFF size field, header minus 8 plus data, within 32 bits.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

void Put16(std::string& h, uint32_t v) {
  h += static_cast<char>(v & 0xFF);
  h += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& h, uint32_t v) {
  Put16(h, v & 0xFFFF);
  Put16(h, v >> 16);
}

bool WriteAll(int fd, const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    // A write interrupted by a signal is retried; short writes loop until everything is sent.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TWavWriter::TWavWriter(std::string path, uint32_t rate) : path_(std::move(path)), rate_(rate) {}

TWavWriter::~TWavWriter() = default;

std::string TWavWriter::Header(bool sizesKnown) const {
  const uint32_t data = static_cast<uint32_t>(dataBytes_);
  std::string h;
  h.reserve(kHeaderBytes);
  h += "RIFF";
  Put32(h, sizesKnown ? kHeaderBytes - 8 + data : kUnknownSize);
  h += "WAVEfmt ";
  Put32(h, 18);
  Put16(h, 3);  // IEEE float
  Put16(h, 2);
  Put32(h, rate_);
  // Byte rate is two 4-byte floats per frame, so 48000 Hz gives 384000.
  Put32(h, rate_ * 8);
  Put16(h, 8);
  Put16(h, 32);
  Put16(h, 0);
  h += "fact";
  Put32(h, 4);
  // Frame count, since each frame is 8 bytes.
  Put32(h, sizesKnown ? data / 8 : kUnknownSize);
  h += "data";
  Put32(h, sizesKnown ? data : kUnknownSize);
  return h;
}

bool TWavWriter::Open() {
  if (path_ == "-") {
    toStdout_ = true;
    // The header can be completed later only on a file that is written from
    // where it now stands (not appended to).
    struct stat st;
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 && !(flags & O_APPEND))
      stdoutStart_ = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
    return WriteOut(Header(false));
  }
  try {
    file_ = std::make_unique<TAtomicFileWriter>(path_);
  } catch (const std::runtime_error& e) {
    error_ = e.what();
    return false;
  }
  return WriteOut(Header(false));
}

bool TWavWriter::WriteOut(std::string_view bytes) {
  if (toStdout_) {
    if (WriteAll(STDOUT_FILENO, bytes.data(), bytes.size())) return true;
    error_ = "Cannot write to standard output. " + SystemErrorText(errno);
    return false;
  }
  try {
    file_->Write(bytes);
    return true;
  } catch (const std::runtime_error& e) {
    error_ = e.what();
    return false;
  }
}

bool TWavWriter::Append(const float* frames, size_t count) {
  // count is in frames: 1024 frames make 8192 bytes.
  const uint64_t bytes = static_cast<uint64_t>(count) * 8;
  if (dataBytes_ + bytes > kMaxDataBytes) {
    error_ = "\"" + path_ + "\" would exceed the 4 GiB limit of a WAV file.";
    return false;
  }
  // Stored little endian, as is the platform's float.
  if (!WriteOut(std::string_view(reinterpret_cast<const char*>(frames), count * 2 * sizeof(float))))
    return false;
  // Counted only after a successful write, so the header matches what was written.
  dataBytes_ += bytes;
  return true;
}

bool TWavWriter::Finish() {
  const std::string header = Header(true);
  if (toStdout_) {
    // With no recorded offset the unknown sizes stay and Finish still succeeds; pwrite leaves the
    // stream position alone.
    if (stdoutStart_ >= 0 &&
        ::pwrite(STDOUT_FILENO, header.data(), header.size(), stdoutStart_) != static_cast<ssize_t>(header.size())) {
      error_ = "Cannot write to standard output. " + SystemErrorText(errno);
      return false;
    }
    return true;
  }
  try {
    // The header is written before Commit, so the renamed file is complete.
    file_->WriteAt(0, header);
    file_->Commit();
    return true;
  } catch (const std::runtime_error& e) {
    error_ = e.what();
    return false;
  }
}

}  // namespace vrl
