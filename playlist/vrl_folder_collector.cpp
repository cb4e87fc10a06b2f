/*
 * Lists folders in natural order, remembers which folders were entered by their identity on disk,
 * and walks folder trees collecting files with playable extensions. When asked, it hands each
 * folder's own files to a tab handler. PlanDrop runs one TFolderCollector over the dropped paths
 * in order and turns them into steps. A playlist ends the plan at once, and tabsets load at their
 * place. Playable files and folder contents gather into a final AddToSelected step, sorted by
 * LessNatural.
 */
#include "playlist/vrl_folder_collector.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"
#include "playlist_files/vrl_playlist_manager.h"

namespace vrl {
namespace fs = std::filesystem;

namespace {

constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

TFolderListing ListFolder(const std::string& folder) {
  TFolderListing listing;
  std::error_code ec;
  // The error_code forms report failures instead of throwing; a folder that cannot be opened gives
  // the empty listing.
  fs::directory_iterator it(fs::path(folder), fs::directory_options::none, ec);
  if (ec) return listing;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A failing increment ends the listing early but keeps the entries gathered so far.
    if (ec) break;
    std::string name = it->path().filename().string();
    if (name.empty()) continue;
    std::error_code statError;
    // Follows links: a link counts as what it leads to; a broken one fails.
    const fs::file_status status = it->status(statError);
    if (statError) continue;
    if (fs::is_regular_file(status)) {
      listing.Files.push_back(std::move(name));
    } else if (fs::is_directory(status)) {
      // Only subfolders are filtered by a leading dot; hidden files stay in Files.
      if (name[0] != '.') listing.Subfolders.push_back(std::move(name));
    }
  }
  std::sort(listing.Files.begin(), listing.Files.end(), LessNatural);
  std::sort(listing.Subfolders.begin(), listing.Subfolders.end(), LessNatural);
  return listing;
}

bool TVisitedFolders::Enter(const std::string& folder) {
#ifdef _WIN32
  std::error_code ec;
  const fs::path canonical = fs::canonical(fs::path(folder), ec);
  // A folder whose path cannot be resolved counts as not entered, so it is not searched.
  if (ec) return false;
  // No inode here: the resolved path stands for the folder's identity.
  const auto key = std::make_pair(uint64_t{0}, uint64_t{std::hash<std::string>{}(canonical.string())});
#else
  struct stat st {};
  // stat follows links, so a link to a folder gives the target's device and inode, and a second
  // route to the same folder is refused.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const auto key = std::make_pair(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
#endif
  // insert's second member is false when the key was already present.
  return seen_.insert(key).second;
}

std::string WithTrailingSeparator(std::string path) {
  // An empty path becomes the separator alone.
  if (path.empty() || !IsPathDelimiter(path.back())) path += kSeparator;
  return path;
}

std::string FolderTabName(const std::string& folderWithSeparator) {
  std::string_view path = folderWithSeparator;
  if (!path.empty() && IsPathDelimiter(path.back())) path.remove_suffix(1);
  std::string name;
  // Only a bare separator such as "/" leaves path empty; the whole input then becomes the caption.
  if (path.empty()) {
    name = folderWithSeparator;  // the root folder
  } else {
    size_t start = path.size();
    while (start > 0 && !IsPathDelimiter(path[start - 1])) --start;
    // For "/music/Album/" the trimmed path is "/music/Album" and the name after the last separator
    // is "Album".
    name = start == 0 ? std::string(path) : std::string(path.substr(start));
  }
  std::string doubled;
  doubled.reserve(name.size());
  for (char c : name) {
    doubled += c;
    // "R&B" becomes "R&&B".
    if (c == '&') doubled += '&';
  }
  return doubled;
}

bool LessNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 'a' + 'A');
    if (ca != cb) return ca < cb;
  }
  // A common prefix puts the shorter string first ("ab" before "ABC"). Equal lengths fall back to
  // byte order, so "Ab" sorts before "ab".
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char UpperAsciiChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The digit run of text starting at i, without its leading zeros; i moves past it.
std::string_view DigitRun(const std::string& text, size_t& i) {
  // At least one digit is kept, so "000" gives "0"; the caller has already seen a digit at i, so
  // the run is never empty.
  size_t start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  while (start + 1 < i && text[start] == '0') ++start;
  return std::string_view(text).substr(start, i - start);
}

}  // namespace

bool LessNatural(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const std::string_view x = DigitRun(a, i), y = DigitRun(b, j);
      // Without leading zeros, the longer run is the larger number.
      if (x.size() != y.size()) return x.size() < y.size();
      // Runs of equal length compare digit by digit, which matches their numeric order: "12"
      // before "19".
      if (x != y) return x < y;
      // Equal numbers continue past both runs, so "07" and "7" tie here.
      continue;
    }
    const unsigned char ca = static_cast<unsigned char>(UpperAsciiChar(a[i]));
    const unsigned char cb = static_cast<unsigned char>(UpperAsciiChar(b[j]));
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  // After the loop, the string with fewer characters left sorts first: "Track" before "Track 2".
  if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
  // A full tie, such as "Disc 07" against "Disc 7", is decided by LessNoCase on the whole strings.
  return LessNoCase(a, b);
}

TFolderCollector::TFolderCollector(std::vector<std::string> playableExtensions,
                                   TFolderCollectOptions options, TFolderTabHandler onFolderTab)
    : options_(options), onFolderTab_(std::move(onFolderTab)) {
  extensions_.reserve(playableExtensions.size());
  // Stored with the dot, as ".MP3", so IsPlayable can look up the upper-cased extension directly.
  for (const std::string& ext : playableExtensions) extensions_.push_back("." + UpperAscii(ext));
}

bool TFolderCollector::IsPlayable(const std::string& path) const {
  const std::string ext = UpperAscii(ExtractFileExt(path));
  return ext.size() > 1 && Contains(extensions_, ext);
}

void TFolderCollector::CollectFolder(const std::string& folder) {
  const std::string dir = WithTrailingSeparator(folder);
  // The separator-ended path is both the key for the visited check and the prefix of every child
  // path.
  if (!visited_.Enter(dir)) return;
  TFolderListing listing = ListFolder(dir);

  const size_t first = collected_.size();
  for (const std::string& name : listing.Files) {
    std::string path = dir + name;
    if (IsPlayable(path)) collected_.push_back(std::move(path));
  }
  // Without InclSubDirs the files stay in collected_, and no tabs or subfolders follow, even with
  // TabPerFolder.
  if (!options_.InclSubDirs) return;

  // Only this folder's own files make its tab; paths collected before (loose
  // files of the same drop) stay for the selected tab.
  if (options_.TabPerFolder && collected_.size() > first) {
    // Moves out only this folder's paths and cuts collected_ back to first. With 3 loose files and
    // then 5 found here, own holds 5 and collected_ is back to 3.
    std::vector<std::string> own(std::make_move_iterator(collected_.begin() + static_cast<std::ptrdiff_t>(first)),
                                 std::make_move_iterator(collected_.end()));
    collected_.resize(first);
    if (onFolderTab_) onFolderTab_(FolderTabName(dir), own);
  }

  // The recursion runs after the handler, so a parent's tab comes before its children's.
  for (const std::string& name : listing.Subfolders) CollectFolder(dir + name);
}

std::vector<TDropStep> PlanDrop(const std::vector<std::string>& dropped,
                                const std::vector<std::string>& playableExtensions,
                                TFolderCollectOptions options) {
  std::vector<TDropStep> steps;
  // The handler appends to steps by reference, so FolderTab steps join the plan in search order,
  // between any LoadTabset steps.
  TFolderCollector collector(playableExtensions, options,
                             [&steps](const std::string& tabName, const std::vector<std::string>& paths) {
                               steps.push_back({TDropStep::Kind::FolderTab, {}, tabName, paths});
                             });
  for (const std::string& path : dropped) {
    const std::string ext = UpperAscii(ExtractFileExt(path));
    // The plan keeps the steps made so far plus OpenPlaylist; the paths collected so far are
    // dropped.
    if (IsPlaylistFile(path)) {
      steps.push_back({TDropStep::Kind::OpenPlaylist, path, {}, {}});
      return steps;
    }
    // The playable check comes first, so ".XML" would be collected if it were in the playable
    // list.
    if (collector.IsPlayable(path)) {
      collector.Add(path);
    } else if (ext == ".XML") {
      steps.push_back({TDropStep::Kind::LoadTabset, path, {}, {}});
    } else {
      const std::string folder = WithTrailingSeparator(path);
      if (DirectoryExists(folder)) collector.CollectFolder(folder);
    }
  }
  std::vector<std::string> collected = collector.Collected();
  // The whole collection, loose files and folder files together, is sorted again; stable_sort
  // keeps the found order between paths that compare equal.
  std::stable_sort(collected.begin(), collected.end(), LessNatural);
  steps.push_back({TDropStep::Kind::AddToSelected, {}, {}, std::move(collected)});
  return steps;
}

}  // namespace vrl
