#include "metadata/vrl_replaygain.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string>

namespace vrl {

namespace {

constexpr float kMaxGainDb = 51.0f;
constexpr float kMaxPeak = 100.0f;
constexpr float kR128Offset = 5.0f;  // -18 LUFS reference minus -23 LUFS

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
         });
}

// A decimal number with an optional sign (also the typographic minus) and a
// point or comma, followed by nothing or a unit. Taggers write units, so
// "dB" and "LU" are allowed; anything else after the number is not a gain.
std::optional<float> ParseNumber(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  constexpr std::string_view kMinusSign = "\xE2\x88\x92";
  if (text.starts_with(kMinusSign)) {
    negative = true;
    text.remove_prefix(kMinusSign.size());
  } else if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::array<char, 32> digits{};
  size_t n = 0;
  while (n < text.size() && n < digits.size() && (std::isdigit(static_cast<unsigned char>(text[n])) ||
                                                  text[n] == '.' || text[n] == ',')) {
    digits[n] = text[n] == ',' ? '.' : text[n];
    ++n;
  }
  float value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + n, value);
  if (error != std::errc() || end != digits.data() + n || n == 0) return std::nullopt;
  const std::string_view unit = Trim(text.substr(n));
  if (!unit.empty() && !EqualsNoCase(unit, "dB") && !EqualsNoCase(unit, "LU")) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

std::optional<float> InGainRange(std::optional<float> gain) {
  if (!gain || std::fabs(*gain) > kMaxGainDb) return std::nullopt;
  return gain;
}

}  // namespace

std::optional<float> ParseReplayGainGain(std::string_view text) { return InGainRange(ParseNumber(text)); }

std::optional<float> ParseReplayGainPeak(std::string_view text) {
  const std::optional<float> peak = ParseNumber(text);
  if (!peak || *peak < 0 || *peak > kMaxPeak) return std::nullopt;
  return peak;
}

std::optional<float> ParseR128Gain(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t q78 = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), q78);
  if (error != std::errc() || end != text.data() + text.size() || q78 < INT16_MIN || q78 > INT16_MAX)
    return std::nullopt;
  return InGainRange(static_cast<float>(q78) / 256.0f + kR128Offset);
}

bool TakeReplayGainItem(std::string_view key, std::string_view value, TReplayGain& rg) {
  const struct {
    std::string_view key;
    float TReplayGain::*field;
    std::optional<float> (*parse)(std::string_view);
  } items[] = {
      {"REPLAYGAIN_TRACK_GAIN", &TReplayGain::TrackGain, ParseReplayGainGain},
      {"REPLAYGAIN_TRACK_PEAK", &TReplayGain::TrackPeak, ParseReplayGainPeak},
      {"REPLAYGAIN_ALBUM_GAIN", &TReplayGain::AlbumGain, ParseReplayGainGain},
      {"REPLAYGAIN_ALBUM_PEAK", &TReplayGain::AlbumPeak, ParseReplayGainPeak},
      {"R128_TRACK_GAIN", &TReplayGain::TrackGain, ParseR128Gain},
      {"R128_ALBUM_GAIN", &TReplayGain::AlbumGain, ParseR128Gain},
  };
  for (const auto& item : items) {
    if (!EqualsNoCase(key, item.key)) continue;
    if (const std::optional<float> v = item.parse(value)) rg.*item.field = *v;
    return true;
  }
  return false;
}

void TakeRva2Frame(const uint8_t* data, size_t size, TReplayGain& rg) {
  const uint8_t* nul = std::find(data, data + size, uint8_t{0});
  if (nul == data + size) return;
  const std::string_view id(reinterpret_cast<const char*>(data), static_cast<size_t>(nul - data));
  const bool album = EqualsNoCase(id, "album");
  size_t at = static_cast<size_t>(nul - data) + 1;
  while (size - at >= 4) {
    const uint8_t type = data[at];
    const auto adjustment = static_cast<int16_t>((data[at + 1] << 8) | data[at + 2]);
    const size_t peakBytes = (data[at + 3] + 7u) / 8u;
    at += 4;
    if (peakBytes > size - at) return;
    if (type == 1) {
      const float gain = static_cast<float>(adjustment) / 512.0f;
      (album ? rg.AlbumGain : rg.TrackGain) = gain;
      // The peak: an unsigned big-endian number of that many bits, full scale
      // at 2^(bits - 1). Wider than 64 bits is no sample format.
      const unsigned bits = data[at - 1];
      if (bits == 0 || peakBytes > 8) return;
      uint64_t value = 0;
      for (size_t i = 0; i < peakBytes; ++i) value = value << 8 | data[at + i];
      const double peak = std::ldexp(static_cast<double>(value), 1 - static_cast<int>(bits));
      if (peak > 0 && peak <= 100) (album ? rg.AlbumPeak : rg.TrackPeak) = static_cast<float>(peak);
      return;
    }
    at += peakBytes;
  }
}

float ReplayGainFactor(const TReplayGain& rg, const TReplayGainSettings& settings, bool randomOrder) {
  if (settings.Mode == TReplayGainMode::Off) return 1.0f;
  const bool wantAlbum = settings.Mode == TReplayGainMode::Album ||
                         (settings.Mode == TReplayGainMode::Auto && !randomOrder);
  const bool album = wantAlbum ? rg.HasAlbum() : !rg.HasTrack() && rg.HasAlbum();
  const float gain = album ? rg.AlbumGain : rg.TrackGain;
  if (std::isnan(gain)) return std::pow(10.0f, settings.FallbackDb / 20.0f);
  float factor = std::pow(10.0f, (gain + settings.PreampDb) / 20.0f);
  const float peak = album ? rg.AlbumPeak : rg.TrackPeak;
  if (settings.PreventClipping && peak > 0 && factor * peak > 1.0f) factor = 1.0f / peak;
  return factor;
}

}  // namespace vrl
