/*
 * Loads an INI file into a list of lines, each tagged with its kind, the index of its section
 * block and the offsets of its name and value, and answers reads and writes from that list. The
 * constructor parses once. FindSection maps a name case-insensitively to the first spelling in
 * sections_, and FindKey scans the lines in file order, so the first matching key line wins.
 * Writes edit or insert lines in memory, and UpdateFile joins them with the first line end seen
 * and restores a leading byte order mark.
 */
#include "platform/profile/vrl_profile.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Lengths must match first; then each byte is compared after lowering ASCII letters only, so bytes
// above 0x7F must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Start and length of text[from, to) without blanks at either end.
std::pair<size_t, size_t> TrimRange(std::string_view text, size_t from, size_t to) {
  while (from < to && IsBlank(text[from])) ++from;
  while (to > from && IsBlank(text[to - 1])) --to;
  // When the range is all blanks, from reaches to and the length is 0, which ParseLine treats as
  // an empty key name.
  return {from, to - from};
}

// Whatever follows a line break would become lines of its own.
std::string_view FirstLine(std::string_view text) {
  // Without a break, find_first_of gives npos and substr(0, npos) keeps the whole text.
  return text.substr(0, text.find_first_of("\r\n"));
}

// Every name from a caller passes through here, so " Key " and "Key\nX" both look up "Key".
std::string_view CleanName(std::string_view name) {
  name = FirstLine(name);
  auto [pos, len] = TrimRange(name, 0, name.size());
  return name.substr(pos, len);
}

// Names that would not read back as the same section or key once written.
bool WritableNames(std::string_view section, std::string_view key) {
  // For example, section "a]b" would reparse as header "a", and key "x=y" with value "v" would
  // reparse as key "x" with value "y=v".
  return section.find(']') == std::string_view::npos && !key.empty() &&
         key.find('=') == std::string_view::npos && key.front() != ';' && key.front() != '[';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal with an optional sign, or a 32-bit hexadecimal pattern after "0x",
// "0X" or "$", as the desktop's integer conversion reads profile values.
std::optional<int32_t> ParseProfileInteger(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    i += 1;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // The empty text, or a sign or prefix with nothing after it ("+", "0x", "-$"), is no integer.
  if (i == s.size()) return std::nullopt;
  const uint64_t base = hex ? 16 : 10;
  // The limit is checked after each digit, so v never exceeds limit * 16 + 15 and cannot overflow
  // 64 bits. "-2147483648" passes against 2147483648, but "2147483648" fails. The hex limit
  // ignores the sign, so "-0x1" gives 0xFFFFFFFF and then -1.
  const uint64_t limit = hex ? 0xFFFFFFFFu : negative ? 2147483648u : 2147483647u;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    int d = hex ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (d < 0) return std::nullopt;
    v = v * base + static_cast<uint64_t>(d);
    if (v > limit) return std::nullopt;
  }
  // Both forms wrap in 32 bits, so "-2147483648" and "0x80000000" are INT32_MIN.
  uint32_t bits = static_cast<uint32_t>(v);
  if (negative) bits = 0u - bits;
  return static_cast<int32_t>(bits);
}

}  // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0) {
    // Missing (or below a file): empty, and the first UpdateFile creates it.
    unreadable_ = errno != ENOENT && errno != ENOTDIR;
    return;
  }
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxFileSize) {
    unreadable_ = true;
    return;
  }
  // If parsing throws, the partial lines are dropped, so the object reads as empty and is never
  // written back.
  try {
    Parse(ReadWholeFile(path_));
  } catch (...) {
    lines_.clear();
    sections_.clear();
    unreadable_ = true;
  }
}

void TIniFile::Parse(std::string_view content) {
  if (content.substr(0, kBom.size()) == kBom) {
    bom_ = true;
    content.remove_prefix(kBom.size());
  }
  // The first break decides the line end for the whole file: CR followed by LF is CR LF, and a
  // lone CR stays CR.
  size_t end = content.find_first_of("\r\n");
  if (end != std::string_view::npos)
    lineEnd_ = content[end] == '\n' ? "\n" : content.substr(end, 2) == "\r\n" ? "\r\n" : "\r";

  // Key lines before the first header keep section -1, which FindKey never matches because
  // FindSection only returns indices of 0 or more.
  int32_t section = -1;
  for (std::string& text : SplitLines(content)) {
    TLine line = ParseLine(std::move(text));
    if (line.kind == TLineKind::Section) {
      // A repeated header reuses the index of the earlier section with that name, so the keys of
      // both blocks belong to one section.
      section = FindSection(line.Name());
      if (section < 0) {
        section = static_cast<int32_t>(sections_.size());
        sections_.emplace_back(line.Name());
      }
    }
    line.section = section;
    lines_.push_back(std::move(line));
  }
}

TIniFile::TLine TIniFile::ParseLine(std::string text) {
  TLine line;
  line.text = std::move(text);
  std::string_view t = line.text;
  size_t p = 0;
  while (p < t.size() && IsBlank(t[p])) ++p;
  // Blank lines and ';' comments stay Other and are kept only as text.
  if (p == t.size() || t[p] == ';') return line;
  if (t[p] == '[') {
    size_t close = t.find(']', p + 1);
    // An unclosed '[' is also Other, so it cannot open a section.
    if (close == std::string_view::npos) return line;
    line.kind = TLineKind::Section;
    std::tie(line.namePos, line.nameLen) = TrimRange(t, p + 1, close);
    return line;
  }
  // The key ends at the first '=', so a value may itself contain '='.
  size_t eq = t.find('=', p);
  if (eq == std::string_view::npos) return line;
  auto [namePos, nameLen] = TrimRange(t, p, eq);
  // A line such as "= v", with nothing before the '=', stays Other.
  if (nameLen == 0) return line;
  line.kind = TLineKind::Key;
  line.namePos = namePos;
  line.nameLen = nameLen;
  std::tie(line.valuePos, line.valueLen) = TrimRange(t, eq + 1, t.size());
  return line;
}

int32_t TIniFile::FindSection(std::string_view name) const {
  for (size_t i = 0; i < sections_.size(); ++i)
    if (SameName(sections_[i], name)) return static_cast<int32_t>(i);
  return -1;
}

const TIniFile::TLine* TIniFile::FindKey(std::string_view section, std::string_view key) const {
  int32_t id = FindSection(CleanName(section));
  if (id < 0) return nullptr;
  key = CleanName(key);
  for (const TLine& line : lines_)
    if (line.kind == TLineKind::Key && line.section == id && SameName(line.Name(), key))
      return &line;
  return nullptr;
}

bool TIniFile::SectionExists(std::string_view section) const {
  return FindSection(CleanName(section)) >= 0;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindKey(section, key) != nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const {
  const TLine* line = FindKey(section, key);
  return std::string(line ? line->Value() : def);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  const TLine* line = FindKey(section, key);
  if (!line) return def;
  return ParseProfileInteger(line->Value()).value_or(def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::vector<std::string> TIniFile::ReadSections() const { return sections_; }

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  int32_t id = FindSection(CleanName(section));
  if (id < 0) return keys;
  std::unordered_set<std::string> seen;
  for (const TLine& line : lines_)
    if (line.kind == TLineKind::Key && line.section == id &&
        seen.insert(UpperAscii(line.Name())).second)
      keys.emplace_back(line.Name());
  return keys;
}

void TIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) {
  section = CleanName(section);
  key = CleanName(key);
  // The value is not trimmed here, but reparsing the built line trims it, so writing " v " reads
  // back as "v".
  value = FirstLine(value);
  if (!WritableNames(section, key)) return;

  int32_t id = FindSection(section);
  if (id >= 0) {
    for (TLine& line : lines_) {
      if (line.kind == TLineKind::Key && line.section == id && SameName(line.Name(), key)) {
        // The line is rebuilt from the name and value, which drops its old spacing, and reparsed
        // so its offsets match the new text.
        TLine replaced = ParseLine(std::string(line.Name()) + "=" + std::string(value));
        replaced.section = id;
        line = std::move(replaced);
        return;
      }
    }
    // After the last key of the section's first block, so that comments and
    // blank lines in front of the next section stay in front of it.
    size_t at = 0;
    while (!(lines_[at].kind == TLineKind::Section && lines_[at].section == id)) ++at;
    for (size_t i = at + 1; i < lines_.size() && lines_[i].kind != TLineKind::Section; ++i)
      if (lines_[i].kind == TLineKind::Key) at = i;
    TLine added = ParseLine(std::string(key) + "=" + std::string(value));
    added.section = id;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at + 1), std::move(added));
    return;
  }

  // The new section goes to the end of the file, header first and then the key, since no block of
  // that name exists.
  id = static_cast<int32_t>(sections_.size());
  sections_.emplace_back(section);
  TLine header = ParseLine("[" + std::string(section) + "]");
  header.section = id;
  TLine added = ParseLine(std::string(key) + "=" + std::string(value));
  added.section = id;
  lines_.push_back(std::move(header));
  lines_.push_back(std::move(added));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::UpdateFile() {
  // A file found unreadable at construction is never replaced, even after writes in memory.
  if (unreadable_) return false;
  try {
    std::string content;
    if (bom_) content += kBom;
    for (const TLine& line : lines_) {
      content += line.text;
      content += lineEnd_;
    }
    // Any exception while building or writing the content becomes false.
    WriteFileAtomic(path_, content);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace vrl
