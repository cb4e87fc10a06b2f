#pragma once
// Tvrl_multiinfo: the technical half of a track record (bit rate, sample
// rate, duration in seconds and as text, encoder, channel mode), read by the
// reader that the format table gives the file's extension.
//
// Owned by the composer, which calls SetFileName and then ReadInfo for each
// file on one thread; the readers are created once and reused, so one
// ReadInfo must finish before the next SetFileName. Failures never escape: a
// file that no reader recognises gives a record with only its FileName.

#include <cstdint>
#include <string>

#include "metadata/formats/AACfile.h"
#include "metadata/formats/FLACfile.h"
#include "metadata/formats/MP4file.h"
#include "metadata/formats/MPEGaudio.h"
#include "metadata/formats/Monkey.h"
#include "metadata/formats/Musepack.h"
#include "metadata/formats/OggFLAC.h"
#include "metadata/formats/OggOpus.h"
#include "metadata/formats/OggVorbis.h"
#include "metadata/formats/TTA.h"
#include "metadata/formats/WAVfile.h"
#include "metadata/formats/WMAfile.h"
#include "metadata/formats/WavPack.h"
#include "metadata/vrl_byte_source.h"
#include "playlist/class_track.h"

namespace vrl {

// Number formats of the technical fields.
// A fractional kbit/s value: at most 15 significant digits, no trailing zeros,
// the decimal separator of the process's C locale, no thousands separators.
std::string FormatFractionalKbps(double value);
// Seconds rounded to the nearest whole second, an exact half to the even
// neighbour (2.5 gives 2); negative or unknown values give 0.
int32_t RoundDuration(double seconds);
// The MPEG audio rule: rounded to one decimal place first, then as above
// (2.54 gives 2).
int32_t RoundMpegDuration(double seconds);
// "%.2d:%.2d:%.2d" of hours (not limited), minutes and seconds.
std::string FormatDuration(int32_t seconds);

class Tvrl_multiinfo {
 public:
  Tvrl_multiinfo() = default;
  Tvrl_multiinfo(const Tvrl_multiinfo&) = delete;
  Tvrl_multiinfo& operator=(const Tvrl_multiinfo&) = delete;

  // Stores path as the current path when a file exists there and returns
  // true; otherwise keeps the previous path and returns false.
  bool SetFileName(const std::string& path);
  const std::string& FileName() const { return path_; }

  // A new record describing the current path: FileName set, and the
  // technical fields when the selected reader could read the file. Nothing
  // (a null reference) when no path was ever stored.
  TrackRef ReadInfo();
  // The same, reading from source, which holds the current path's bytes (the
  // composer opens each file once for all readers).
  TrackRef ReadInfo(TByteSource& source);

 private:
  void Fill(Ttrack& track, TByteSource& source, const std::string& ext);
  void FillOpus(Ttrack& track, TByteSource& source);
  void FillOggFlac(Ttrack& track, TByteSource& source);

  bool hasPath_ = false;
  std::string path_;
  TAACfile aac_;
  TFLACfile flac_;
  TOggVorbis ogg_;
  TWMAfile wma_;
  TMPEGaudio mpeg_;
  TMonkey monkey_;
  TMPEGplus mpc_;
  TTTA tta_;
  TWAVfile wav_;
  TOggOpus opus_;
  TOggFLAC oggFlac_;
  TMP4file mp4_;
  TWavPack wavpack_;
};

}  // namespace vrl
