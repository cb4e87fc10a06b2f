/*
 * Loads the add-on list and answers which file extensions count as playable. The constructor keeps
 * the file's raw lines and hands them to ParseLines, which turns every line after the first one
 * starting with "***" into an entry. PlayableExtensions joins the built-in extensions, the
 * entries' extensions upper-cased and "CUE"; AcceptsFile matches a path's upper-cased extension,
 * dot included, against that list.
 */
#include "audio/plugin_manager.h"

#include <stdexcept>

#include "platform/audio/vrl_format_table.h"
#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"

namespace vrl {

TPluginManager::TPluginManager(const std::string& listPath) {
  if (!FileExists(listPath)) return;
  try {
    lines_ = SplitLines(ReadWholeFile(listPath));
  } catch (const std::runtime_error&) {
    return;  // an unreadable list counts as a missing one
  }
  entries_ = ParseLines(lines_);
}

std::vector<TFileType> TPluginManager::ParseLines(const std::vector<std::string>& lines) {
  std::vector<TFileType> entries;
  bool inHeader = true;
  for (const std::string& line : lines) {
    if (inHeader) {
      // inHeader stays true until a line starting with "***" is met, and that line is skipped too,
      // so the lines "x", "***", "a:b?c" give one entry.
      inHeader = line.rfind("***", 0) != 0;
      continue;
    }
    TFileType entry;
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      entry.PlugInFile = line.substr(0, colon);
      std::string rest = line.substr(colon + 1);
      size_t mark = rest.find('?');
      // With no '?', mark is npos and Extension takes the whole rest after the colon.
      entry.Extension = rest.substr(0, mark);
      if (mark != std::string::npos) entry.Description = rest.substr(mark + 1);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

const TFileType* TPluginManager::EntryAt(int index) const {
  if (index < 0 || index >= EntryCount()) return nullptr;
  return &entries_[static_cast<size_t>(index)];
}

const std::vector<std::string>& TPluginManager::BuiltInExtensions() {
  static const std::vector<std::string> builtIn = [] {
    std::vector<std::string> extensions;
    for (const TAudioFormat& f : kAudioFormats)
      if (IsBuiltIn(f)) extensions.emplace_back(f.extension);
    return extensions;
  }();
  return builtIn;
}

std::vector<std::string> TPluginManager::PlayableExtensions() const {
  std::vector<std::string> result = BuiltInExtensions();
  for (const TFileType& e : entries_) result.push_back(UpperAscii(e.Extension));
  result.emplace_back("CUE");
  return result;
}

bool TPluginManager::AcceptsFile(const std::string& path) const {
  std::string ext = UpperAscii(ExtractFileExt(path));
  if (ext.empty()) return false;
  // The list is rebuilt on each call.
  for (const std::string& playable : PlayableExtensions())
    if (ext == "." + playable) return true;
  return false;
}

}  // namespace vrl
