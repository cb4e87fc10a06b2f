#pragma once
// The tabset file: every playlist tab with every track and everything known
// about it, so the tabs of one run come back at the next without reading any
// audio file again.
//
//   <SavedTabset Client="Vorlamp">
//     <tab name="caption">
//       <track valid="1" artist="" ... path="/music/a.mp3"/>
//     </tab>
//   </SavedTabset>
//
// Every value is an attribute; each "track" carries all 17 fields of the
// track record, empty ones included. A part of an image file adds "start"
// and "end" (samples; end -1 for the rest of the file) and "sheet"; whole
// files have none of the three. Texts are UTF-8. The file is always XML
// 1.0 that any XML reader accepts: characters XML cannot hold (control
// characters other than tab and line breaks, NUL included; U+FFFE, U+FFFF)
// are dropped on saving, so such a text loads back without them.
//
// A saver is made for one load or one save, on any one thread at a time.
// After LoadTabs the caller takes the tracks over; after SaveTabs the tracks
// still belong to their holders.

#include <span>
#include <memory>
#include <string>
#include <vector>

#include "playlist/class_track.h"

namespace vrl {

// One attribute of a "track" element and the track field it holds.
struct TTabsetField {
  enum TKind {
    Flag,         // HasTag: "1" or "0"
    Text,         // a text field, through Get and Set
    TrackNumber,  // TrackNumber, a decimal integer
    Duration,     // Duration in seconds, a decimal integer
    Path,         // FileName, put together from the record's folder and name
  };
  const char* Name;
  TKind Kind;
  const std::string& (Ttrack::*Get)() const = nullptr;  // Text only
  void (Ttrack::*Set)(std::string) = nullptr;           // Text only
};

// The 17 attributes of "track", in the order they are written. Whatever
// shows a track's fields by these names (vorlamp-info) takes them from here.
std::span<const TTabsetField> TabsetTrackFields();

// One tab: its caption and its tracks in row order.
class Ttab {
 public:
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  void AddTrack(TrackRef track) { Own().push_back(std::move(track)); }
  void SetTracks(TTrackArray tracks) {
    tracks_ = std::make_shared<TTrackArray>(std::move(tracks));
    owned_ = true;
  }
  // Takes an array that nobody changes any more, without copying it: a
  // snapshot of many tabs shares the arrays of the tabs that did not change.
  void ShareTracks(std::shared_ptr<const TTrackArray> tracks) {
    tracks_ = std::move(tracks);
    owned_ = false;
  }
  size_t TrackCount() const { return Tracks().size(); }
  // 0-based; throws std::out_of_range outside 0 .. TrackCount() - 1.
  const TrackRef& Track(size_t index) const { return Tracks().at(index); }
  const TTrackArray& Tracks() const;

 private:
  // The tracks to change: copied first while another holder shares them.
  TTrackArray& Own();

  std::string name_;
  std::shared_ptr<const TTrackArray> tracks_;
  bool owned_ = false;  // tracks_ was made by this tab (or a copy of it), not handed over
};

// Where the user left off: the playing tab (its index in the tabset), the
// track's row in it and the position, and whether it was playing or paused.
// Kept as attributes of the root ("resumeTab", "resumeTrack",
// "resumePosition" in milliseconds, "resumePlaying" "1" or "0"), which
// readers that do not know them pass over; written only with a tab.
struct TResumePoint {
  int32_t Tab = -1;  // -1: nothing to resume
  int32_t Track = -1;
  int32_t PositionMs = 0;
  bool Playing = false;
  bool operator==(const TResumePoint&) const = default;
};

class Tvrl_tabset_saver {
 public:
  // Nothing is read or written until LoadTabs or SaveTabs.
  explicit Tvrl_tabset_saver(std::string tabsetPath) : tabsetPath_(std::move(tabsetPath)) {}

  // Replaces Tabs by the tabs of the file. A missing file, or a file whose
  // root has no "Client" attribute of exactly "Vorlamp", gives no tabs. Throws
  // std::runtime_error "Cannot open file ..." when the file cannot be read,
  // EXmlError when it is not well-formed XML or a "track" or
  // "playtimeseconds" attribute is missing or not a whole number; Tabs is
  // then empty.
  void LoadTabs();
  // The two ways LoadTabs reads, for comparing them: LoadTabsFast passes
  // over the file once with no document tree and gives up (false, no tabs)
  // on anything beyond the plain XML this program writes, on another
  // client's file and on a damaged one; LoadTabsFull reads through the full
  // XML parser and is what LoadTabs falls back on. Where the fast way takes
  // a file, both give the same tabs.
  bool LoadTabsFast();
  void LoadTabsFull();
  // True after LoadTabs found a file whose root lacks this program's
  // "Client" value: it gave no tabs, and saving over it would destroy
  // another program's (or an older version's) file.
  bool ForeignFile() const { return foreign_; }
  // Appends to Tabs.
  void AddTab(Ttab tab) { tabs_.push_back(std::move(tab)); }
  // Writes Tabs to the file, replacing any file there through a temporary
  // file, so a failed save leaves the old file as it was. The text is
  // written in blocks as it is made, never held whole. Throws
  // std::runtime_error "Cannot create file ..." on failure.
  void SaveTabs() const;

  // The resume point SaveTabs writes and LoadTabs read; a missing or
  // malformed one loads as none, never as an error.
  void SetResume(const TResumePoint& resume) { resume_ = resume; }
  const TResumePoint& Resume() const { return resume_; }

  size_t TabCount() const { return tabs_.size(); }
  // 0-based; throws std::out_of_range outside 0 .. TabCount() - 1.
  const Ttab& Tab(size_t index) const { return tabs_.at(index); }
  const std::string& TabsetPath() const { return tabsetPath_; }

 private:
  std::string tabsetPath_;
  std::vector<Ttab> tabs_;
  bool foreign_ = false;
  TResumePoint resume_;
};

}  // namespace vrl
