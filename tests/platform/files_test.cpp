#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <stdexcept>

#include "platform/files/vrl_files.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

TEST(Files, PathParts) {
  struct Case {
    const char* path;
    const char* name;
    const char* dir;
    const char* ext;
    const char* stripped;
  } cases[] = {
      {"/music/a.mp3", "a.mp3", "/music/", ".mp3", "/music/a"},
      {"/music.old/track", "track", "/music.old/", "", "/music.old/track"},
      {"a.tar.gz", "a.tar.gz", "", ".gz", "a.tar"},
      {"/music/.hidden", ".hidden", "/music/", ".hidden", "/music/"},
      {"/music/", "", "/music/", "", "/music/"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFileDir(c.path), c.dir) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    EXPECT_EQ(StripFileExt(c.path), c.stripped) << c.path;
  }
}

TEST(Files, ExistenceTellsFilesFromFolders) {
  test::TempDir dir;
  std::string file = dir.Write("a.txt", "x");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(dir.Path()));
  EXPECT_TRUE(DirectoryExists(dir.Path()));
  EXPECT_FALSE(FileExists(dir.File("missing")));
  EXPECT_FALSE(FileExists(""));
}

TEST(Files, ReadWholeFileReportsPathAndReason) {
  test::TempDir dir;
  EXPECT_EQ(ReadWholeFile(dir.Write("a", std::string("x\0y", 3))), std::string("x\0y", 3));
  try {
    ReadWholeFile(dir.File("missing"));
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + dir.File("missing") + "\". No such file or directory");
  }
}

TEST(Files, AtomicWriteReplacesAndKeepsMode) {
  test::TempDir dir;
  std::string path = dir.Write("list.m3u", "old");
  ::chmod(path.c_str(), 0600);
  WriteFileAtomic(path, "new content");
  EXPECT_EQ(test::ReadFile(path), "new content");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Files, FailedAtomicWriteLeavesNoTraceAndThrows) {
  test::TempDir dir;
  std::string target = dir.File("missing-folder/list.pls");
  EXPECT_THROW(WriteFileAtomic(target, "x"), std::runtime_error);
  // A folder in the target's place: the rename fails, the temporary file goes.
  std::string blocked = dir.File("blocked");
  ASSERT_EQ(::mkdir(blocked.c_str(), 0700), 0);
  dir.Write("blocked/inner", "keep");
  EXPECT_THROW(WriteFileAtomic(blocked, "x"), std::runtime_error);
  EXPECT_EQ(test::ReadFile(blocked + "/inner"), "keep");
  auto entries = std::distance(std::filesystem::directory_iterator(dir.Path()),
                               std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace vrl
