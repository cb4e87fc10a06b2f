#pragma once
// Loudness values of a track as taggers write them, and the gain the player
// applies from them.
//
// Gains are in dB relative to the ReplayGain reference (-18 LUFS); peaks are
// linear sample values (1.0 = full scale). A value that is absent or was
// written as nonsense is NaN, so "has a value" is one isnan test and a record
// of four floats stays small.
//
// The parsers accept what real tags hold: "-6.5 dB", "-6.50", "+0.00 dB",
// "−6.5 dB" (a typographic minus), "1,5 dB" (a comma decimal), surrounding
// blanks. A gain beyond ±51 dB, NaN, infinities and texts with no number give
// nothing.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vrl {

struct TReplayGain {
  float TrackGain = NAN;
  float TrackPeak = NAN;
  float AlbumGain = NAN;
  float AlbumPeak = NAN;

  bool HasTrack() const { return !std::isnan(TrackGain); }
  bool HasAlbum() const { return !std::isnan(AlbumGain); }
  bool Empty() const { return !HasTrack() && !HasAlbum(); }
  // Two NaN values count as equal here, unlike for floats.
  bool operator==(const TReplayGain& o) const {
    return Same(TrackGain, o.TrackGain) && Same(TrackPeak, o.TrackPeak) && Same(AlbumGain, o.AlbumGain) &&
           Same(AlbumPeak, o.AlbumPeak);
  }

 private:
  static bool Same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }
};

// A REPLAYGAIN_*_GAIN text in dB.
std::optional<float> ParseReplayGainGain(std::string_view text);
// A REPLAYGAIN_*_PEAK text; negative peaks and peaks above 100 (no real
// signal is 40 dB over full scale) give nothing.
std::optional<float> ParseReplayGainPeak(std::string_view text);
// An R128_TRACK_GAIN or R128_ALBUM_GAIN text: a signed Q7.8 integer in dB
// relative to -23 LUFS, returned relative to ReplayGain's -18 LUFS (+5 dB).
std::optional<float> ParseR128Gain(std::string_view text);

// Stores one tag item into rg when its key (any case) is one of
// REPLAYGAIN_TRACK_GAIN, REPLAYGAIN_TRACK_PEAK, REPLAYGAIN_ALBUM_GAIN,
// REPLAYGAIN_ALBUM_PEAK, R128_TRACK_GAIN or R128_ALBUM_GAIN and its value
// parses. Returns whether the key was one of these.
bool TakeReplayGainItem(std::string_view key, std::string_view value, TReplayGain& rg);

// The payload of an ID3v2 RVA2 frame: identification text, then per channel
// a type byte, a signed 16-bit big-endian adjustment in 1/512 dB, a peak bit
// count and the peak (full scale at 2^(bits - 1)). The master volume (type 1)
// goes to the album values when the identification is "album" (any case),
// else to the track values.
// Nothing is stored without a master volume entry.
void TakeRva2Frame(const uint8_t* data, size_t size, TReplayGain& rg);

enum class TReplayGainMode : int32_t { Off = 0, Track = 1, Album = 2, Auto = 3 };

struct TReplayGainSettings {
  TReplayGainMode Mode = TReplayGainMode::Off;
  float PreampDb = 0;     // added to tagged gains, -15 to +15
  float FallbackDb = 0;   // the gain of a file with no usable value
  bool PreventClipping = true;
};

// The linear factor a stream is played with. Auto means album gain unless
// the tab plays in Random order. Album mode falls back to the track values
// and Track mode to the album values before the fallback gain. With clipping
// prevention the factor never lifts the tagged peak above full scale.
float ReplayGainFactor(const TReplayGain& rg, const TReplayGainSettings& settings, bool randomOrder);

}  // namespace vrl
