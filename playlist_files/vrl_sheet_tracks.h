#pragma once
// Where album images with cue sheets meet the rest of the program: turning
// an added path into its rows, re-reading a part, reading and writing
// playlist files that name sheets. Free of Qt; any thread, one composer per
// thread.

#include <cstdint>
#include <string>
#include <vector>

#include "playlist/class_track.h"

namespace vrl {

class Tvrl_multicomposer;

// True when path ends in ".cue" in any case.
bool IsCueSheetPath(const std::string& path);

// The sample rate a file's technical information states; 0 when unknown.
uint32_t ImageSampleRate(const std::string& image);

// The rows an added path gives: a cue sheet its parts, each with the
// image's technical information, the sheet's texts and its own length; an
// image with a sheet inside (FLAC, WavPack, Monkey's Audio, TTA) the parts
// of that sheet, whose SheetPath is the image itself; any other path one record composed from the file, or a record holding only the
// path when it cannot be read (a sheet without usable tracks included).
TTrackArray ExpandPath(const std::string& path, Tvrl_multicomposer& composer);

// A part read again: the image's technical information, with the part's own
// texts, range and sheet kept and its length from its range. The part as it
// was when the image cannot be read.
TrackRef ComposePart(const TrackRef& part, Tvrl_multicomposer& composer);

// The paths of one addition without the images that a cue sheet among them
// plays, so that a folder holding an image and its sheet gives the sheet's
// rows and not the image as well. Order is kept.
std::vector<std::string> WithoutSheetImages(const std::vector<std::string>& paths);

// The entries a playlist file names for tracks in row order: each run of
// consecutive parts of one sheet becomes one bare track naming the sheet;
// other tracks stay as they are.
TTrackArray SheetEntries(const TTrackArray& tracks);

// The reverse, after a playlist file was read: each entry that names a cue
// sheet, or an image with a sheet inside, becomes the sheet's parts (bare: texts and ranges, no technical
// information). An entry whose sheet cannot be read stays as it is.
TTrackArray ExpandSheetEntries(const TTrackArray& entries);

}  // namespace vrl
