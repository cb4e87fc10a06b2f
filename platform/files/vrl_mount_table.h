#pragma once
// Whether a path lies on a network or user-space file system, where opening
// a file may wait on a server or a daemon for as long as it likes (a dead hard
// NFS mount waits forever, even in stat). The answer comes from the kernel's
// mount table alone: the path itself is never touched.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vrl {

// The mount table as /proc/self/mountinfo lists it.
class TMountTable {
 public:
  TMountTable() = default;
  // Parses mountinfo text; lines it cannot read are passed over.
  explicit TMountTable(std::string_view mountinfo);

  // The file system type of the mount that holds path (made absolute against
  // the working folder and cleaned of "." and ".." without looking at the
  // disk): the one with the longest mount point that contains it, the later
  // listed of two on the same point. Empty when no mount holds it.
  std::string TypeOf(const std::string& path) const;
  // Whether that type is a network or user-space one.
  bool IsSlow(const std::string& path) const { return IsSlowType(TypeOf(path)); }
  static bool IsSlowType(std::string_view type);

  size_t Size() const { return mounts_.size(); }

 private:
  struct TMount {
    std::string point;
    std::string type;
  };
  std::vector<TMount> mounts_;
};

// The process's mount table, read when first asked and again whenever the
// kernel reports a change of it. Any thread may ask.
//
// Test hook: the folders listed, separated by ':', in the environment
// variable VORLAMP_TEST_SLOW_FOLDERS at construction count as slow too, so
// tests can make a local folder behave as a network mount; it only moves the
// opening of files there off the window thread.
class TMountWatch {
 public:
  TMountWatch();
  ~TMountWatch();
  TMountWatch(const TMountWatch&) = delete;
  TMountWatch& operator=(const TMountWatch&) = delete;

  bool IsSlow(const std::string& path);
  // The type of the mount that holds path, as TMountTable::TypeOf.
  std::string TypeOf(const std::string& path);

 private:
  void Refresh();  // the mutex is held

  std::mutex mutex_;
  int fd_ = -1;
  bool read_ = false;
  TMountTable table_;
  std::vector<std::string> testFolders_;
};

}  // namespace vrl
