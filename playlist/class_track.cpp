#include "playlist/class_track.h"

#include "platform/files/vrl_files.h"

namespace vrl {

std::string Ttrack::FileName() const {
  const std::string& folder = FolderPart();
  std::string path;
  path.reserve(folder.size() + name_.size());
  path.append(folder).append(name_);
  return path;
}

// Split where the sort and the filter see the folder end, so their views of
// a path can be taken from the parts.
void Ttrack::SetFileName(std::string v) {
  size_t split = v.size();
  while (split > 0 && !IsPathDelimiter(v[split - 1])) --split;
  folder_ = Pool().Intern(std::string_view(v).substr(0, split));
  // A new string of the name alone: the path's buffer would keep its length.
  name_ = std::string(std::string_view(v).substr(split));
}

// A built-up text often carries spare room; a million records keep theirs
// for as long as they live.
void Ttrack::SetTitle(std::string v) {
  title_ = std::move(v);
  title_.shrink_to_fit();
}

}  // namespace vrl
