#include "platform/files/vrl_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/files/vrl_file_handle.h"

namespace vrl {

bool IsPathDelimiter(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/' || c == ':';
#else
  return c == '/';
#endif
}

namespace {

size_t LastDelimiter(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;)
    if (IsPathDelimiter(path[i])) return i;
  return std::string_view::npos;
}

size_t ExtensionStart(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '.') return i;
    if (IsPathDelimiter(path[i])) break;
  }
  return std::string_view::npos;
}

[[noreturn]] void ThrowFileError(const char* what, const std::string& path, int err) {
  throw std::runtime_error(std::string(what) + " \"" + path + "\". " + SystemErrorText(err));
}

}  // namespace

std::string ExtractFileName(std::string_view path) {
  size_t d = LastDelimiter(path);
  return std::string(d == std::string_view::npos ? path : path.substr(d + 1));
}

std::string ExtractFileDir(std::string_view path) {
  size_t d = LastDelimiter(path);
  return d == std::string_view::npos ? std::string() : std::string(path.substr(0, d + 1));
}

std::string ExtractFileExt(std::string_view path) {
  size_t e = ExtensionStart(path);
  return e == std::string_view::npos ? std::string() : std::string(path.substr(e));
}

std::string StripFileExt(std::string_view path) {
  size_t e = ExtensionStart(path);
  return std::string(e == std::string_view::npos ? path : path.substr(0, e));
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string SystemErrorText(int err) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  return text;
}

std::string ReadWholeFile(const std::string& path) {
  TFileHandle file;
  if (!file.Open(path)) ThrowFileError("Cannot open file", path, file.LastError());
  std::string content(static_cast<size_t>(file.Size()), '\0');
  size_t got = file.ReadAt(0, content.data(), content.size());
  if (file.LastError()) ThrowFileError("Cannot open file", path, file.LastError());
  content.resize(got);
  return content;
}

void WriteFileAtomic(const std::string& path, std::string_view content) {
  std::string dir = ExtractFileDir(path);
  std::string temp = dir + "." + ExtractFileName(path) + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) ThrowFileError("Cannot create file", path, errno);

  // Keep the target's permissions; a new file gets the usual ones.
  struct stat st;
  mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  int err = ::fchmod(fd, mode) == 0 ? 0 : errno;

  for (size_t done = 0; err == 0 && done < content.size();) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    else done += static_cast<size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    ThrowFileError("Cannot create file", path, err);
  }
}

}  // namespace vrl
