/*
 * Checks the loudness helpers: TakeReplayGainItem, which parses one tag key and text value into a
 * TReplayGain field; TakeRva2Frame, which reads the body of an ID3v2 RVA2 frame; and
 * ReplayGainFactor, which turns gains and settings into a linear volume factor. Fields left unset
 * or given rejected values stay NaN, and Empty and HasAlbum report what was set.
 */
#include "metadata/vrl_replaygain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace vrl {
namespace {

TEST(ReplayGain, TagItemsAsTaggersWriteThem) {
  const struct {
    const char* key;
    const char* value;
    // A pointer to the member the item should set, so one loop checks gains and peaks alike.
    float TReplayGain::*field;
    std::optional<float> expected;  // nullopt: the field stays empty
  } cases[] = {
      {"REPLAYGAIN_TRACK_GAIN", "-6.50 dB", &TReplayGain::TrackGain, -6.5f},
      {"replaygain_track_gain", "-6.5", &TReplayGain::TrackGain, -6.5f},
      {"REPLAYGAIN_TRACK_GAIN", "+0.00 dB", &TReplayGain::TrackGain, 0.0f},
      {"REPLAYGAIN_TRACK_GAIN", "\xE2\x88\x92" "6.5 dB", &TReplayGain::TrackGain, -6.5f},
      {"REPLAYGAIN_TRACK_GAIN", " 1,25 dB ", &TReplayGain::TrackGain, 1.25f},
      {"REPLAYGAIN_TRACK_GAIN", "3.2 LU", &TReplayGain::TrackGain, 3.2f},
      {"REPLAYGAIN_TRACK_GAIN", "4db", &TReplayGain::TrackGain, 4.0f},
      {"REPLAYGAIN_ALBUM_GAIN", "-51.0 dB", &TReplayGain::AlbumGain, -51.0f},
      {"REPLAYGAIN_ALBUM_GAIN", "-51.5 dB", &TReplayGain::AlbumGain, std::nullopt},
      {"REPLAYGAIN_ALBUM_GAIN", "nan", &TReplayGain::AlbumGain, std::nullopt},
      {"REPLAYGAIN_ALBUM_GAIN", "inf dB", &TReplayGain::AlbumGain, std::nullopt},
      {"REPLAYGAIN_ALBUM_GAIN", "", &TReplayGain::AlbumGain, std::nullopt},
      {"REPLAYGAIN_ALBUM_GAIN", "dB", &TReplayGain::AlbumGain, std::nullopt},
      {"REPLAYGAIN_ALBUM_GAIN", "-6.5 volts", &TReplayGain::AlbumGain, std::nullopt},
      {"REPLAYGAIN_ALBUM_GAIN", "1e3", &TReplayGain::AlbumGain, std::nullopt},
      {"REPLAYGAIN_TRACK_PEAK", "0.988831", &TReplayGain::TrackPeak, 0.988831f},
      {"REPLAYGAIN_ALBUM_PEAK", "1,000000", &TReplayGain::AlbumPeak, 1.0f},
      {"REPLAYGAIN_ALBUM_PEAK", "-0.5", &TReplayGain::AlbumPeak, std::nullopt},
      {"R128_TRACK_GAIN", "-1280", &TReplayGain::TrackGain, 0.0f},
      {"R128_TRACK_GAIN", "0", &TReplayGain::TrackGain, 5.0f},
      {"r128_album_gain", "+384", &TReplayGain::AlbumGain, 6.5f},
      {"R128_ALBUM_GAIN", "-1280.5", &TReplayGain::AlbumGain, std::nullopt},
      {"R128_ALBUM_GAIN", "40000", &TReplayGain::AlbumGain, std::nullopt},
  };
  // Keys match without regard to case; values may carry a typographic minus, a comma decimal,
  // surrounding spaces and a dB, db or LU unit, while nan, inf, exponents, other units, gains
  // below -51 dB and negative peaks leave the field NaN. R128 values are whole numbers in 1/256 dB
  // plus 5: -1280 gives -5 + 5 = 0, and +384 gives 1.5 + 5 = 6.5.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    TReplayGain rg;
    // A recognized key returns true even when its value is rejected.
    EXPECT_TRUE(TakeReplayGainItem(c.key, c.value, rg));
    if (c.expected)
      EXPECT_FLOAT_EQ(rg.*c.field, *c.expected);
    else
      EXPECT_TRUE(std::isnan(rg.*c.field));
  }
  TReplayGain rg;
  // An unknown key returns false and changes no field.
  EXPECT_FALSE(TakeReplayGainItem("TITLE", "-6 dB", rg));
  EXPECT_TRUE(rg.Empty());
}

TEST(ReplayGain, Rva2MasterVolumeOnly) {
  TReplayGain rg;
  // "track", then a front-right entry (type 2) with a 16-bit peak, then the
  // master volume at -6 dB (-3072 / 512) without a peak.
  const std::vector<uint8_t> track = {'t', 'r', 'a', 'c', 'k', 0, 2, 0x02, 0x00, 16, 0x7F, 0xFF, 1, 0xF4, 0x00, 0};
  // Only the master-volume entry is used; the front-right entry and its peak are skipped.
  TakeRva2Frame(track.data(), track.size(), rg);
  EXPECT_FLOAT_EQ(rg.TrackGain, -6.0f);
  EXPECT_FALSE(rg.HasAlbum());

  const std::vector<uint8_t> album = {'A', 'l', 'b', 'u', 'm', 0, 1, 0x01, 0x00, 0};
  TakeRva2Frame(album.data(), album.size(), rg);
  EXPECT_FLOAT_EQ(rg.AlbumGain, 0.5f);
  EXPECT_FALSE(rg.AlbumPeak > 0) << "a peak of no bits is none";

  // The master volume's own 16-bit peak, full scale at 0x8000.
  TReplayGain peaked;
  const std::vector<uint8_t> withPeak = {'t', 0, 1, 0xFC, 0x00, 16, 0x40, 0x00};
  TakeRva2Frame(withPeak.data(), withPeak.size(), peaked);
  EXPECT_FLOAT_EQ(peaked.TrackGain, -2.0f);
  EXPECT_FLOAT_EQ(peaked.TrackPeak, 0.5f);

  // Cut inside a peak, and without an identification's end: nothing is read.
  TReplayGain none;
  const std::vector<uint8_t> cut = {'x', 0, 2, 0, 0, 64, 1, 2};
  TakeRva2Frame(cut.data(), cut.size(), none);
  const std::vector<uint8_t> open = {'t', 'r', 'a', 'c', 'k'};
  TakeRva2Frame(open.data(), open.size(), none);
  // A frame cut inside a peak, or one lacking the NUL after its identification, leaves every field
  // unset.
  EXPECT_TRUE(none.Empty());
}

TEST(ReplayGain, FactorByModeFallbackAndClipping) {
  TReplayGain both;
  both.TrackGain = -6.0f;
  both.AlbumGain = -3.0f;
  TReplayGain trackOnly;
  trackOnly.TrackGain = -6.0f;
  TReplayGain loudPeak;
  loudPeak.TrackGain = 6.0f;
  loudPeak.TrackPeak = 0.9f;
  using M = TReplayGainMode;
  // The settings are mode, preamp, fallback and clipping prevention. Off ignores them all and
  // gives 0 dB; Auto takes the album gain in order and the track gain in Random; Album falls back
  // to the track gain. The preamp adds to a tagged gain, -6 + 2.5 = -3.5, while an untagged file
  // gets the fallback, -9. With prevention, 6 dB on a 0.9 peak would reach about 2.0 × 0.9 = 1.8,
  // so the factor is held at 1 / 0.9, about 0.92 dB.
  const struct {
    const char* name;
    TReplayGain rg;
    TReplayGainSettings settings;
    bool random;
    float expectedDb;
  } cases[] = {
      {"off", both, {M::Off, 3, -7, true}, false, 0},
      {"track", both, {M::Track, 0, 0, true}, false, -6},
      {"album", both, {M::Album, 0, 0, true}, false, -3},
      {"auto in order", both, {M::Auto, 0, 0, true}, false, -3},
      {"auto in Random", both, {M::Auto, 0, 0, true}, true, -6},
      {"album falls back to track", trackOnly, {M::Album, 0, 0, true}, false, -6},
      {"preamp on tagged", both, {M::Track, 2.5f, -9, true}, false, -3.5f},
      {"fallback for untagged", TReplayGain{}, {M::Track, 2.5f, -9, true}, false, -9},
      {"clipping prevented", loudPeak, {M::Track, 0, 0, true}, false, -20 * std::log10(0.9f)},
      {"clipping allowed", loudPeak, {M::Track, 0, 0, false}, false, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The linear factor is turned back into dB so it can be compared with the expected gains.
    EXPECT_NEAR(20 * std::log10(ReplayGainFactor(c.rg, c.settings, c.random)), c.expectedDb, 1e-4);
  }
}

}  // namespace
}  // namespace vrl
