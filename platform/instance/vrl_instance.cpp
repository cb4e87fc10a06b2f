/*
 * Gives one instance per user and instance id: the running instance holds an flock on "<id>.lock"
 * in a private runtime folder, and a second instance takes the turn lock "<id>.turn", writes its
 * completed command line into the block file "<id>MMF", connects to "<id>.sock" and waits for the
 * one-byte acknowledgement before its block is removed. Every file is created or accepted only if
 * it belongs to the effective user, is not a symbolic link and is closed to group and others. The
 * block holds a four-byte little-endian length followed by that many bytes of text.
 */
#include "platform/instance/vrl_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/files/vrl_files.h"

namespace vrl {

namespace {

using TClock = std::chrono::steady_clock;

// Command lines are bounded by the system's argument limit; a block claiming
// far more than that is not one of ours.
constexpr uint64_t kMaxBlockSize = 16u << 20;

// Returns close's result, or 0 for a descriptor that was never opened.
int CloseIfOpen(int fd) {
  return fd >= 0 ? ::close(fd) : 0;
}

bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  // lstat, so a symbolic link to a private folder is refused; mode 0700 passes, while 0750 fails
  // on its group bits.
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

int MillisecondsLeft(TClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
  // Clamped at zero so poll never gets a negative timeout, which would wait without end.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Exclusive flock on an owner-only regular file; -1 with errno on failure.
int OpenLockFile(const std::string& path) {
  // O_NOFOLLOW refuses a link placed under the name; the fstat below refuses a folder, device or
  // someone else's file.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    // errno is set so callers can tell this refusal from EWOULDBLOCK.
    errno = EPERM;
    return -1;
  }
  return fd;
}

// Reads exactly size bytes at offset; false when the file holds fewer.
bool ReadAt(int fd, void* buffer, size_t size, off_t offset) {
  auto* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped; end of
    // file (0) or an error other than EINTR gives false.
    const ssize_t got = ::pread(fd, bytes, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

int TryLock(int fd) {
  int rc;
  // Non-blocking, so a lock held elsewhere fails at once with EWOULDBLOCK instead of waiting.
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  return rc;
}

// Holds "<id>.turn" so that second instances hand over one after another;
// gives up waiting at the deadline and goes on without its turn.
class TTurn {
 public:
  TTurn(const std::string& instanceId, TClock::time_point deadline) {
    const std::string folder = RuntimeFolder();
    if (folder.empty()) return;
    fd_ = OpenLockFile(folder + "/" + instanceId + ".turn");
    if (fd_ < 0) return;
    // Polls every 10 ms, since flock itself has no timeout; any other error, or the deadline,
    // leaves fd_ at -1 and the caller goes on without its turn.
    while (TryLock(fd_) != 0) {
      if (errno != EWOULDBLOCK || MillisecondsLeft(deadline) == 0) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Closing the descriptor drops the flock and lets the next second instance take its turn.
  ~TTurn() { CloseIfOpen(fd_); }
  TTurn(const TTurn&) = delete;
  TTurn& operator=(const TTurn&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

std::string RuntimeFolder() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
    std::string folder = xdg;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (IsPrivateFolder(folder)) return folder;
  }
  std::string base = "/tmp";
  if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/') base = tmp;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string folder = base + "/vorlamp-" + std::to_string(::geteuid());
  // EEXIST is accepted because the folder of an earlier run is reused; the check below decides
  // whether it may be.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // A folder someone else made under this name, or a link, is not used.
  return IsPrivateFolder(folder) ? folder : std::string();
}

std::string InstanceLockPath(const std::string& instanceId) {
  const std::string folder = RuntimeFolder();
  return folder.empty() ? std::string() : folder + "/" + instanceId + ".lock";
}

std::string HandOverSocketPath(const std::string& instanceId) {
  const std::string folder = RuntimeFolder();
  return folder.empty() ? std::string() : folder + "/" + instanceId + ".sock";
}

// ---- TInstanceLock

TInstanceLock::~TInstanceLock() {
  Release();
}

void TInstanceLock::Release() {
  CloseIfOpen(fd_);
  fd_ = -1;
}

TInstanceLock::TResult TInstanceLock::TryAcquire(const std::string& instanceId) {
  // Any lock this object held is dropped first, so a second call never leaves two descriptors
  // open.
  Release();
  const std::string path = InstanceLockPath(instanceId);
  if (path.empty()) return TResult::Failed;
  const int fd = OpenLockFile(path);
  if (fd < 0) return TResult::Failed;
  if (TryLock(fd) != 0) {
    const int err = errno;
    ::close(fd);
    // EWOULDBLOCK means another process holds the lock; any other error gives Failed.
    return err == EWOULDBLOCK ? TResult::OtherHolds : TResult::Failed;
  }
  fd_ = fd;
  return TResult::Held;
}

// ---- hand-over block

std::string HandOverBlockPath(const std::string& blockName) {
  // Rejecting "/", "." and ".." keeps the block inside the runtime folder.
  if (blockName.empty() || blockName == "." || blockName == ".." ||
      blockName.find('/') != std::string::npos)
    return {};
  const std::string folder = RuntimeFolder();
  return folder.empty() ? std::string() : folder + "/" + blockName;
}

THandOverBlock::THandOverBlock(THandOverBlock&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_) {
  // The source's fd_ becomes -1 so its destructor removes nothing.
  other.fd_ = -1;
}

THandOverBlock& THandOverBlock::operator=(THandOverBlock&& other) noexcept {
  if (this != &other) {
    // The block this object already holds is removed before it takes the other's.
    Remove();
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

THandOverBlock::~THandOverBlock() {
  Remove();
}

void THandOverBlock::Remove() {
  if (fd_ < 0) return;
  // Only our own file: a later second instance whose turn ran out may have
  // put its block under the name meanwhile.
  struct stat mine {}, named {};
  // Matching device and inode recognizes the file this writer created; if the name now leads to
  // another file it is left alone and only the descriptor is closed.
  if (::fstat(fd_, &mine) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
      mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
    ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

THandOverBlock WriteHandOver(const std::string& blockName, std::string_view text) {
  THandOverBlock result;
  // Keeps 4 plus the text within kMaxBlockSize, which also keeps the length within the four-byte
  // word; an empty result means the block could not be written.
  if (text.size() > kMaxBlockSize - 4) return result;
  const std::string path = HandOverBlockPath(blockName);
  if (path.empty()) return result;
  // A block of an earlier run that ended before removing it.
  ::unlink(path.c_str());
  // O_EXCL with O_NOFOLLOW makes sure this process creates the file itself rather than opening one
  // planted under the name.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return result;
  const size_t size = 4 + text.size();
  void* map = MAP_FAILED;
  // fchmod sets exactly 0600 whatever the umask left, as ReadHandOver requires the owner-only
  // mode.
  if (::fchmod(fd, 0600) == 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0)
    map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    ::unlink(path.c_str());
    ::close(fd);
    return result;
  }
  auto* bytes = static_cast<unsigned char*>(map);
  const auto n = static_cast<uint32_t>(text.size());
  // Little-endian: a text of 300 bytes gives the word 2C 01 00 00.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(n >> (8 * i));
  if (!text.empty()) std::memcpy(bytes + 4, text.data(), text.size());
  ::munmap(map, size);
  // The descriptor stays open so Remove can recognize this file by its inode later.
  result.path_ = path;
  result.fd_ = fd;
  return result;
}

std::string ReadHandOver(const std::string& blockName) {
  const std::string path = HandOverBlockPath(blockName);
  if (path.empty()) return {};
  // Non-blocking: a pipe under the name must not stall the window.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  // A missing or unreadable block gives empty text, the same as an empty command line.
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  unsigned char word[4];
  // Read, not mapped: a block cut short meanwhile gives a short read, never
  // a fault.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & 077) == 0 && st.st_size >= 4 &&
      static_cast<uint64_t>(st.st_size) <= kMaxBlockSize && ReadAt(fd, word, 4, 0)) {
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(word[i]) << (8 * i);
    // A length word claiming more than the block holds: not a block of ours.
    if (n <= static_cast<uint64_t>(st.st_size) - 4) {
      text.resize(n);
      // A read that comes up short, as when the block was cut meanwhile, gives empty text rather
      // than a part.
      if (n > 0 && !ReadAt(fd, text.data(), n, 4)) text.clear();
    }
  }
  ::close(fd);
  return text;
}

// ---- command lines

std::vector<std::string> SplitHandOver(std::string_view text,
                                       const std::function<bool(const std::string&)>& exists) {
  constexpr std::string_view kOneBlank = "\" \"";
  constexpr std::string_view kTwoBlanks = "\"  \"";
  std::vector<std::string> paths;
  std::string_view rest;
  // Everything up to the first separator is the first quoted argument (the program) and is
  // skipped; text with no separator yields no paths.
  if (const size_t p = text.find(kOneBlank); p != std::string_view::npos)
    rest = text.substr(p + kOneBlank.size());
  else if (const size_t q = text.find(kTwoBlanks); q != std::string_view::npos)
    rest = text.substr(q + kTwoBlanks.size());
  else
    return paths;

  // Empty parts and paths that the exists test rejects are dropped.
  auto keep = [&](std::string_view part) {
    std::string path(part);
    if (!path.empty() && exists(path)) paths.push_back(std::move(path));
  };
  // All one-blank separators are split off first, then the two-blank ones in what is left.
  for (std::string_view separator : {kOneBlank, kTwoBlanks}) {
    for (size_t p; (p = rest.find(separator)) != std::string_view::npos;) {
      keep(rest.substr(0, p));
      rest.remove_prefix(p + separator.size());
    }
  }
  // The last argument still carries its closing quote: from "/bin/prog" "a.txt" "b.txt" the rest
  // becomes b.txt" and then b.txt.
  if (!rest.empty()) rest.remove_suffix(1);
  keep(rest);
  return paths;
}

std::vector<std::string> SplitHandOver(std::string_view text) {
  return SplitHandOver(text, [](const std::string& path) { return FileExists(path); });
}

// Each argument goes between double quotes with one space between them, the one-blank form that
// SplitHandOver separates.
std::string QuoteCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) {
    if (!line.empty()) line += ' ';
    line += '"';
    line += arg;
    line += '"';
  }
  return line;
}

std::string CompleteCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  std::string cwd;
  if (char* dir = ::getcwd(nullptr, 0)) {
    cwd = dir;
    std::free(dir);
  }
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    struct stat st {};
    // Only arguments after the program that name something existing relative to the working folder
    // are made absolute, so the running instance, whose working folder may differ, finds them.
    if (i > 0 && !arg.empty() && arg[0] != '/' && !cwd.empty() && ::stat(arg.c_str(), &st) == 0)
      arg = (cwd == "/" ? cwd : cwd + "/") + arg;
    args.push_back(std::move(arg));
  }
  return QuoteCommandLine(args);
}

// ---- the message

THandOverSend SendHandOverMessage(const std::string& instanceId, int waitMs) {
  const auto deadline = TClock::now() + std::chrono::milliseconds(waitMs);
  const std::string path = HandOverSocketPath(instanceId);
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating zero; a path that does not fit is reported as
  // NoListener.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return THandOverSend::NoListener;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  // The running instance may still be starting (it holds the lock before it
  // listens), or its queue may be full: keep trying until the deadline.
  int fd = -1;
  for (;;) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return THandOverSend::NoListener;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) break;
    const int err = errno;
    ::close(fd);
    fd = -1;
    // ENOENT, when the socket file does not exist yet, and ECONNREFUSED or EAGAIN, when the
    // listener is not accepting or its queue is full, are retried every 10 ms until the deadline;
    // any other error ends at once.
    const bool later = err == ENOENT || err == ECONNREFUSED || err == EAGAIN || err == EINTR;
    if (!later || MillisecondsLeft(deadline) == 0) return THandOverSend::NoListener;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  THandOverSend result = THandOverSend::NoAnswer;
  ucred peer {};
  socklen_t peerSize = sizeof(peer);
  // A socket owned by another user is treated as no listener and nothing is sent to it.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::geteuid()) {
    result = THandOverSend::NoListener;
  } else if (::send(fd, kHandOverMessage.data(), kHandOverMessage.size(), MSG_NOSIGNAL) !=
             static_cast<ssize_t>(kHandOverMessage.size())) {
    result = THandOverSend::NoListener;
  } else {
    for (;;) {
      pollfd p {fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, MillisecondsLeft(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char answer = 0;
      const ssize_t got = ::recv(fd, &answer, 1, 0);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Any other byte, a closed connection or the deadline passing leaves NoAnswer.
      if (got == 1 && answer == kHandOverAck) result = THandOverSend::Acknowledged;
      break;
    }
  }
  ::close(fd);
  return result;
}

int RunSecondInstance(const std::string& instanceId, const std::string& commandLine) {
  // The turn is taken before the block is written because all second instances of one id write to
  // the same block name.
  TTurn turn(instanceId, TClock::now() + std::chrono::milliseconds(kHandOverWaitMs));
  // The block must outlive the wait: the running instance reads it when the
  // message arrives.
  const THandOverBlock block = WriteHandOver(instanceId + "MMF", commandLine);
  SendHandOverMessage(instanceId, kHandOverWaitMs);
  // The block is removed when this function returns, after the acknowledgement or the deadline;
  // the exit code does not depend on the result.
  return 0;
}

}  // namespace vrl
