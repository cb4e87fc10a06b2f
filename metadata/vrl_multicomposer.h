#pragma once
// Tvrl_multicomposer: turns one audio file into the track record a playlist
// row holds, the tags from its Tvrl_multitag joined with the technical fields
// from its Tvrl_multiinfo.
//
// Each file is opened once; every reader (tags at the head and the tail, the
// stream header behind them) is served from the same source and its cached
// blocks. One composer reads one file at a time, on one thread.

#include <cstdint>
#include <string>

#include "metadata/vrl_byte_source.h"
#include "metadata/vrl_multiinfo.h"
#include "metadata/vrl_multitag.h"
#include "playlist/class_track.h"

namespace vrl {

class Tvrl_multicomposer {
 public:
  // All TagKinds settings start at 0.
  Tvrl_multicomposer() = default;
  Tvrl_multicomposer(const Tvrl_multicomposer&) = delete;
  Tvrl_multicomposer& operator=(const Tvrl_multicomposer&) = delete;

  // Stores path, then hands the file to the tag reader and to the
  // information reader, always both; true only when both succeed (false when
  // no regular file exists at path; folders, pipes and devices are not
  // opened).
  bool LoadFile(const std::string& path);
  // After a LoadFile that returned true: the tag reader's record with the
  // technical fields (Bitrate, SampleRate, DurationText, Duration, Encoder,
  // ChannelMode) of the information reader and FileName set to the path.
  // The caller owns the record; it also stays the tag reader's current one.
  TrackRef Compose();

  // For the seven TagKinds setters and GetPicture.
  Tvrl_multitag& TagReader() { return tags_; }

  // Bytes the last file cost from the file system (LoadFile and Compose).
  uint64_t BytesRead() const { return bytesRead_; }

 private:
  Tvrl_multitag tags_;
  Tvrl_multiinfo info_;
  std::string path_;
  TFileSource source_;  // the file between LoadFile and Compose
  uint64_t bytesRead_ = 0;
};

}  // namespace vrl
