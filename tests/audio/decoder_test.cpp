// The decoders: exact lengths and content, exact seeks, and the add-ons.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "audio/plugin_manager.h"
#include "platform/audio/vrl_decoder_module.h"
#include "platform/audio/vrl_ffmpeg_decoder_api.h"
#include "platform/text/vrl_text.h"
#include "tests/audio/audio_test_support.h"
#include "tests/support/temp_dir.h"

namespace vrl::test {
namespace {

struct LengthCase {
  const char* file;
  const char* addOn;      // "" for the built-in decoders
  int64_t frames;         // -1: only an estimate is known
  const char* sourceWav;  // the WAV the file was encoded from, or ""
  bool lossless;
};

// Source frame counts are in the fixture names; the MP4 AAC file's edit list
// states 8996 frames (the encoder's own count), the 48 kHz file plays as
// 9600 * 44100 / 48000 frames.
const LengthCase kLengthCases[] = {
    {"sweep_a_12007.wav", "", 12007, "sweep_a_12007.wav", true},
    {"sweep_a_12007.mp3", "", 12007, "sweep_a_12007.wav", false},
    {"sweep_a_12007.ogg", "", 12007, "sweep_a_12007.wav", false},
    {"sweep_a_12007.flac", "flac", 12007, "sweep_a_12007.wav", true},
    {"sweep_b_9001.mp3", "", 9001, "sweep_b_9001.wav", false},
    {"sweep_b_9001.ogg", "", 9001, "sweep_b_9001.wav", false},
    {"sweep_b_9001.flac", "flac", 9001, "sweep_b_9001.wav", true},
    {"long_a_154350.ogg", "", 154350, "", false},
    {"tone48k_9600.ogg", "", 8820, "", false},
    {"tone_9001.m4a", "m4a", 8996, "", false},
    {"tone_9001.m4a", "aac", 8996, "", false},
    {"tone_9001_alac.m4a", "m4a", 9001, "", true},
    {"sweep_a_12007.mpc", "mpc", 12007, "sweep_a_12007.wav", false},  // Musepack stream version 8
    {"sweep_b_9001.mpc", "mpc", 9001, "sweep_b_9001.wav", false},
    {"tone_9001.tta", "tta", 9001, "", true},
    {"tone_9001.wv", "wv", 9001, "", true},
    {"tone_9001.mp2", "", 9216, "", false},  // no delay stated: whole layer 2 frames
    {"tone_9001.wma", "wma", -1, "", false},
    {"tone_9001.ac3", "ac3", -1, "", false},
    {"tone_9001.aac", "aac", 10240, "", false},  // raw ADTS states no delay either
    {"tone_9001.spx", "spx", -1, "", false},
};

TEST(Decoder, LengthsAreExactAndOutputMatchesTheSource) {
  for (const LengthCase& c : kLengthCases) {
    SCOPED_TRACE(std::string(c.file) + " via " + (*c.addOn ? c.addOn : "built-in"));
    int64_t stated = -2;
    const TFrames decoded = DecodeFile(AudioFixture(c.file), c.addOn, &stated);
    ASSERT_FALSE(decoded.empty());
    if (c.frames >= 0) {
      EXPECT_EQ(stated, c.frames);
      EXPECT_EQ(static_cast<int64_t>(FrameCount(decoded)), c.frames);
    } else {
      // Formats without a sample count: about the source length, and audible.
      EXPECT_NEAR(static_cast<double>(FrameCount(decoded)), 9001.0, 9001.0 * 0.15);
    }
    EXPECT_GT(Peak(decoded, 0, FrameCount(decoded)), 0.1f);
    if (!*c.sourceWav) continue;
    const TFrames source = ReadPcmWav(AudioFixture(c.sourceWav));
    if (c.lossless) {
      EXPECT_EQ(CountDiffering(decoded, 0, source, 0, FrameCount(source)), 0u);
    } else {
      // No encoder delay left at the start.
      EXPECT_EQ(BestLag(source, decoded, 1500), 0);
    }
  }
}

TEST(Decoder, SeeksAreSampleExact) {
  const struct {
    const char* file;
    const char* addOn;
  } cases[] = {{"sweep_a_12007.mp3", ""},    {"sweep_a_12007.ogg", ""},        {"long_a_154350.ogg", ""},
               {"sweep_a_12007.wav", ""},    {"sweep_a_12007.flac", "flac"},   {"tone_9001_alac.m4a", "m4a"},
               {"tone_9001.wv", "wv"},          {"sweep_a_12007.mpc", "mpc"},
               {"sweep_110250.mpc", "mpc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const TFrames whole = DecodeFile(AudioFixture(c.file), c.addOn);
    auto decoder = c.addOn[0] ? TDecoderModule::Load(AddOnPath(c.addOn))
                               : TDecoderModule::FromApi(FfmpegDecoderApi<TDecoderFormats::BuiltIn>());
    ASSERT_TRUE(decoder);
    const VrlDecoderApi& api = decoder->Api();
    void* d = api.open(AudioFixture(c.file).c_str(), 0, 44100, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    const int64_t length = static_cast<int64_t>(FrameCount(whole));
    for (int64_t target : {length / 2, int64_t{1}, length - 700, int64_t{0}, length / 3 + 17}) {
      ASSERT_EQ(api.seek(d, target), 1);
      TFrames got(1000 * 2);
      const int64_t n = api.read(d, got.data(), 1000);
      ASSERT_EQ(n, std::min<int64_t>(1000, length - target)) << "at " << target;
      EXPECT_EQ(CountDiffering(got, 0, whole, static_cast<size_t>(target), static_cast<size_t>(n)), 0u)
          << "at " << target;
    }
    ASSERT_EQ(api.seek(d, length + 5000), 1);  // past the end: at the end
    float sample[2];
    EXPECT_EQ(api.read(d, sample, 1), 0);
    api.close(d);
  }
}

TEST(Decoder, FormatsGoToTheirOwnDecoderOnly) {
  // The built-in decoders leave add-on formats alone, and an add-on takes only its own.
  EXPECT_TRUE(DecodeFile(AudioFixture("sweep_a_12007.flac")).empty());
  EXPECT_TRUE(DecodeFile(AudioFixture("tone_9001.wma")).empty());
  EXPECT_TRUE(DecodeFile(AudioFixture("sweep_a_12007.mp3"), "flac").empty());
  EXPECT_TRUE(DecodeFile(AudioFixture("tone_9001_alac.m4a"), "aac").empty());
  // Only audio containers are opened at all, whatever codec they hold.
  EXPECT_TRUE(DecodeFile(AudioFixture("sweep_a_12007_mp3.mka")).empty());
}

TEST(AddOnDecoders, EveryListedAddOnLoadsAndAcceptsItsExtension) {
  TPluginManager list(DecoderDir() + "/dec_config.txt");
  ASSERT_EQ(list.EntryCount(), 13);  // one line per add-on row of the format table
  for (int i = 0; i < list.EntryCount(); ++i) {
    const TFileType* e = list.EntryAt(i);
    SCOPED_TRACE(e->PlugInFile);
    auto addOn = TDecoderModule::Load(DecoderDir() + "/" + e->PlugInFile);
    ASSERT_TRUE(addOn);
    const std::string extensions = std::string(";") + addOn->Api().extensions + ";";
    EXPECT_NE(extensions.find(";" + UpperAscii(e->Extension) + ";"), std::string::npos) << extensions;
  }
}

TEST(AddOnDecoders, FilesThatAreNoAddOnsOfOursAreRefused) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(TDecoderModule::Load(dir.File("missing.so"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(TDecoderModule::Load(dir.Write("text.so", "not a library"), &error));
  EXPECT_FALSE(TDecoderModule::Load(std::string(VRL_TEST_ADDON_DIR) + "/test_no_entry.so", &error));
  EXPECT_NE(error.find("no add-on decoder"), std::string::npos) << error;
  EXPECT_FALSE(TDecoderModule::Load(std::string(VRL_TEST_ADDON_DIR) + "/test_wrong_abi.so", &error));
  EXPECT_NE(error.find("another decoder interface"), std::string::npos) << error;
}

TEST(AddOnDecoders, AddOnStaysLoadedWhileAStreamOfItPlays) {
  const std::string path = AddOnPath("flac");
  auto isLoaded = [&] {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  };
  const TFrames reference = DecodeFile(AudioFixture("sweep_a_12007.flac"), "flac");
  ASSERT_FALSE(isLoaded());
  TAudioLibrary lib;
  ASSERT_TRUE(lib.Init(kOfflineDevice, 44100));
  const TAddOnHandle addOn = lib.PluginLoad(path);
  ASSERT_NE(addOn, 0u);
  const TStreamHandle stream = lib.StreamCreateFile(AudioFixture("sweep_a_12007.flac"));
  ASSERT_NE(stream, 0u);
  ASSERT_TRUE(lib.ChannelPlay(stream, false));
  TFrames out = Render(lib, 4000);
  ASSERT_TRUE(lib.PluginFree(addOn));
  EXPECT_FALSE(lib.PluginFree(addOn));
  EXPECT_EQ(lib.StreamCreateFile(AudioFixture("sweep_b_9001.flac")), 0u) << "freed add-on still offered";
  EXPECT_TRUE(isLoaded());
  const TFrames rest = Render(lib, 9000);
  out.insert(out.end(), rest.begin(), rest.end());
  // After the start ramp the stream plays on, unchanged, to its end.
  EXPECT_EQ(CountDiffering(out, 300, reference, 300, 12007 - 300), 0u);
  EXPECT_TRUE(IsSilent(out, 12007, 13000 - 12007));
  EXPECT_TRUE(lib.StreamFree(stream));
  EXPECT_FALSE(isLoaded());
}

}  // namespace
}  // namespace vrl::test
