#pragma once
// TIniFile: an INI file ("[Section]" lines, "Key=Value" lines beneath them)
// read and written the way the desktop's private-profile functions do it.
//
// The file is read once, at construction; the reads and writes work on its
// lines in memory, and UpdateFile writes them back. A missing file, or one that
// cannot be read, is empty, so every read gives its default.
//
// Reading:
// - Names and values are trimmed of blanks and tabs ("  Key = Value " is key
//   "Key" with value "Value"). A header is "[" name "]"; text after its first
//   "]" is ignored; a line starting with "[" without a "]" is no header.
// - A value is taken as it stands: no quotes are removed, there is no length
//   limit and no escaping ("Drag&Drop" is a name like any other).
// - Section and key names compare case-insensitively (ASCII letters).
// - A key line before the first section, a line without "=", a line with an
//   empty key name and a line starting with ";" are no keys.
// - Sections of the same name count as one, read in file order: the first
//   line of a key wins.
// - A UTF-8 byte order mark at the start is skipped (and kept).
// - Lines end at CR LF, LF or CR.
//
// Writing:
// - A write replaces the first line of its key in place ("Key=Value", in the
//   key's spelling in the file); a new key goes after the last key of the
//   section's first block (after its header when it has none); a new section
//   goes to the end of the file, header and key, with no blank line between.
// - Every other line (comments, unknown keys, blank lines, garbage) stays as
//   it was.
// - A name or value is written up to its first line break, so a value can
//   never add lines to the file. A write whose names would not read back
//   (a section name with "]"; an empty key name, one with "=" or one starting
//   with ";" or "[") does nothing.
// - UpdateFile ends every line with the line end the file used first; a new
//   file (or one without any line end) gets "\n".
//
// Not thread-safe; the owner uses it on one thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrl {

class TIniFile {
 public:
  // Files larger than this are not taken for INI files: they read as empty
  // and UpdateFile never replaces them.
  static constexpr uint64_t kMaxFileSize = 16u << 20;

  // Reads the file when it exists. A file that exists but cannot be read
  // (no permission, not a regular file, larger than kMaxFileSize) reads as
  // empty and is never overwritten by UpdateFile.
  explicit TIniFile(std::string path);

  const std::string& FileName() const { return path_; }

  // True when the file has a header for the section (even with no keys).
  bool SectionExists(std::string_view section) const;
  // True when the section has a line for the key (even with an empty value).
  bool ValueExists(std::string_view section, std::string_view key) const;

  // The key's value, or def when the key is missing. A present key with an
  // empty value gives the empty text.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  // The key's value as an integer, or def when it is missing or is not one.
  // Integers are decimal with an optional sign and no blanks inside
  // ("-12", "+7"), or hexadecimal with the prefix "0x", "0X" or "$" after the
  // optional sign, up to 8 significant digits taken as a 32-bit pattern
  // ("0x10" is 16, "0xFFFFFFFF" is -1). A decimal value outside the signed
  // 32-bit range, an empty value or trailing text ("12abc") gives def.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
  // ReadInteger with def as 1 or 0; any integer other than 0 is true, so
  // "2" is true and "true" (no integer) gives def.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  // Section names in file order, each once, in its first spelling.
  std::vector<std::string> ReadSections() const;
  // Key names of the section in file order, each once, in its first spelling.
  std::vector<std::string> ReadSection(std::string_view section) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);  // decimal
  void WriteBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"

  // Writes the lines to the file atomically (temporary file renamed over it).
  // False when the file cannot be written or existed unreadable at
  // construction; the file on disk is then as it was. Never throws.
  bool UpdateFile();

 private:
  enum class TLineKind : uint8_t { Other, Section, Key };
  struct TLine {
    std::string text;  // as in the file, without the line end
    TLineKind kind = TLineKind::Other;
    int32_t section = -1;  // index into sections_ of the block the line is in
    // Name (section or key) and value as offsets into text.
    size_t namePos = 0, nameLen = 0, valuePos = 0, valueLen = 0;

    std::string_view Name() const { return std::string_view(text).substr(namePos, nameLen); }
    std::string_view Value() const { return std::string_view(text).substr(valuePos, valueLen); }
  };

  void Parse(std::string_view content);
  static TLine ParseLine(std::string line);
  int32_t FindSection(std::string_view name) const;
  const TLine* FindKey(std::string_view section, std::string_view key) const;

  std::string path_;
  std::vector<TLine> lines_;
  std::vector<std::string> sections_;  // first spelling of each section, in file order
  std::string lineEnd_ = "\n";
  bool bom_ = false;
  bool unreadable_ = false;
};

}  // namespace vrl
