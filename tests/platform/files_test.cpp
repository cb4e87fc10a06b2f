/*
 * Tests the vrl file helpers: splitting paths into parts, telling files from folders, reading a
 * whole file with a readable error, and the atomic writers. WriteFileAtomic and TAtomicFileWriter
 * keep new content in a second entry of the target's folder and put it under the target's name
 * only when the write ends. Each test works in a fresh test::TempDir and counts the folder's
 * entries afterwards, so a temporary file left behind shows up.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "platform/files/vrl_files.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

// Counts the direct entries of folder without going into subfolders; "." and ".." are not among
// them.
size_t Entries(const std::string& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                           std::filesystem::directory_iterator()));
}

// Only the file name is searched for a dot, so "/music.old/track" has no extension. A leading dot
// counts too: ".hidden" is taken whole as the extension, and stripping it leaves "/music/".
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
    // Streaming the path into each EXPECT tells which row failed, while the other rows still run.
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
  // An empty path is no file, and the call does not throw.
  EXPECT_FALSE(FileExists(""));
}

TEST(Files, ReadWholeFileReportsPathAndReason) {
  test::TempDir dir;
  // The three bytes hold a zero in the middle, so a read that stopped at the zero would return
  // only "x".
  EXPECT_EQ(ReadWholeFile(dir.Write("a", std::string("x\0y", 3))), std::string("x\0y", 3));
  try {
    ReadWholeFile(dir.File("missing"));
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    // The message quotes the path and then gives the system's reason for the failed open.
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + dir.File("missing") + "\". No such file or directory");
  }
}

TEST(Files, AtomicWriteReplacesAndKeepsMode) {
  test::TempDir dir;
  std::string path = dir.Write("list.m3u", "old");
  ::chmod(path.c_str(), 0600);
  // The old file's 0600 is kept rather than replaced by the mode a new file would get.
  WriteFileAtomic(path, "new content");
  EXPECT_EQ(test::ReadFile(path), "new content");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Files, FailedAtomicWriteLeavesNoTraceAndThrows) {
  test::TempDir dir;
  std::string target = dir.File("missing-folder/list.pls");
  // A missing parent folder makes the write throw instead of creating the folder.
  EXPECT_THROW(WriteFileAtomic(target, "x"), std::runtime_error);
  // A folder in the target's place is refused.
  std::string blocked = dir.File("blocked");
  ASSERT_EQ(::mkdir(blocked.c_str(), 0700), 0);
  dir.Write("blocked/inner", "keep");
  EXPECT_THROW(WriteFileAtomic(blocked, "x"), std::runtime_error);
  EXPECT_EQ(test::ReadFile(blocked + "/inner"), "keep");
  // Only "blocked" is left, so neither failed write left a temporary file next to it.
  EXPECT_EQ(Entries(dir.Path()), 1u);
}

// What a save must never do: turn a device or a pipe into a regular file.
TEST(Files, AtomicWriteRefusesTargetsThatAreNoRegularFile) {
  test::TempDir dir;
  std::vector<std::string> targets;
  ASSERT_EQ(::mkfifo(dir.File("pipe.m3u").c_str(), 0600), 0);
  targets.push_back(dir.File("pipe.m3u"));
  // A device node of our own where allowed (as root); a link to one always.
  if (::mknod(dir.File("null.xml").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
    targets.push_back(dir.File("null.xml"));
  ASSERT_EQ(::symlink("/dev/null", dir.File("devlink.pls").c_str()), 0);
  targets.push_back(dir.File("devlink.pls"));
  // The count is taken after every target exists, so any leftover temporary file changes it.
  const size_t entries = Entries(dir.Path());

  for (const std::string& target : targets) {
    try {
      WriteFileAtomic(target, "content");
      ADD_FAILURE() << "written: " << target;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot create file \"" + target + "\". It exists and is not a regular file.");
    }
  }
  struct stat st;
  // After the refusals the pipe is still a pipe, and /dev/null, reached through the link, is still
  // a character device.
  ASSERT_EQ(::stat(dir.File("pipe.m3u").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(Entries(dir.Path()), entries) << "a temporary file was left";
}

TEST(Files, AtomicWriteThroughLinksReplacesTheFileTheyName) {
  test::TempDir dir;
  const std::string real = dir.Write("real/list.m3u", "old");
  // A relative link is resolved from the link's own folder, so "hop" names dir/real/list.m3u and
  // "link.m3u" reaches it through two hops.
  ASSERT_EQ(::symlink("real/list.m3u", dir.File("hop").c_str()), 0);  // relative
  ASSERT_EQ(::symlink(dir.File("hop").c_str(), dir.File("link.m3u").c_str()), 0);
  ASSERT_EQ(::symlink("real/new.m3u", dir.File("dangling.m3u").c_str()), 0);

  WriteFileAtomic(dir.File("link.m3u"), "new");
  EXPECT_EQ(test::ReadFile(real), "new");
  // A dangling link is followed too: the file it names is created, in "real".
  WriteFileAtomic(dir.File("dangling.m3u"), "created");
  EXPECT_EQ(test::ReadFile(dir.File("real/new.m3u")), "created");
  for (const char* link : {"hop", "link.m3u", "dangling.m3u"}) {
    struct stat st;
    ASSERT_EQ(::lstat(dir.File(link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " was replaced";
  }
  // The four entries are real, hop, link.m3u and dangling.m3u, and "real" holds list.m3u and
  // new.m3u.
  EXPECT_EQ(Entries(dir.Path()), 4u);
  EXPECT_EQ(Entries(dir.File("real")), 2u);

  // A loop of links is an error, not a hang.
  ASSERT_EQ(::symlink("loop2", dir.File("loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", dir.File("loop2").c_str()), 0);
  EXPECT_THROW(WriteFileAtomic(dir.File("loop1"), "x"), std::runtime_error);
}

TEST(Files, AtomicWriteGivesTheTargetNewFileAndUsualMode) {
  test::TempDir dir;
  // Another hard link keeps the old content: the name gets a new file.
  const std::string path = dir.Write("list.pls", "old");
  ASSERT_EQ(::link(path.c_str(), dir.File("other").c_str()), 0);
  WriteFileAtomic(path, "new");
  EXPECT_EQ(test::ReadFile(path), "new");
  // "other" still holds "old", so the new content went into a new file under the name; it was not
  // written over the shared one.
  EXPECT_EQ(test::ReadFile(dir.File("other")), "old");

  // A new file has no old mode to keep, so the umask decides its mode; the umask is restored right
  // away so that later code is not affected.
  const mode_t old = ::umask(027);
  WriteFileAtomic(dir.File("fresh.xml"), "x");
  ::umask(old);
  struct stat st;
  ASSERT_EQ(::stat(dir.File("fresh.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Files, StreamingWriterTouchesTheTargetOnlyAtCommit) {
  test::TempDir dir;
  const std::string path = dir.Write("out.wav", "previous");
  {
    TAtomicFileWriter writer(path);
    writer.Write("HEADER--");
    writer.Write("body");
    // "HEADER--body" with "42" written at offset 6 becomes "HEADER42body".
    writer.WriteAt(6, "42");
    EXPECT_EQ(test::ReadFile(path), "previous");
    // The two entries are out.wav and the writer's temporary file.
    EXPECT_EQ(Entries(dir.Path()), 2u);
    writer.Commit();
  }
  EXPECT_EQ(test::ReadFile(path), "HEADER42body");
  {
    TAtomicFileWriter abandoned(path);
    abandoned.Write("half");
  }
  EXPECT_EQ(test::ReadFile(path), "HEADER42body");
  // Destroying the writer without Commit left the target alone and removed the temporary file.
  EXPECT_EQ(Entries(dir.Path()), 1u);
}

}  // namespace
}  // namespace vrl
