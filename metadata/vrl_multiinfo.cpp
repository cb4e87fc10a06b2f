/*
 * Turns the bytes of one audio file into the technical fields of a fresh track record. ReadInfo
 * makes the record with FileName set, then Fill upper-cases the path's extension, looks it up in
 * the format table and hands the source to the one reader it names. Each reading branch passes
 * that reader's values through SetTechnical, so every format gets the same text forms, which the
 * free functions fix. A reader that rejects the file leaves the record with only its FileName.
 */
#include "metadata/vrl_multiinfo.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>

#include "platform/audio/vrl_format_table.h"
#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"

namespace vrl {

std::string FormatFractionalKbps(double value) {
  char text[64];
  // Values of 1e15 or more come out in exponent form, such as "1e+15".
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

int32_t RoundDuration(double seconds) {
  // The negated test also sends NaN to 0, since every comparison with NaN is false.
  if (!(seconds > 0)) return 0;
  // Clamping first keeps the cast in range; converting a larger double directly to int32_t is
  // undefined.
  if (seconds >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(std::nearbyint(seconds));
}

int32_t RoundMpegDuration(double seconds) {
  if (!(seconds > 0)) return 0;
  if (seconds >= 2147483647.0) return INT32_MAX;
  // Through the text of one fractional digit, as it is displayed.
  char text[32];
  // 3.46 becomes "3.5", and 3.5 then rounds to the even 4, where RoundDuration(3.46) gives 3.
  auto written = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 1);
  double tenths = 0;
  std::from_chars(text, written.ptr, tenths);
  return RoundDuration(tenths);
}

std::string FormatDuration(int32_t seconds) {
  char text[32];
  // 3725 gives "01:02:05"; 360000 gives "100:00:00", wider than two digits.
  std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
  return text;
}

namespace {

// Duration and its text come from the same rounded seconds, so the two always agree.
void SetTechnical(Ttrack& track, std::string bitrate, uint32_t sampleRate, int32_t duration,
                  std::string encoder, std::string channelMode) {
  track.SetBitrate(std::move(bitrate));
  track.SetSampleRate(std::to_string(sampleRate));
  track.SetDuration(duration);
  track.SetDurationText(FormatDuration(duration));
  track.SetEncoder(std::move(encoder));
  track.SetChannelMode(std::move(channelMode));
}

}  // namespace

bool Tvrl_multiinfo::SetFileName(const std::string& path) {
  // A failed check leaves path_ and hasPath_ as they were, so a later ReadInfo still describes the
  // previous file.
  if (!FileExists(path)) return false;
  path_ = path;
  hasPath_ = true;
  return true;
}

TrackRef Tvrl_multiinfo::ReadInfo() {
  if (!hasPath_) return nullptr;
  TFileSource source;
  // A file that exists but cannot be opened still gives a record, with FileName and no technical
  // fields.
  if (!source.Open(path_)) {
    TrackRef track = NewTrack();
    track->SetFileName(path_);
    return track;
  }
  return ReadInfo(source);
}

TrackRef Tvrl_multiinfo::ReadInfo(TByteSource& source) {
  if (!hasPath_) return nullptr;
  TrackRef track = NewTrack();
  track->SetFileName(path_);
  try {
    Fill(*track, source, UpperAscii(ExtractFileExt(path_)));
  } catch (const std::exception&) {
    // The record keeps what was set before the failure.
  }
  return track;
}

void Tvrl_multiinfo::Fill(Ttrack& track, TByteSource& source, const std::string& ext) {
  using std::to_string;
  // The first character of the extension text is dropped before the lookup, so text of one
  // character or none selects no reader.
  const TAudioFormat* format = ext.size() > 1 ? FindAudioFormat(std::string_view(ext).substr(1)) : nullptr;
  switch (format ? format->info : TInfoReader::None) {
    case TInfoReader::None: break;
    case TInfoReader::Aac: {
      // Returning before SetTechnical leaves the record with only FileName.
      if (!aac_.Load(source)) return;
      // To the nearest whole kbit/s, an exact half upwards (128,500 bit/s gives
      // 129), unlike the readers' own roundings, which go to the even neighbour.
      uint64_t kbps = (uint64_t{aac_.BitRate()} + 500) / 1000;
      SetTechnical(track, to_string(kbps), aac_.SampleRate(), RoundDuration(aac_.Duration()), "",
                   to_string(aac_.Channels()));
      break;
    }
    case TInfoReader::Monkey:
      if (!monkey_.Load(source)) return;
      SetTechnical(track, FormatFractionalKbps(monkey_.BitRate()), monkey_.SampleRate(),
                   RoundDuration(monkey_.Duration()), "", to_string(monkey_.Channels()));
      break;
    case TInfoReader::Flac:
      if (!flac_.Load(source)) return;
      SetTechnical(track, to_string(flac_.BitRate()), flac_.SampleRate(), RoundDuration(flac_.Duration()),
                   flac_.EncodedBy(), flac_.ChannelMode());
      break;
    case TInfoReader::Opus: FillOpus(track, source); break;
    case TInfoReader::Mp4:
      // MP4, WavPack, Opus and Ogg FLAC also need Valid() after a successful Load; otherwise
      // nothing is set.
      if (!mp4_.Load(source) || !mp4_.Valid()) return;
      SetTechnical(track, to_string(mp4_.BitRate()), mp4_.SampleRate(), RoundDuration(mp4_.Duration()),
                   mp4_.Codec(), to_string(mp4_.Channels()));
      break;
    case TInfoReader::WavPack:
      if (!wavpack_.Load(source) || !wavpack_.Valid()) return;
      SetTechnical(track, to_string(wavpack_.BitRate()), wavpack_.SampleRate(), RoundDuration(wavpack_.Duration()),
                   wavpack_.Encoder(), to_string(wavpack_.Channels()));
      break;
    case TInfoReader::OggVorbis:
      // An Ogg file may hold Opus or FLAC as well; the Vorbis reader keeps the rest.
      switch (FindOggCodec(source)) {
        case TOggCodec::Opus: FillOpus(track, source); return;
        case TOggCodec::Flac: FillOggFlac(track, source); return;
        default: break;
      }
      if (!ogg_.Load(source)) return;
      SetTechnical(track, to_string(ogg_.BitRate()), ogg_.SampleRate(), RoundDuration(ogg_.Duration()),
                   ogg_.Encoder(), ogg_.ChannelMode());
      break;
    case TInfoReader::Mpeg:
      if (!mpeg_.Load(source)) return;
      SetTechnical(track, to_string(mpeg_.BitRate()), mpeg_.SampleRate(),
                   RoundMpegDuration(mpeg_.Duration()), mpeg_.Encoder(), mpeg_.ChannelMode());
      break;
    case TInfoReader::Musepack:
      if (!mpc_.Load(source)) return;
      SetTechnical(track, to_string(mpc_.BitRate()), mpc_.SampleRate(), RoundDuration(mpc_.Duration()),
                   mpc_.EncoderVersion(), mpc_.ChannelMode());
      // The stream header's gain is set besides the technical fields; Compose copies it only where
      // the tags gave none.
      track.SetGain(mpc_.Gain());
      break;
    case TInfoReader::Tta:
      if (!tta_.Load(source)) return;
      SetTechnical(track, FormatFractionalKbps(tta_.BitRate()), tta_.SampleRate(),
                   RoundDuration(tta_.Duration()), "", to_string(tta_.Channels()));
      break;
    case TInfoReader::Wma:
      if (!wma_.Load(source)) return;
      SetTechnical(track, to_string(wma_.BitRate()), wma_.SampleRate(), RoundDuration(wma_.Duration()), "",
                   wma_.ChannelMode());
      break;
    case TInfoReader::Wav:
      if (!wav_.Load(source)) return;
      SetTechnical(track, "", wav_.SampleRate(), RoundDuration(wav_.Duration()), "", wav_.ChannelMode());
      break;
  }
}

void Tvrl_multiinfo::FillOpus(Ttrack& track, TByteSource& source) {
  // Serves both the Opus extension and Opus found inside an Ogg file, so both give the same
  // fields.
  if (!opus_.Load(source) || !opus_.Valid()) return;
  SetTechnical(track, std::to_string(opus_.BitRate()), opus_.SampleRate(), RoundDuration(opus_.Duration()),
               opus_.Encoder(), opus_.ChannelMode());
}

void Tvrl_multiinfo::FillOggFlac(Ttrack& track, TByteSource& source) {
  if (!oggFlac_.Load(source) || !oggFlac_.Valid()) return;
  SetTechnical(track, std::to_string(oggFlac_.BitRate()), oggFlac_.SampleRate(), RoundDuration(oggFlac_.Duration()),
               oggFlac_.Encoder(), oggFlac_.ChannelMode());
}

}  // namespace vrl
