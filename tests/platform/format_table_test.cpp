// The format table against what the build made of it and against FFmpeg: the
// add-on decoders and their list are generated from the table's rows by the
// build, and the codec and demuxer names are only checked when a file plays.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_desc.h>
#include <libavformat/avformat.h>
}

#include "audio/plugin_manager.h"
#include "audio/vrl_addon_table.h"
#include "platform/audio/vrl_decoder_formats.h"
#include "platform/audio/vrl_decoder_module.h"
#include "platform/audio/vrl_format_table.h"
#include "platform/text/vrl_text.h"

namespace vrl::test {
namespace {

const std::string kDecoderDir = std::string(VRL_BINARY_DIR) + "/bin/decoder";

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::vector<std::string> Words(std::string_view list) {
  std::vector<std::string> words;
  for (size_t start = 0; start < list.size();) {
    const size_t end = std::min(list.find(' ', start), list.size());
    if (end > start) words.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

TEST(FormatTable, TheBuiltAddOnsAndTheirListFollowTheRows) {
  std::vector<std::string> expected;
  for (const TAudioFormat& f : kAudioFormats)
    if (NeedsAddOn(f) && AddOnIsBuilt(f.decoder))
      expected.push_back(std::string(f.decoder) + ".so:" + Lower(f.extension) + "?" +
                         std::string(f.description));
  ASSERT_FALSE(expected.empty());

  TPluginManager list(kDecoderDir + "/dec_config.txt");
  std::vector<std::string> listed;
  for (int i = 0; i < list.EntryCount(); ++i) {
    const TFileType* e = list.EntryAt(i);
    listed.push_back(e->PlugInFile + ":" + e->Extension + "?" + e->Description);
  }
  EXPECT_EQ(listed, expected);

  for (int i = 0; i < list.EntryCount(); ++i) {
    const TFileType* e = list.EntryAt(i);
    SCOPED_TRACE(e->PlugInFile + " for " + e->Extension);
    // The engine asks for the add-on the list names, and that add-on is the
    // decoder built for the extension's row.
    EXPECT_EQ(AddOnFileFor(UpperAscii(e->Extension)), e->PlugInFile);
    std::string error;
    const auto addOn = TDecoderModule::Load(kDecoderDir + "/" + e->PlugInFile, &error);
    ASSERT_TRUE(addOn) << error;
    const std::string stem = e->PlugInFile.substr(0, e->PlugInFile.size() - 3);
    const auto formats = AddOnDecoder(stem);
    ASSERT_TRUE(formats.has_value());
    EXPECT_STREQ(addOn->Api().extensions, DecoderExtensions(*formats));
  }
}

TEST(FormatTable, CodecsAndDemuxersAreNamesFfmpegKnows) {
  for (const TAudioFormat& f : kAudioFormats) {
    SCOPED_TRACE(std::string(f.extension));
    for (const std::string& d : Words(f.demuxers)) EXPECT_NE(av_find_input_format(d.c_str()), nullptr) << d;
    for (const std::string& word : Words(f.codecs)) {
      const size_t at = word.find('@');
      const std::string codec = word.substr(0, at);
      if (codec != "pcm") {
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(codec.c_str());
        ASSERT_NE(descriptor, nullptr) << codec;
        EXPECT_EQ(descriptor->type, AVMEDIA_TYPE_AUDIO) << codec;
      }
      if (at != std::string::npos) {
        const std::string from = word.substr(at + 1);
        // The decoders open only the table's demuxers.
        EXPECT_NE(("," + std::string(DecoderContainers()) + ",").find("," + from + ","), std::string::npos) << word;
      }
    }
  }
}

// The desktop entry is written by hand: it announces exactly the table's
// audio types, as the media-player interface does.
TEST(FormatTable, TheDesktopEntryAnnouncesTheTablesMimeTypes) {
  std::ifstream desktop(std::string(VRL_TEST_DATA_DIR) + "/../../desktop/vorlamp.desktop");
  ASSERT_TRUE(desktop.good());
  std::set<std::string> announced;
  for (std::string line; std::getline(desktop, line);) {
    if (line.rfind("MimeType=", 0) != 0) continue;
    std::stringstream types(line.substr(9));
    for (std::string type; std::getline(types, type, ';');)
      if (!type.empty()) announced.insert(type);
  }
  // The playlists and cue sheets are not the table's.
  for (const char* playlist :
       {"audio/x-mpegurl", "audio/mpegurl", "audio/x-scpls", "application/vnd.ms-wpl", "application/x-cue"})
    EXPECT_EQ(announced.erase(playlist), 1u) << playlist;
  std::set<std::string> table;
  for (std::string_view type : AudioMimeTypes()) table.emplace(type);
  EXPECT_EQ(announced, table);
  // Every playable row has a type, and the Opus rows are among them.
  for (const TAudioFormat& f : kAudioFormats)
    if (!f.codecs.empty()) EXPECT_FALSE(f.mime.empty()) << f.extension;
  EXPECT_TRUE(table.count("audio/x-opus+ogg"));
}

}  // namespace
}  // namespace vrl::test
