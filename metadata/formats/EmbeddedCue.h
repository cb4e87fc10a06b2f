#pragma once
// A cue sheet stored inside an album image: the "CUESHEET" Vorbis comment or
// the CUESHEET metadata block of a FLAC file, or the "CUESHEET" item of an
// APEv2 tag (WavPack, Monkey's Audio and others that end in one).
//
// One reader is used for file after file on one thread; Load resets it.

#include <cstdint>
#include <string>

#include "metadata/vrl_byte_source.h"

namespace vrl {

class TEmbeddedCue {
 public:
  // Sheets are small; a larger text is damage, not a sheet.
  static constexpr uint32_t kMaxSheetBytes = 1 << 20;

  // Resets, then looks for a sheet. True when one was found. A FLAC file's
  // comment wins over its block, which has no texts; the block is given as
  // the text of an equivalent sheet (a FILE line, then each track with its
  // indexes; the lead-out is left out).
  bool Load(TByteSource& source);
  bool LoadFile(const std::string& path);

  // The sheet's bytes, in the encoding they were stored in.
  const std::string& Sheet() const { return sheet_; }

 private:
  bool LoadFlac(TByteSource& source);
  bool LoadApe(TByteSource& source);
  std::string CommentSheet(TByteSource& source, uint64_t start, uint64_t end);
  std::string BlockSheet(TByteSource& source, uint64_t start, uint64_t end, uint32_t rate);

  std::string sheet_;
};

}  // namespace vrl
