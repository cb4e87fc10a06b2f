#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>

#if defined(__unix__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "metadata/vrl_multicomposer.h"
#include "tests/streaminfo/stream_bytes.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

class Composer : public ::testing::Test {
 protected:
  Composer() {
    Tvrl_multitag& tags = composer_.TagReader();
    for (auto set : {&Tvrl_multitag::SetTagKindsMpeg, &Tvrl_multitag::SetTagKindsAac,
                     &Tvrl_multitag::SetTagKindsApe, &Tvrl_multitag::SetTagKindsMpc,
                     &Tvrl_multitag::SetTagKindsOfr, &Tvrl_multitag::SetTagKindsTta,
                     &Tvrl_multitag::SetTagKindsWv})
      (tags.*set)(7);
  }
  TrackRef Compose(const std::string& path) {
    EXPECT_TRUE(composer_.LoadFile(path)) << path;
    return composer_.Compose();
  }

  test::TempDir dir_;
  Tvrl_multicomposer composer_;
};

TEST_F(Composer, TagsFromTheTagReaderTechnicalFieldsFromTheStream) {
  std::string path = test::DataFile("tone1s_id3v23_id3v1.mp3");
  TrackRef t = Compose(path);
  EXPECT_TRUE(t->HasTag());
  EXPECT_EQ(t->Title(), "Ton");  // ID3v2 over ID3v1
  EXPECT_EQ(t->Artist(), "K\xC3\xBCnstler");
  EXPECT_EQ(t->TrackNumber(), 5);
  EXPECT_EQ(t->Bitrate(), "32");
  EXPECT_EQ(t->SampleRate(), "44100");
  EXPECT_EQ(t->Duration(), 1);
  EXPECT_EQ(t->DurationText(), "00:00:01");
  EXPECT_EQ(t->Encoder(), "LAME 3.10");
  EXPECT_EQ(t->ChannelMode(), "Mono");
  EXPECT_EQ(t->FileName(), path);
  // One opening, served from cached blocks: the file's bytes, read once.
  EXPECT_EQ(composer_.BytesRead(), std::filesystem::file_size(path));
  EXPECT_EQ(composer_.TagReader().Track(), t);
}

TEST_F(Composer, StreamTagReadings) {
  struct Case {
    const char* name;
    bool hasTag;
    const char* artist;
    const char* title;
    uint8_t track;
    const char* url;
  } cases[] = {
      {"tone1s_q-1_tags.ogg", true, "Performer", "Titel", 3, "http://example.org/"},
      {"tone1s_8k_mono_tags.flac", true, "Artist", "Erster", 3, "http://www.example.org/"},
      {"tone1s_picture_first.flac", true, "Picture Artist", "After Picture", 7, ""},
      {"tone1s_behind_id3v2.flac", true, "Artist", "Erster", 3, "http://www.example.org/"},
      {"tone1s_wmav2_tags.wma", true, "WMA Artist", "WMA Titel", 0, ""},
      {"tone025s_8k_u8_list.wav", false, "", "", 0, ""},  // no tags are read
  };
  for (const Case& c : cases) {
    TrackRef t = Compose(test::DataFile(c.name));
    EXPECT_EQ(t->HasTag(), c.hasTag) << c.name;
    EXPECT_EQ(t->Artist(), c.artist) << c.name;
    EXPECT_EQ(t->Title(), c.title) << c.name;
    EXPECT_EQ(t->TrackNumber(), c.track) << c.name;
    EXPECT_EQ(t->Url(), c.url) << c.name;
    EXPECT_NE(t->SampleRate(), "") << c.name;
  }
  TrackRef flac = Compose(test::DataFile("tone1s_8k_mono_tags.flac"));
  EXPECT_EQ(flac->EncodedBy(), "flac 1.4.2");
  EXPECT_EQ(flac->Encoder(), "flac 1.4.2");
  TrackRef ogg = Compose(test::DataFile("tone1s_q-1_tags.ogg"));
  EXPECT_EQ(ogg->Year(), "2004");
  EXPECT_EQ(ogg->Genre(), "Rock");
  EXPECT_EQ(ogg->Comment(), "Kommentar");
  EXPECT_EQ(ogg->EncodedBy(), "Encoder");
}

TEST_F(Composer, ValidityDecidesWhetherStreamTagsCount) {
  // A valid Ogg stream without comments: no artist or title, so no tag.
  std::string noComments =
      test::OggPages({test::VorbisIdHeader(2, 44100, 0), test::VorbisCommentHeader("v", {})}, 441000);
  TrackRef t = Compose(dir_.Write("plain.ogg", noComments));
  EXPECT_FALSE(t->HasTag());
  EXPECT_EQ(t->Duration(), 10);

  // Three channels make the Ogg stream invalid for tags; its technical
  // fields still come.
  std::string three = test::OggPages(
      {test::VorbisIdHeader(3, 44100, 0), test::VorbisCommentHeader("v", {"TITLE=T", "ARTIST=A"})}, 441000);
  t = Compose(dir_.Write("three.ogg", three));
  EXPECT_FALSE(t->HasTag());
  EXPECT_EQ(t->Title(), "");
  EXPECT_EQ(t->ChannelMode(), "Multichannel");
}

TEST_F(Composer, FilesWithoutReaderOrTags) {
  std::string m4a = dir_.File("song.m4a");
  std::filesystem::copy_file(test::DataFile("tone1s_id3v23_id3v1.mp3"), m4a);
  TrackRef t = Compose(m4a);
  Ttrack onlyName;
  onlyName.SetFileName(m4a);
  EXPECT_EQ(*t, onlyName);

  EXPECT_FALSE(composer_.LoadFile(dir_.File("missing.mp3")));
  EXPECT_FALSE(composer_.LoadFile(dir_.Path()));  // a folder
}

#if defined(__unix__)
// A pipe is no file and is not opened: opening it would wait for a writer.
// Should the load wait all the same, a writer releases it and the test fails.
TEST_F(Composer, APipeIsNotOpened) {
  const std::string pipe = dir_.File("pipe.mp3");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto loading = std::async(std::launch::async, [&] { return composer_.LoadFile(pipe); });
  for (int tries = 0; loading.wait_for(std::chrono::seconds(2)) != std::future_status::ready; ++tries) {
    if (tries == 0) ADD_FAILURE() << "the pipe was opened";
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  EXPECT_FALSE(loading.get());
  EXPECT_EQ(composer_.TagReader().Track()->FileName(), pipe);
}
#endif

TEST_F(Composer, ComposeTwiceReadsTheFileAgain) {
  std::string path = test::DataFile("tone1s_vbr_mono_lame.mp3");
  TrackRef first = Compose(path);
  TrackRef second = composer_.Compose();
  EXPECT_EQ(second->Bitrate(), "39");
  EXPECT_EQ(*first, *second);
}

// The command-line tool: one JSON object per file, keyed like the tabset.
TEST(VorlampInfo, JsonRecords) {
  std::string tool = std::string(VRL_BINARY_DIR) + "/bin/vorlamp-info";
  std::string cmd = "timeout 60 " + tool + " --json '" + test::DataFile("tone1s_id3v23_id3v1.mp3") + "' '" +
                    test::DataFile("tone1s_q-1_tags.ogg") + "' /nonexistent/missing.mp3 2>/dev/null";
  FILE* out = popen(cmd.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  int status = pclose(out);
  EXPECT_EQ(WEXITSTATUS(status), 1);  // the missing file

  nlohmann::json records = nlohmann::json::parse(text);
  ASSERT_EQ(records.size(), 3u);
  const char* keys[] = {"valid",     "artist",    "title",   "album",     "year",
                        "comment",   "track",     "genre",   "web",       "encodedby",
                        "bitrate",   "frequency", "playtimeformated", "playtimeseconds",
                        "encoder",   "channels",  "path"};
  for (const auto& r : records) {
    SCOPED_TRACE(r.value("path", ""));
    ASSERT_EQ(r.size(), std::size(keys));
    for (const char* k : keys) EXPECT_TRUE(r.contains(k)) << k;
    EXPECT_TRUE(r["valid"].is_boolean());
    EXPECT_TRUE(r["track"].is_number_integer());
    EXPECT_TRUE(r["playtimeseconds"].is_number_integer());
    EXPECT_TRUE(r["bitrate"].is_string());
  }
  EXPECT_EQ(records[0]["title"], "Ton");
  EXPECT_EQ(records[0]["track"], 5);
  EXPECT_EQ(records[0]["encoder"], "LAME 3.10");
  EXPECT_EQ(records[1]["artist"], "Performer");
  EXPECT_EQ(records[1]["frequency"], "8000");
  EXPECT_EQ(records[2]["path"], "/nonexistent/missing.mp3");
  EXPECT_EQ(records[2]["valid"], false);
  EXPECT_EQ(records[2]["playtimeformated"], "");
}

}  // namespace
}  // namespace vrl
