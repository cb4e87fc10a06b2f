#include "metadata/vrl_multicomposer.h"

#include "platform/files/vrl_files.h"

namespace vrl {

bool Tvrl_multicomposer::LoadFile(const std::string& path) {
  path_ = path;
  source_.Close();
  bytesRead_ = 0;
  bool tagsRead;
  // Only a regular file is opened: opening a pipe would wait for a writer.
  if (FileExists(path) && source_.Open(path)) {
    tagsRead = tags_.LoadFile(path, source_);
  } else {
    TMemorySource unreadable;  // missing, no file, or its bytes cannot be had
    tagsRead = tags_.LoadFile(path, unreadable);
  }
  bool infoSet = info_.SetFileName(path);
  bytesRead_ = source_.BytesRead();
  if (!(tagsRead && infoSet)) source_.Close();  // no Compose follows
  return tagsRead && infoSet;
}

TrackRef Tvrl_multicomposer::Compose() {
  TrackRef track = tags_.Track();
  // The source is open from LoadFile; a second Compose reads the file anew.
  TrackRef info = source_.IsOpen() ? info_.ReadInfo(source_) : info_.ReadInfo();
  if (info) {
    track->SetBitrate(info->Bitrate());
    track->SetSampleRate(info->SampleRate());
    track->SetDurationText(info->DurationText());
    track->SetDuration(info->Duration());
    track->SetEncoder(info->Encoder());
    track->SetChannelMode(info->ChannelMode());
    // A stream header's loudness values (Musepack) count where no tag has any.
    if (track->Gain().Empty()) track->SetGain(info->Gain());
  }
  track->SetFileName(path_);
  if (source_.IsOpen()) bytesRead_ = source_.BytesRead();
  source_.Close();
  return track;
}

}  // namespace vrl
