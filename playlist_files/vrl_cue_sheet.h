#pragma once
// Cue sheets: the table of contents that comes with an album ripped to one
// file (or a few), read as a pure transform from the sheet's bytes to its
// tracks. Reading the file and finding the images is the cue handler's job.
//
// Times in a sheet are mm:ss:ff with 75 frames a second (CD frames); the
// parts keep them so, and CueFramesToSamples turns them into samples of the
// image once its rate is known.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrl {

using TCueRemarks = std::vector<std::pair<std::string, std::string>>;  // REM name (upper case), value

struct TCueTrack {
  int Number = 0;
  bool Audio = true;          // data tracks are kept only as where audio ends
  std::string File;           // the FILE its INDEX 01 stands in, as written
  std::string Title, Performer, Songwriter, Isrc, Flags;
  TCueRemarks Remarks;        // REM lines inside the track
  int64_t Pregap = -1;        // INDEX 00 in CD frames; -1 without one
  std::string PregapFile;     // the FILE its INDEX 00 stands in
  int64_t Start = -1;         // INDEX 01 in CD frames
};

struct TCueSheet {
  std::string Title, Performer, Songwriter, Catalog, Genre, Date, Comment;
  TCueRemarks Remarks;        // REM lines before the first track
  std::vector<TCueTrack> Tracks;  // tracks with an INDEX 01, in sheet order
};

// What a row plays: a stretch of one file.
struct TCuePart {
  std::string File;  // as written in the sheet
  int64_t Start = 0;  // CD frames
  int64_t End = -1;   // CD frames, not included; -1: to the end of the file
  int Number = 0;     // 0 for audio hidden before track 1
  std::string Title, Performer, Album, Genre, Date, Comment;
};

// The sheet in bytes of any encoding (see UnknownTextToUtf8). Lines end at
// CR, LF or CR LF; keywords are matched in any case; a line that cannot be
// understood is skipped; of a data track only its number, Audio false and
// its INDEX 01 are kept. Never fails; a sheet without usable tracks has an
// empty Tracks.
TCueSheet ParseCueSheet(std::string_view bytes);

// The parts the audio tracks of sheet play, in order. A track ends where the
// next track of the same file (audio or data) starts with its INDEX 01 (so a
// pregap, INDEX 00, belongs to the track before it), or at the end of its
// file. A track whose
// INDEX 01 does not come after the one before it in the same file is left
// out. Audio before track 1's INDEX 01 that the sheet marks with an INDEX 00
// (hidden track one audio) becomes a part of its own, number 0.
std::vector<TCuePart> CueParts(const TCueSheet& sheet);

// mm:ss:ff text to CD frames; -1 when it is not a valid time.
int64_t ParseCueTime(std::string_view text);

// CD frames to samples at rate, exact for every rate divisible by 75
// (all CD and common studio rates) and rounded down otherwise.
int64_t CueFramesToSamples(int64_t frames, uint32_t rate);

}  // namespace vrl
