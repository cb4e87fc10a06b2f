#pragma once
// Path and file helpers. Paths are UTF-8 text. The directory separators are
// the platform's: "/" here ("\", "/" and ":" on Windows).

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

// Writes content to a temporary file in the target's folder, flushes it to
// disk and renames it over the target, so an interrupted write never leaves a
// half-written file. Throws std::runtime_error
// "Cannot create file \"<path>\". <system error>" on failure; the target is
// then untouched.
void WriteFileAtomic(const std::string& path, std::string_view content);

}  // namespace vrl
