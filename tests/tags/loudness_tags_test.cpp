// Loudness values as the composer reads them from files tagged by real
// taggers: every spelling and place, and the values that are nonsense.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "metadata/vrl_multicomposer.h"

namespace vrl {
namespace {

// Not-a-number marks a value the composer must leave empty; NaN never compares equal, so
// ExpectValue checks it with isnan instead.
constexpr float kNone = NAN;

struct GainCase {
  const char* file;
  float trackGain, trackPeak, albumGain, albumPeak;
};

// Each row names a fixture under loudness/gain and the four values expected after composing it.
// Lowercase keys, typographic minus and comma decimals give the same numbers as plain spellings,
// while the nonsense, untagged and beyond-51-dB rows give no value at all.
const GainCase kCases[] = {
    {"id3v24_txxx.mp3", -6.0f, 0.5f, -3.0f, 0.7f},
    {"id3v23_txxx_lowercase_utf16.mp3", 1.5f, kNone, kNone, kNone},
    {"id3v23_txxx_typographic_minus.mp3", -6.5f, kNone, kNone, kNone},
    {"id3v24_txxx_nonsense.mp3", kNone, kNone, kNone, kNone},
    {"id3v24_rva2_track.mp3", -4.0f, 0.5f, kNone, kNone},
    {"id3v24_rva2_album.mp3", kNone, kNone, -2.0f, 0.75f},
    {"id3v24_txxx_over_rva2.mp3", -6.0f, kNone, kNone, kNone},
    {"id3v24_untagged_gain.mp3", kNone, kNone, kNone, kNone},
    {"apev2_on_mp3.mp3", -7.25f, 0.6f, kNone, kNone},
    {"apev2_comma_decimal.mp3", kNone, kNone, -2.5f, kNone},
    {"apev2_on_wavpack.wv", -5.0f, kNone, -4.0f, kNone},
    {"vorbis_comment.ogg", -6.5f, 0.55f, kNone, kNone},
    {"vorbis_lowercase_zero.ogg", kNone, kNone, 0.0f, kNone},
    {"flac_track_album.flac", -6.0f, 0.5f, -3.0f, 0.5f},
    {"flac_blanks_no_unit.flac", -6.5f, kNone, kNone, kNone},
    {"flac_beyond_51_db.flac", kNone, kNone, kNone, kNone},
    {"flac_peak09_plus6.flac", 6.0f, 0.9f, kNone, kNone},
    {"mp4_freeform.m4a", -6.0f, kNone, -3.5f, kNone},
    // R128 values count from -23 LUFS: 5 dB more from ReplayGain's -18.
    {"opus_r128.opus", 0.0f, kNone, 6.0f, kNone},
    {"opus_plain.opus", kNone, kNone, kNone, kNone},
    {"opus_header_gain3_r128.opus", 0.0f, kNone, kNone, kNone},
    // Header values as mpcgain measured them: 64.82 - 18844 / 256 dB, peak 10^(21579 / 5120) / 32768.
    {"musepack_sv8_header_gain.mpc", -8.789f, 0.5002f, -8.789f, 0.5002f},
};

// One field is compared at a time, with 0.002 allowed either side, so rounded values such as
// -8.789 from the Musepack header still match.
void ExpectValue(float got, float want, const char* what) {
  if (std::isnan(want))
    EXPECT_TRUE(std::isnan(got)) << what << " is " << got << ", expected none";
  else
    EXPECT_NEAR(got, want, 0.002f) << what;
}

TEST(LoudnessTags, EachSpellingAndPlaceGivesItsValues) {
  Tvrl_multicomposer composer;
  Tvrl_multitag& tags = composer.TagReader();
  // All tag kinds are enabled for the MPEG, WavPack and Musepack groups that the .mp3, .wv and
  // .mpc rows fall in, so APEv2 on an MP3 is read as well.
  tags.SetTagKindsMpeg(kTagKindsAll);
  tags.SetTagKindsWv(kTagKindsAll);
  tags.SetTagKindsMpc(kTagKindsAll);
  for (const GainCase& c : kCases) {
    SCOPED_TRACE(c.file);
    // ASSERT ends the whole test at the first file that fails to load instead of checking values
    // for it.
    ASSERT_TRUE(composer.LoadFile(std::string(VRL_TEST_DATA_DIR) + "/loudness/gain/" + c.file));
    const TReplayGain gain = composer.Compose()->Gain();
    ExpectValue(gain.TrackGain, c.trackGain, "track gain");
    ExpectValue(gain.TrackPeak, c.trackPeak, "track peak");
    ExpectValue(gain.AlbumGain, c.albumGain, "album gain");
    ExpectValue(gain.AlbumPeak, c.albumPeak, "album peak");
  }
}

}  // namespace
}  // namespace vrl
