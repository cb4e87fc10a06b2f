#pragma once
// Turning dropped files and folders into what the main window does with them:
// folder searches for playable files (optionally one tab per folder), and the
// plan of one whole drop. Free of Qt; the window executes the plan.
//
// Paths are UTF-8 text with the platform's separators. Nothing here cuts a
// path to a length. Every function runs on the caller's thread (any thread;
// one collector is used by one thread) and reports unreadable folders as
// folders without entries.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vrl {

// A folder's entries as the folder searches see them, each list sorted by
// LessNatural (the file system's own order is arbitrary on Linux).
// - Files: regular files, symbolic links to them included; hidden files
//   (names beginning with ".") included.
// - Subfolders: folders, links to folders included, except hidden ones
//   (names beginning with ".", which also covers "." and "..").
// "System" entries (neither regular files nor folders: devices, sockets,
// pipes) and broken links are in neither list.
struct TFolderListing {
  std::vector<std::string> Files;       // names without the folder
  std::vector<std::string> Subfolders;  // names without the folder
};

// Lists folder (with or without a trailing separator). An unreadable or
// missing folder gives two empty lists; an entry that cannot be examined is
// left out.
TFolderListing ListFolder(const std::string& folder);

// The folders one search has entered, known by their identity on disk
// (device and inode), so that a folder reached again through a symbolic link
// is not searched a second time and a link loop ends.
class TVisitedFolders {
 public:
  // Remembers folder and returns true when it was not entered before; false
  // when it was, or when it cannot be examined (it is then not searched).
  bool Enter(const std::string& folder);

 private:
  std::set<std::pair<uint64_t, uint64_t>> seen_;
};

// path with the platform's separator appended unless it ends with one.
std::string WithTrailingSeparator(std::string path);

// The caption of the tab that holds a folder's files: the folder's own name
// (the text between the last two separators of folderWithSeparator; the root
// folder gives itself), with every "&" doubled so the caption shows it.
std::string FolderTabName(const std::string& folderWithSeparator);

// True when ASCII-case-insensitive text a sorts before b (ties broken by the
// bytes, so the order is total).
bool LessNoCase(const std::string& a, const std::string& b);

// Natural order: as LessNoCase, except that runs of digits compare by their
// number, so "Track 2" comes before "Track 10" and "CD9" before "CD10".
// Ties (the same text and numbers, "07" against "7") fall back to LessNoCase.
bool LessNatural(const std::string& a, const std::string& b);

struct TFolderCollectOptions {
  bool InclSubDirs = true;   // search subfolders, and make tabs per folder
  bool TabPerFolder = false; // each folder's files to a tab of its own
};

// Receives one folder's playable files when TabPerFolder is on: the tab
// caption (FolderTabName) and the full paths in the order found. Called
// parents before children, only for folders with playable files.
using TFolderTabHandler =
    std::function<void(const std::string& tabName, const std::vector<std::string>& paths)>;

// The folder search of one drop. Collected() gathers the playable paths that
// go to the selected tab; with TabPerFolder and InclSubDirs a folder's own
// files go to onFolderTab instead.
class TFolderCollector {
 public:
  // playableExtensions: upper case, without the dot ("MP3", "FLAC").
  TFolderCollector(std::vector<std::string> playableExtensions, TFolderCollectOptions options,
                   TFolderTabHandler onFolderTab = {});

  // True when the upper-cased extension of path is "." plus a playable one.
  bool IsPlayable(const std::string& path) const;

  // Appends path to Collected().
  void Add(std::string path) { collected_.push_back(std::move(path)); }

  // Searches folder: its own playable files first, in natural order; then,
  // with InclSubDirs, each subfolder in natural order, depth first. A folder
  // already searched by this collector (same identity) is skipped.
  void CollectFolder(const std::string& folder);

  const std::vector<std::string>& Collected() const { return collected_; }

 private:
  std::vector<std::string> extensions_;  // with the dot, upper case
  TFolderCollectOptions options_;
  TFolderTabHandler onFolderTab_;
  TVisitedFolders visited_;
  std::vector<std::string> collected_;
};

// One thing the main window does for a drop.
struct TDropStep {
  enum class Kind {
    LoadTabset,    // load the tabset file Path
    FolderTab,     // new tab TabName (focus as SetFocusOnTabDir), then add Paths to it, in order
    OpenPlaylist,  // open the playlist file Path; always the last step
    AddToSelected, // add Paths to the selected tab; always the last step
  };
  Kind kind;
  std::string Path;
  std::string TabName;
  std::vector<std::string> Paths;
};

// The plan of one drop of paths, in the order they were dropped:
// - a playlist (IsPlaylistFile): OpenPlaylist, and the plan ends
//   there (later paths are not looked at, nothing collected is added);
// - a playable file: collected;
// - a tabset (".XML"): LoadTabset, at its place in the order;
// - anything else: searched as a folder when a folder of that name exists
//   (FolderTab steps for TabPerFolder), otherwise ignored.
// Without a playlist the plan ends with AddToSelected holding the collected
// paths sorted by LessNatural; it is there even when empty, since adding
// nothing still gives a window without tabs its first tab.
// Extensions compare in upper case; playableExtensions as for
// TFolderCollector. PlanDrop shares no state with anything: a window that
// must not wait for a large folder tree may run it on a worker thread and
// execute the plan on its own.
std::vector<TDropStep> PlanDrop(const std::vector<std::string>& dropped,
                                const std::vector<std::string>& playableExtensions,
                                TFolderCollectOptions options);

}  // namespace vrl
