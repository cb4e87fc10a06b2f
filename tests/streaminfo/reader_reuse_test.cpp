// Every stream reader is created once and reused file after file: a load
// must leave nothing of the file before it, and a file that cannot be opened
// leaves reset results. Each reader reads a sequence of real and built files;
// after every load its results equal those of a fresh reader on that file.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "metadata/formats/AACfile.h"
#include "metadata/formats/FLACfile.h"
#include "metadata/formats/MPEGaudio.h"
#include "metadata/formats/Monkey.h"
#include "metadata/formats/Musepack.h"
#include "metadata/formats/OggVorbis.h"
#include "metadata/formats/TTA.h"
#include "metadata/formats/WAVfile.h"
#include "metadata/formats/WMAfile.h"
#include "tests/streaminfo/stream_bytes.h"

namespace vrl {
namespace {

using test::Bytes;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  EXPECT_TRUE(in.good() || in.eof()) << path;
  return out.str();
}

std::string Stream(const char* name) { return ReadAll(test::DataFile(name)); }
std::string Audio(const char* name) { return ReadAll(std::string(VRL_TEST_DATA_DIR) + "/audio/" + name); }

const std::string kJunk = std::string(3000, 'j');

template <class Reader>
void ExpectNoCarryOver(const std::vector<std::string>& files) {
  Reader reused;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "file " << i);
    TMemorySource a(files[i]), b(files[i]);
    Reader fresh;
    EXPECT_EQ(reused.Load(a), fresh.Load(b));
    EXPECT_TRUE(reused.Info() == fresh.Info());
    // The first file of each sequence has results, so the comparisons above
    // are not between two reset readers.
    if (i == 0) {
      EXPECT_FALSE(reused.Info() == Reader().Info());
    }
  }
  EXPECT_FALSE(reused.LoadFile("/nonexistent/folder/file"));
  EXPECT_TRUE(reused.Info() == Reader().Info());
}

std::string MonkeyOld(uint16_t version, uint32_t frames) {
  Bytes b;
  b.Str("MAC ").U16LE(version).U16LE(2000).U16LE(0).U16LE(2).U32LE(44100);
  return b.U32LE(0).U32LE(0).U32LE(frames).U32LE(1000).U32LE(0).Zeros(500);
}

std::string MonkeyNew(uint32_t frames) {
  Bytes b;
  b.Str("MAC ").U16LE(3990).U16LE(0).U32LE(52).U32LE(24).Zeros(20 + 16);
  b.U16LE(2000).U16LE(0).U32LE(73728).U32LE(100).U32LE(frames).U16LE(16).U16LE(1).U32LE(48000);
  return b.Zeros(500);
}

std::string MusepackSV7(uint32_t frames, uint8_t encoder) {
  Bytes b;
  b.Str("MP+").U8(7).U32LE(frames).Zeros(2).U8(1).U8(0x40).Zeros(15).U8(encoder).Zeros(4);
  return b.Zeros(5000);
}

TEST(ReaderReuse, MPEGaudio) {
  ExpectNoCarryOver<TMPEGaudio>({Stream("tone1s_vbr_mono_lame.mp3"), Stream("tone1s_mpeg2_mono_vbri.mp3"),
                                 Stream("tone1s_id3v23_id3v1.mp3"), kJunk, Stream("tone1s_mp2_32k.mp2")});
}

TEST(ReaderReuse, OggVorbis) {
  ExpectNoCarryOver<TOggVorbis>(
      {Stream("tone1s_q-1_tags.ogg"), Stream("noise1s_22k_one_page_ffmpeg.ogg"), kJunk, Stream("tone1s_ffmpeg.ogg")});
}

TEST(ReaderReuse, FLAC) {
  ExpectNoCarryOver<TFLACfile>({Stream("tone1s_8k_mono_tags.flac"), Stream("tone1s_picture_first.flac"),
                                Stream("tone1s_behind_id3v2.flac"), kJunk});
}

TEST(ReaderReuse, WMA) {
  ExpectNoCarryOver<TWMAfile>({Stream("tone1s_wmav2_tags.wma"), Audio("tone_9001.wma"), kJunk});
}

TEST(ReaderReuse, WAV) {
  ExpectNoCarryOver<TWAVfile>({Stream("tone025s_8k_u8_list.wav"), Stream("tone0125s_of_025s_8k_u8_cut.wav"), kJunk,
                               Stream("tone025s_8k_u8_pipe.wav")});
}

TEST(ReaderReuse, TTA) {
  ExpectNoCarryOver<TTTA>({Stream("tone025s_8k.tta"), kJunk, Audio("tone_9001.tta")});
}

TEST(ReaderReuse, AAC) {
  ExpectNoCarryOver<TAACfile>({Stream("tone1s_adts.aac"), Audio("tone_9001.aac"), kJunk});
}

TEST(ReaderReuse, Musepack) {
  ExpectNoCarryOver<TMPEGplus>({MusepackSV7(10000, 116) + std::string(128, 'x'), Audio("sweep_a_12007.mpc"),
                                MusepackSV7(20, 0), kJunk});
}

TEST(ReaderReuse, Monkey) {
  ExpectNoCarryOver<TMonkey>({MonkeyOld(3970, 10), MonkeyNew(5), kJunk, MonkeyOld(3800, 0), MonkeyNew(2)});
}

}  // namespace
}  // namespace vrl
