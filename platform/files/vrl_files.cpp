#include "platform/files/vrl_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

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
  TAtomicFileWriter writer(path);
  writer.Write(content);
  writer.Commit();
}

namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel allows before ELOOP

// The permission bits a newly created file gets.
mode_t NewFileMode() {
  mode_t mask = 022;
#ifdef __linux__
  // umask() can only be read by setting it, which would race with other
  // threads creating files; the kernel shows it here instead.
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[128];
    while (std::fgets(line, sizeof line, status))
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
        break;
      }
    std::fclose(status);
  }
#endif
  return 0666 & ~mask;
}

}  // namespace

TAtomicFileWriter::TAtomicFileWriter(std::string path) : path_(std::move(path)) {
  if (path_.empty()) Fail(ENOENT);
  // Follow symbolic links by hand: the link must stay and the file it names
  // be replaced, also when that file does not exist yet.
  target_ = path_;
  struct stat st;
  bool exists = false;
  for (int hops = 0;; ++hops) {
    if (::lstat(target_.c_str(), &st) != 0) {
      if (errno != ENOENT) Fail(errno);
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      break;
    }
    if (hops == kMaxLinkHops) Fail(ELOOP);
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(target_.c_str(), link.data(), link.size());
    if (n < 0) Fail(errno);
    if (static_cast<size_t>(n) >= link.size()) Fail(ENAMETOOLONG);  // changed meanwhile
    link.resize(static_cast<size_t>(n));
    target_ = !link.empty() && link[0] == '/' ? link : ExtractFileDir(target_) + link;
  }
  if (exists && !S_ISREG(st.st_mode))
    Fail(S_ISDIR(st.st_mode) ? std::string("It is a folder, not a file.")
                             : std::string("It exists and is not a regular file."));

  std::string name = ExtractFileName(target_);
  if (name.empty()) Fail(EISDIR);
  temp_ = ExtractFileDir(target_) + "." + name + ".XXXXXX";
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    temp_.clear();
    Fail(errno);
  }
  // A replaced file keeps its permissions and, where allowed, its owner.
  if (exists) {
    if (::fchmod(fd_, st.st_mode & 0777) != 0) Fail(errno);
    struct stat mine;
    if (::fstat(fd_, &mine) == 0 && (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid))
      (void)!::fchown(fd_, st.st_uid, st.st_gid);  // only root may give a file away
  } else if (::fchmod(fd_, NewFileMode()) != 0) {
    Fail(errno);
  }
}

TAtomicFileWriter::~TAtomicFileWriter() { Discard(); }

void TAtomicFileWriter::Write(std::string_view bytes) {
  WriteAt(end_, bytes);
}

void TAtomicFileWriter::WriteAt(uint64_t offset, std::string_view bytes) {
  if (fd_ < 0) Fail(EBADF);
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                         static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno);
    done += static_cast<size_t>(n);
  }
  end_ = std::max<uint64_t>(end_, offset + bytes.size());
}

void TAtomicFileWriter::Commit() {
  if (fd_ < 0) Fail(EBADF);
  if (::fsync(fd_) != 0) Fail(errno);
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) Fail(errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno);
  temp_.clear();
  // The rename itself reaches the disk with its folder.
  std::string dir = ExtractFileDir(target_);
  int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

void TAtomicFileWriter::Discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

void TAtomicFileWriter::Fail(int err) { Fail(SystemErrorText(err)); }

void TAtomicFileWriter::Fail(const std::string& reason) {
  Discard();
  throw std::runtime_error("Cannot create file \"" + path_ + "\". " + reason);
}

}  // namespace vrl
