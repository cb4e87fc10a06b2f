#pragma once
// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.

#include <string>
#include <string_view>

namespace vrl::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, without a trailing separator.
  const std::string& Path() const { return path_; }
  // Path() + "/" + name.
  std::string File(std::string_view name) const;
  // Writes bytes to Path()/name and returns the full path.
  std::string Write(std::string_view name, std::string_view bytes) const;

 private:
  std::string path_;
};

// Contents of a file, or an empty string when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace vrl::test
