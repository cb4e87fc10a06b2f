#pragma once
// Path and file helpers. Paths are UTF-8 text. The directory separators are
// the platform's: "/" here ("\", "/" and ":" on Windows).

#include <cstdint>
#include <string>
#include <string_view>

namespace vrl {

bool IsPathDelimiter(char c);

// Everything after the last separator.
std::string ExtractFileName(std::string_view path);
// Everything up to and including the last separator; empty without one.
std::string ExtractFileDir(std::string_view path);
// From the last "." on, provided no separator follows it; otherwise empty.
std::string ExtractFileExt(std::string_view path);
// The path with ExtractFileExt removed from its end.
std::string StripFileExt(std::string_view path);

// True for an existing regular file (or a link to one); folders do not count.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// The system's text for an errno value.
std::string SystemErrorText(int err);

// The whole file. Throws std::runtime_error
// "Cannot open file \"<path>\". <system error>" when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Writes content to the file at path through a TAtomicFileWriter: the target
// only ever holds its old content or all of the new. Throws std::runtime_error
// "Cannot create file \"<path>\". <reason>" on failure; the target is then
// untouched.
void WriteFileAtomic(const std::string& path, std::string_view content);

// A file written under a temporary name and renamed over its target when
// complete, so that an interrupted or failed write never leaves a half-written
// file and never touches what is there before the final rename.
//
// The target is where path finally leads: a symbolic link (or a chain of them)
// is followed and the file it names is replaced, the link stays. A target
// that exists and is not a regular file (a folder, a device, a pipe, a
// socket) is refused before anything is written. The temporary file is
// created exclusively under a unique name in the target's folder, so two
// writers of one target never share it; the last to commit wins, whole. A
// replaced file keeps its permission bits (and its owner where the system
// allows); a new file gets the usual ones (0666 less the umask). Other hard
// links to a replaced file keep the old content: the target's name gets a
// new file.
//
// Every failure throws std::runtime_error
// "Cannot create file \"<path>\". <reason>" naming the path as given; the
// temporary file is then removed and the target untouched. One writer is
// used by one thread.
class TAtomicFileWriter {
 public:
  // Resolves the target and creates the temporary file.
  explicit TAtomicFileWriter(std::string path);
  ~TAtomicFileWriter();  // discards the temporary file unless committed
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  // Appends bytes at the end of what was written.
  void Write(std::string_view bytes);
  // Writes bytes at offset (to patch a header); the end stays where it was
  // unless this goes past it.
  void WriteAt(uint64_t offset, std::string_view bytes);
  // Flushes the file to disk and renames it over the target. After a failure
  // the writer is discarded.
  void Commit();
  // Removes the temporary file; the target stays as it was.
  void Discard();

  // The file that Commit replaces (path with its links followed).
  const std::string& Target() const { return target_; }

 private:
  [[noreturn]] void Fail(int err);
  [[noreturn]] void Fail(const std::string& reason);

  std::string path_, target_, temp_;
  int fd_ = -1;
  uint64_t end_ = 0;
};

}  // namespace vrl
