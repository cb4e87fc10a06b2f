/*
 * Parses cue sheet bytes into a TCueSheet and turns the sheet into playable parts. ParseCueSheet
 * converts the bytes to UTF-8, and TCueParser then reads them line by line. The parser keeps the
 * current FILE, whether any TRACK has been seen, and the track being built. Before the first
 * TRACK, text lines fill the sheet; after it, they fill the open audio track. Each TRACK line, and
 * the end of the text, calls Finish, which keeps the open track only if it has a valid number and
 * an INDEX 01. CueParts drops tracks whose start does not rise within their file and fills missing
 * fields from the sheet. It ends each part at the next kept track in the same file and may add a
 * hidden part for the first audio track's pregap.
 */
#include "playlist_files/vrl_cue_sheet.h"

#include <map>
#include <utility>

#include "platform/text/vrl_charset.h"
#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

constexpr int64_t kFramesPerSecond = 75;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Takes the first word off s.
std::string_view NextWord(std::string_view& s) {
  // Both ends are trimmed, so the remainder starts at the next word. On a blank line, both the
  // word and the remainder are empty.
  s = TrimBlanks(s);
  size_t end = 0;
  while (end < s.size() && !IsBlank(s[end])) ++end;
  std::string_view word = s.substr(0, end);
  s = TrimBlanks(s.substr(end));
  return word;
}

// A text value: quoted (up to the closing quote, or the line's end when
// there is none), or, as many tools write them, the rest of the line.
std::string TextValue(std::string_view s) {
  s = TrimBlanks(s);
  if (!s.empty() && s.front() == '"') {
    s.remove_prefix(1);
    const size_t close = s.find('"');
    return std::string(close == std::string_view::npos ? s : s.substr(0, close));
  }
  return std::string(s);
}

// FILE's name: quoted, or every word but the last (the type).
std::string FileValue(std::string_view s) {
  s = TrimBlanks(s);
  if (!s.empty() && s.front() == '"') return TextValue(s);
  const size_t lastBlank = s.find_last_of(" \t");
  // Unquoted, "My Song.wav WAVE" gives "My Song.wav". A single word with no blank is taken whole.
  return std::string(lastBlank == std::string_view::npos ? s : TrimBlanks(s.substr(0, lastBlank)));
}

bool ParseNumber(std::string_view s, int64_t limit, int64_t& value) {
  // At most 9 digits keeps the value far inside int64. Leading zeros are allowed, so "07" is 7.
  if (s.empty() || s.size() > 9) return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= limit;
}

class TCueParser {
 public:
  TCueSheet Parse(std::string_view text) {
    ForEachLine(text, [this](std::string_view line) { Line(line); });
    Finish();
    return std::move(sheet_);
  }

 private:
  void Line(std::string_view line) {
    // Keywords match in any case. The line that remains after the keyword is what the handlers
    // read.
    std::string keyword = UpperAscii(NextWord(line));
    if (keyword == "FILE") {
      file_ = FileValue(line);
      // An empty name leaves haveFile_ false, so INDEX lines are skipped until a usable FILE
      // appears.
      haveFile_ = !file_.empty();
    } else if (keyword == "TRACK") {
      Track(line);
    } else if (keyword == "INDEX") {
      Index(line);
    } else if (keyword == "REM") {
      Remark(line);
    } else if (keyword == "TITLE") {
      SetText(&TCueTrack::Title, &TCueSheet::Title, line);
    } else if (keyword == "PERFORMER") {
      SetText(&TCueTrack::Performer, &TCueSheet::Performer, line);
    } else if (keyword == "SONGWRITER") {
      SetText(&TCueTrack::Songwriter, &TCueSheet::Songwriter, line);
    } else if (keyword == "ISRC") {
      if (inTrack_ && audio_) track_.Isrc = TextValue(line);
    } else if (keyword == "FLAGS") {
      if (inTrack_ && audio_) track_.Flags = std::string(TrimBlanks(line));
    } else if (keyword == "CATALOG") {
      // A CATALOG line after the first TRACK is ignored.
      if (!seenTrack_) sheet_.Catalog = TextValue(line);
    }
    // Anything else (PREGAP, POSTGAP, CDTEXTFILE, unknown words) is passed over.
  }

  void SetText(std::string TCueTrack::*trackField, std::string TCueSheet::*sheetField, std::string_view value) {
    // After the first TRACK, a text line in a data track, or in a track with a bad number, is
    // dropped.
    if (!seenTrack_)
      sheet_.*sheetField = TextValue(value);
    else if (inTrack_ && audio_)
      track_.*trackField = TextValue(value);
  }

  void Track(std::string_view rest) {
    // The previous track is kept or dropped before track_ is reset for the new one.
    Finish();
    int64_t number = 0;
    // A number outside 0 to 99 opens no track, so that block's lines are skipped, yet seenTrack_
    // still shuts out sheet-level fields.
    const bool numbered = ParseNumber(NextWord(rest), 99, number);
    seenTrack_ = true;
    inTrack_ = numbered;
    // Any other type, such as MODE1/2352, makes a data track. It is still kept when it has an
    // INDEX 01, but it takes no texts and no pregap.
    audio_ = UpperAscii(NextWord(rest)) == "AUDIO";
    track_ = TCueTrack{};
    track_.Number = static_cast<int>(number);
    track_.Audio = audio_;
  }

  void Index(std::string_view rest) {
    if (!inTrack_ || !haveFile_) return;
    int64_t number = 0;
    if (!ParseNumber(NextWord(rest), 99, number)) return;
    const int64_t at = ParseCueTime(NextWord(rest));
    if (at < 0) return;
    // Only the first INDEX 00 and the first INDEX 01 count; INDEX 02 and later repeats are
    // ignored. Each records the FILE current at its own line, so a pregap may lie in a different
    // file from the start.
    if (number == 0 && audio_ && track_.Pregap < 0) {
      track_.Pregap = at;
      track_.PregapFile = file_;
    } else if (number == 1 && track_.Start < 0) {
      track_.Start = at;
      track_.File = file_;
    }
  }

  void Remark(std::string_view rest) {
    const std::string name = UpperAscii(NextWord(rest));
    if (name.empty()) return;
    std::string value = TextValue(rest);
    // GENRE, DATE and COMMENT are lifted into fields only at sheet level, and they stay in Remarks
    // as well.
    if (seenTrack_) {
      if (inTrack_ && audio_) track_.Remarks.emplace_back(name, std::move(value));
      return;
    }
    if (name == "GENRE") sheet_.Genre = value;
    else if (name == "DATE") sheet_.Date = value;
    else if (name == "COMMENT") sheet_.Comment = value;
    sheet_.Remarks.emplace_back(name, std::move(value));
  }

  void Finish() {
    // A track with no INDEX 01 still has Start below 0 and is dropped.
    if (inTrack_ && track_.Start >= 0) sheet_.Tracks.push_back(std::move(track_));
    inTrack_ = false;
    track_ = TCueTrack{};
  }

  TCueSheet sheet_;
  TCueTrack track_;
  std::string file_;
  bool haveFile_ = false;
  bool seenTrack_ = false;  // lines after the first TRACK belong to tracks
  bool inTrack_ = false;    // within a TRACK block with a valid number
  bool audio_ = false;
};

// The first matching pair wins. Names are compared as given, and Remark stores them in upper case.
std::string RemarkValue(const TCueRemarks& remarks, std::string_view name) {
  for (const auto& [key, value] : remarks)
    if (key == name) return value;
  return {};
}

}  // namespace

int64_t ParseCueTime(std::string_view text) {
  const size_t first = text.find(':');
  if (first == std::string_view::npos) return -1;
  const size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos) return -1;
  int64_t mm = 0, ss = 0, ff = 0;
  if (!ParseNumber(text.substr(0, first), 999999, mm) || !ParseNumber(text.substr(first + 1, second - first - 1), 59, ss) ||
      !ParseNumber(text.substr(second + 1), kFramesPerSecond - 1, ff))
    return -1;
  // For example, "01:02:03" gives (1 * 60 + 2) * 75 + 3 = 4653 frames. Seconds over 59, frames
  // over 74, or a missing colon give -1.
  return (mm * 60 + ss) * kFramesPerSecond + ff;
}

int64_t CueFramesToSamples(int64_t frames, uint32_t rate) {
  // The multiplication comes before the division, and the result is truncated. For example, 4653
  // frames at 44100 Hz give 4653 * 44100 / 75 = 2735964 samples.
  return frames * static_cast<int64_t>(rate) / kFramesPerSecond;
}

TCueSheet ParseCueSheet(std::string_view bytes) { return TCueParser().Parse(UnknownTextToUtf8(bytes)); }

std::vector<TCuePart> CueParts(const TCueSheet& sheet) {
  // Tracks whose start goes backwards within their file would overlap the
  // one before; they are dropped.
  std::vector<const TCueTrack*> kept;
  std::map<std::string, int64_t> lastStart;
  for (const TCueTrack& t : sheet.Tracks) {
    auto it = lastStart.find(t.File);
    // Each start is compared with the last kept start in the same file. For example, with starts
    // 0, 300 and 200 in one file, the third track is dropped.
    if (it != lastStart.end() && t.Start <= it->second) continue;
    lastStart[t.File] = t.Start;
    kept.push_back(&t);
  }
  auto part = [&](const TCueTrack& t) {
    TCuePart p;
    p.File = t.File;
    p.Start = t.Start;
    p.Number = t.Number;
    p.Title = t.Title;
    p.Performer = t.Performer.empty() ? sheet.Performer : t.Performer;
    p.Album = sheet.Title;
    p.Genre = sheet.Genre;
    p.Date = sheet.Date;
    const std::string comment = RemarkValue(t.Remarks, "COMMENT");
    p.Comment = comment.empty() ? sheet.Comment : comment;
    return p;
  };
  std::vector<TCuePart> parts;
  // The extra slot is for the one possible hidden pregap part.
  parts.reserve(kept.size() + 1);
  bool first = true;
  for (size_t i = 0; i < kept.size(); ++i) {
    const TCueTrack& t = *kept[i];
    if (!t.Audio) continue;
    // Only the first audio track can get a hidden part, and only when its INDEX 00 is in the same
    // file and comes before its INDEX 01. For example, INDEX 00 at 0 and INDEX 01 at 2250 frames
    // give a part numbered 0, untitled, running from 0 to 2250.
    if (std::exchange(first, false) && t.Pregap >= 0 && t.PregapFile == t.File && t.Pregap < t.Start) {
      TCuePart hidden = part(t);
      hidden.Number = 0;
      hidden.Title.clear();
      hidden.Start = t.Pregap;
      hidden.End = t.Start;
      parts.push_back(std::move(hidden));
    }
    TCuePart p = part(t);
    // End is set only when the next kept track, audio or not, shares this file; otherwise End
    // keeps TCuePart's default.
    if (i + 1 < kept.size() && kept[i + 1]->File == t.File) p.End = kept[i + 1]->Start;
    parts.push_back(std::move(p));
  }
  return parts;
}

}  // namespace vrl
