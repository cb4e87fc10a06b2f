#pragma once
// Cue sheets as playlists: every audio track of the sheet becomes a part of
// its image file (FileName the image, SheetPath the sheet, a sample range
// and the sheet's texts). The image a FILE line names is looked up beside
// the sheet; when it is missing there, a file of the same name with another
// audio extension is taken, as rips often name "CDImage.wav" beside a FLAC.
//
// Reading only: a sheet is never written (saving a tab as a playlist names
// the sheet instead, see SheetEntries).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "playlist_files/vrl_playlist_handler.h"

namespace vrl {

// The sample rate of an image file; 0 when it cannot be told.
using TImageRate = std::function<uint32_t(const std::string& image)>;

class Tvrl_playlist_cue : public Tvrl_playlist_handler {
 public:
  // rate tells each image's sample rate, in which the ranges are counted;
  // without one (or when it answers 0) 44100 is taken.
  explicit Tvrl_playlist_cue(TImageRate rate = {}) : rate_(std::move(rate)) {}

  // Throws "Cannot open file ..." when the sheet cannot be read, and
  // "Cue sheet \"<path>\" holds no audio track." when nothing in it can be
  // played.
  void ReadPlaylist(const std::string& path) override;
  // Always throws: sheets are made by rip tools, not by this program.
  void WritePlaylist(const std::string& path) override;
  std::string DefaultExtension() const override { return ".CUE"; }

  // The parts of a sheet's bytes. Images are looked up beside sheetPath;
  // with an image given (a sheet embedded in that file), every FILE line
  // stands for it. Empty when the sheet has no usable track.
  static TTrackArray Parse(std::string_view bytes, const std::string& sheetPath, const TImageRate& rate,
                           const std::string& image = {});
  // The file a FILE line names, for a sheet in folder (with its trailing
  // separator): as written when absolute and present, else beside the
  // sheet, else beside the sheet with another audio extension; when none
  // exists, the name beside the sheet.
  static std::string FindImage(const std::string& name, const std::string& folder);

 private:
  TImageRate rate_;
};

}  // namespace vrl
