/*
 * Answers from /proc/self/mountinfo which file system type holds a path and whether that type is a
 * network or user-space one. TMountTable parses the text once into (mount point, type) pairs with
 * cleaned mount points, and TypeOf matches a path cleaned the same way, so the comparison is
 * purely textual. TMountWatch owns the open mountinfo descriptor and a table, and under its mutex
 * rebuilds the table through Refresh before each lookup whenever the kernel has flagged a change.
 */
#include "platform/files/vrl_mount_table.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace vrl {

namespace {

// Mount points escape space, tab, newline and backslash as three octal digits.
std::string Unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  const auto octal = [&](size_t k) { return field[k] >= '0' && field[k] <= '7'; };
  for (size_t i = 0; i < field.size(); ++i) {
    // The length check makes sure three digits follow; "my\040disk" becomes "my disk" because 0<<6
    // | 4<<3 | 0 is 32, while a lone or short backslash sequence is copied unchanged.
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
      i += 3;
      continue;
    }
    out += field[i];
  }
  return out;
}

// Splits on single spaces only; runs of spaces give no empty fields, so "a  b" yields two fields.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// Absolute, without empty, "." or ".." components, no trailing '/' but the root's.
std::string CleanPath(const std::string& path) {
  std::string full = path;
  // A relative path is joined to the current working folder; if that cannot be read the result is
  // empty.
  if (full.empty() || full[0] != '/') {
    std::array<char, 4096> cwd{};
    if (!getcwd(cwd.data(), cwd.size())) return {};
    full = std::string(cwd.data()) + "/" + full;
  }
  std::vector<std::string_view> parts;
  std::string_view rest(full);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // Components are only ever dropped or kept, never resolved on disk: with working folder
    // "/home", "a/../b/./c" becomes "/home/b/c".
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." at the root stays at the root, so "/../x" becomes "/x".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

// Whole components only: "/mnt/a" holds "/mnt/a" and "/mnt/a/x" but not "/mnt/ab".
bool Contains(const std::string& point, const std::string& path) {
  if (point == "/") return true;
  return path.size() >= point.size() && path.compare(0, point.size(), point) == 0 &&
         (path.size() == point.size() || path[point.size()] == '/');
}

}  // namespace

// "36 35 98:0 /root /mnt/point rw,noatime master:1 - ext4 /dev/sda1 rw": the
// fifth field is the mount point, the type follows the lone "-".
TMountTable::TMountTable(std::string_view mountinfo) {
  while (!mountinfo.empty()) {
    const size_t end = mountinfo.find('\n');
    const std::string_view line = mountinfo.substr(0, end);
    mountinfo = end == std::string_view::npos ? std::string_view() : mountinfo.substr(end + 1);
    const std::vector<std::string_view> fields = Fields(line);
    // The optional fields begin at index 6, so the search for "-" starts there; in the example
    // above it is found at 7 and "ext4" follows it.
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // Lines without a mount point, without a "-" or without a field after it are skipped.
    if (fields.size() < 5 || dash + 1 >= fields.size()) continue;
    std::string point = Unescape(fields[4]);
    if (point.empty() || point[0] != '/') continue;
    mounts_.push_back({CleanPath(point), std::string(fields[dash + 1])});
  }
}

std::string TMountTable::TypeOf(const std::string& path) const {
  const std::string clean = CleanPath(path);
  const TMount* best = nullptr;
  for (const TMount& m : mounts_)
    if (Contains(m.point, clean) && (!best || m.point.size() >= best->point.size())) best = &m;
  return best ? best->type : std::string();
}

bool TMountTable::IsSlowType(std::string_view type) {
  // FUSE file systems ("fuse.sshfs", "fuseblk") answer only when their daemon does.
  if (type.substr(0, 4) == "fuse") return true;
  static constexpr std::string_view kNetwork[] = {
      "nfs", "nfs4", "cifs",   "smb3",   "smbfs", "smb",   "ncpfs", "9p",     "ceph",     "glusterfs",
      "afs", "coda", "lustre", "beegfs", "gpfs",  "davfs", "sshfs", "autofs", "orangefs", "pvfs2",
  };
  for (const std::string_view n : kNetwork)
    if (type == n) return true;
  return false;
}

TMountWatch::TMountWatch() {
  // Read once here, so a change to the variable after construction has no effect.
  const char* folders = std::getenv("VORLAMP_TEST_SLOW_FOLDERS");
  std::string_view rest = folders ? folders : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (!folder.empty()) testFolders_.push_back(CleanPath(folder));
  }
}

TMountWatch::~TMountWatch() {
  if (fd_ >= 0) close(fd_);
}

bool TMountWatch::IsSlow(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Test folders are matched first; they can only add slow paths, never remove one the table
  // reports.
  Refresh();
  if (!testFolders_.empty()) {
    const std::string clean = CleanPath(path);
    for (const std::string& folder : testFolders_)
      if (Contains(folder, clean)) return true;
  }
  return table_.IsSlow(path);
}

std::string TMountWatch::TypeOf(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  Refresh();
  return table_.TypeOf(path);
}

// The kernel flags the open table with POLLPRI|POLLERR after each change of
// the mounts; reading it again from the start gives the new one.
void TMountWatch::Refresh() {
  // The first call opens and reads; if the open fails nothing is kept and the next call tries
  // again, leaving the table empty meanwhile.
  if (fd_ < 0) {
    fd_ = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
  } else if (read_) {
    pollfd p{fd_, POLLPRI, 0};
    // A zero timeout makes this a check that never blocks; without a flagged change the table read
    // earlier is kept.
    if (poll(&p, 1, 0) <= 0 || (p.revents & (POLLPRI | POLLERR)) == 0) return;
  }
  if (lseek(fd_, 0, SEEK_SET) != 0) return;
  std::string text;
  std::array<char, 16384> buffer{};
  for (;;) {
    const ssize_t got = read(fd_, buffer.data(), buffer.size());
    if (got <= 0) break;
    text.append(buffer.data(), static_cast<size_t>(got));
  }
  // The table is replaced only after the whole text is read, so a failed rewind keeps the old one.
  table_ = TMountTable(text);
  read_ = true;
}

}  // namespace vrl
