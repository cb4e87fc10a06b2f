#pragma once
// The shape the stream-information readers share. A reader is created once
// and reused file after file; everything one load finds is one plain Results
// struct, replaced whole at the start of every load, so nothing of an earlier
// file can survive into the next. Readers run on the caller's thread.

#include <string>

#include "metadata/vrl_byte_source.h"

namespace vrl {

// The channel mode text of a stream that only states its channel count.
inline const char* ChannelModeOfCount(int channels) {
  switch (channels) {
    case 0: return "Unknown";
    case 1: return "Mono";
    case 2: return "Stereo";
    default: return "Multichannel";
  }
}

template <class Results>
class TStreamReader {
 public:
  // Resets the results, then parses source. What the result means is each
  // reader's own rule (see its Parse).
  bool Load(TByteSource& source) {
    info_ = Results{};
    return Parse(source);
  }
  // Opens path and calls Load; false, with reset results, when the file
  // cannot be opened.
  bool LoadFile(const std::string& path) {
    TFileSource source;
    if (!source.Open(path)) {
      info_ = Results{};
      return false;
    }
    return Load(source);
  }
  // What the last load found (reset values before any).
  const Results& Info() const { return info_; }

 protected:
  TStreamReader() = default;
  ~TStreamReader() = default;
  TStreamReader(const TStreamReader&) = default;
  TStreamReader& operator=(const TStreamReader&) = default;

  // Reads source into info_, which is reset on entry.
  virtual bool Parse(TByteSource& source) = 0;

  Results info_{};
};

}  // namespace vrl
