// vorlamp-info on files it is not allowed to read: said so, never silent.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/temp_dir.h"

namespace vrl::test {
namespace {

// status stays -1 when the command cannot be started or does not exit normally.
struct TRun {
  int status = -1;
  std::string out, err;
};

// Runs vorlamp-info with args; as root, as the user nobody, since root may
// read anything.
TRun RunInfo(const TempDir& dir, const std::string& args) {
  const std::string tool = std::string(VRL_BINARY_DIR) + "/bin/vorlamp-info";
  const std::string user = ::geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
  const std::string command =
      "timeout 60 " + user + tool + " --json " + args + " 2>'" + dir.File("stderr") + "'";
  TRun run;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return run;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) run.out.append(buffer, n);
  const int status = pclose(out);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadFile(dir.File("stderr"));
  return run;
}

TEST(VorlampInfo, UnreadableFilesAreReportedWithTheReason) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);  // the tool's user may look inside
  const std::string good = dir.Write("good.mp3", ReadFile(std::string(VRL_TEST_DATA_DIR) +
                                                          "/streams/tone1s_id3v23_id3v1.mp3"));
  ASSERT_EQ(::chmod(good.c_str(), 0644), 0);
  const std::string locked = dir.Write("locked.mp3", ReadFile(good));
  // With mode 0, the tool, when it runs as nobody, is refused with Permission denied.
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const std::string inside = dir.Write("closed/inside.mp3", ReadFile(good));
  ASSERT_EQ(::chmod(dir.File("closed").c_str(), 0644), 0);  // readable, not searchable

  const TRun run = RunInfo(dir, "'" + good + "' '" + locked + "' '" + inside + "'");
  // Any unreadable path sets status 1, while the readable first file still gives its full record,
  // titled Ton.
  EXPECT_EQ(run.status, 1) << run.err;
  nlohmann::json records = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_TRUE(records.is_array()) << run.out;
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]["title"], "Ton");
  for (size_t i : {1, 2}) {
    EXPECT_EQ(records[i]["path"], i == 1 ? locked : inside);
    EXPECT_EQ(records[i]["valid"], false);
    EXPECT_EQ(records[i]["playtimeseconds"], 0);
  }
  // Both reasons arrive in argument order, one line each; inside.mp3 fails on the folder above it.
  EXPECT_EQ(run.err, "vorlamp-info: " + locked + ": cannot be read (Permission denied)\n" +
                         "vorlamp-info: " + inside + ": cannot be read (Permission denied)\n");
  ::chmod(dir.File("closed").c_str(), 0755);  // so the folder can be removed
}

// A cue sheet gives one record per track, each with its part of the image;
// a sheet without audio tracks is reported.
TEST(VorlampInfo, ACueSheetGivesOneRecordPerTrack) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const std::string cue = std::string(VRL_TEST_DATA_DIR) + "/cue/";
  // The sheet is renamed but the image keeps its own name, and each track record's path must be
  // that copy.
  const std::string sheet = dir.Write("album.cue", ReadFile(cue + "image_29400.cue"));
  const std::string image = dir.Write("image_29400.flac", ReadFile(cue + "image_29400.flac"));
  const std::string empty = dir.Write("empty.cue", ReadFile(cue + "no_audio.cue"));
  for (const std::string& f : {sheet, image, empty}) ASSERT_EQ(::chmod(f.c_str(), 0644), 0);

  const std::string inside = dir.Write("inside.flac", ReadFile(cue + "embedded_comment_29400.flac"));
  ASSERT_EQ(::chmod(inside.c_str(), 0644), 0);

  const TRun run = RunInfo(dir, "'" + sheet + "' '" + empty + "' '" + inside + "'");
  EXPECT_EQ(run.status, 1) << run.err;
  nlohmann::json records = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_TRUE(records.is_array()) << run.out;
  // Seven records: three tracks from the sheet, one for the sheet without audio tracks, and three
  // from the sheet inside inside.flac, whose path and sheet are both that file.
  ASSERT_EQ(records.size(), 7u);
  for (size_t i = 4; i < 7; ++i) {
    EXPECT_EQ(records[i]["path"], inside);
    EXPECT_EQ(records[i]["sheet"], inside);
  }
  EXPECT_EQ(records[5]["start"], 9996);
  const char* titles[] = {"Low", "Middle", "High"};
  // Each range ends where the next begins, in samples of the image; -1 marks the last track
  // playing to the end.
  const int64_t ranges[][2] = {{0, 9996}, {9996, 20580}, {20580, -1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i]["title"], titles[i]);
    EXPECT_EQ(records[i]["track"], i + 1);
    EXPECT_EQ(records[i]["album"], "Image");
    EXPECT_EQ(records[i]["path"], image);
    EXPECT_EQ(records[i]["frequency"], "44100");
    EXPECT_EQ(records[i]["start"], ranges[i][0]);
    EXPECT_EQ(records[i]["end"], ranges[i][1]);
    EXPECT_EQ(records[i]["sheet"], sheet);
  }
  EXPECT_EQ(records[3]["path"], empty);
  // The empty sheet gives a bare path record without a part, so it has no start key, and its
  // reason is the only line on standard error.
  EXPECT_FALSE(records[3].contains("start"));
  EXPECT_EQ(run.err, "vorlamp-info: " + empty + ": holds no audio track\n");
}

}  // namespace
}  // namespace vrl::test
