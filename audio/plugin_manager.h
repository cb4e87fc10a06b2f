#pragma once
// The add-on list: the add-on decoders named in decoder/dec_config.txt beside
// the program. It names which extensions, beyond the built-in ones always
// accepted, count as playable when files are added, and fills the settings
// dialog's add-on page. Which add-on the engine loads for a file is the
// engine's own fixed choice (vrl_addon_table.h).
//
// File format (8-bit text, one entry per line): every line up to and including
// the first line that begins with "***" is a free header (without such a line
// there are no entries); every later line is one entry, blank lines included:
//   PlugInFile ":" Extension "?" Description
// split at the first ":" and then the first "?"; without "?" the description
// is empty, without ":" all three fields are empty. Nothing is trimmed.

#include <string>
#include <vector>

namespace vrl {

struct TFileType {
  std::string Extension;    // without the dot, as written (any case)
  std::string PlugInFile;   // file name of the add-on, as written
  std::string Description;  // free text
};

class TPluginManager {
 public:
  // Reads the list at path. A missing or unreadable file gives no entries.
  explicit TPluginManager(const std::string& listPath);

  int EntryCount() const { return static_cast<int>(entries_.size()); }
  // The entry, or nullptr when index is outside 0 .. EntryCount() - 1.
  const TFileType* EntryAt(int index) const;

  // BuiltInExtensions(), then each entry's Extension in upper case, then
  // "CUE": a cue sheet is added like an audio file and gives its tracks.
  std::vector<std::string> PlayableExtensions() const;
  // True when the path's extension, upper-cased, is "." plus one of PlayableExtensions().
  bool AcceptsFile(const std::string& path) const;

  // The extensions the built-in decoders play, in format-table order: "MP1",
  // "MP2", "MP3", "WAV", "OGG".
  static const std::vector<std::string>& BuiltInExtensions();
  // Parses the lines of a list file.
  static std::vector<TFileType> ParseLines(const std::vector<std::string>& lines);

 private:
  std::vector<std::string> lines_;
  std::vector<TFileType> entries_;
};

}  // namespace vrl
