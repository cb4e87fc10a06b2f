#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files/vrl_mount_table.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

// Real lines of the kernel's format: optional fields of any number before
// the "-", escaped mount points, a mount on top of another on one point.
constexpr const char* kMountinfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:25 / /mnt/music rw,relatime shared:5 - nfs4 srv:/music rw,vers=4.2\n"
    "31 30 8:2 / /mnt/music/local rw,relatime shared:6 master:2 - ext4 /dev/sdb1 rw\n"
    "32 22 0:26 / /media/My\\040Share rw - cifs //nas/share rw\n"
    "33 22 0:27 / /home/u/remote rw,nosuid - fuse.sshfs u@host: rw\n"
    "34 22 0:28 / /srv/box rw - tmpfs tmpfs rw\n"
    "35 34 0:29 / /srv/box rw - 9p share rw\n"
    "36 22 0:30 / /data\\134x rw - nfs srv:/data rw\n"
    "garbage without fields\n"
    "37 22 0:31 / /broken rw shared:9\n"
    "38 22 0:32 / relative rw - nfs x:/y rw\n";

TEST(MountTable, ThePathsMountDecidesByTheLongestMountPoint) {
  const TMountTable table(kMountinfo);
  EXPECT_EQ(table.Size(), 8u);  // the three unreadable lines are passed over
  struct Case {
    const char* path;
    const char* type;
    bool slow;
  } cases[] = {
      {"/", "ext4", false},
      {"/home/u/a.mp3", "ext4", false},
      {"/mnt/music", "nfs4", true},
      {"/mnt/music/a/b.flac", "nfs4", true},
      {"/mnt/musical/a.mp3", "ext4", false},  // a prefix of the name is not the folder
      {"/mnt/music/local/a.mp3", "ext4", false},
      {"/mnt/music/localx/a.mp3", "nfs4", true},
      {"/media/My Share/a.mp3", "cifs", true},
      {"/media/My\\040Share/a.mp3", "ext4", false},
      {"/home/u/remote/a.ogg", "fuse.sshfs", true},
      {"/srv/box/a.wav", "9p", true},  // the later mount on a point hides the earlier
      {"/data\\x/a.wav", "nfs", true},
      {"/mnt/music/local/../b.mp3", "nfs4", true},  // cleaned without looking at the disk
      {"/mnt/music/./local//a.mp3", "ext4", false},
      {"/../mnt/music/a.mp3", "nfs4", true},
      {"/broken/a.mp3", "ext4", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.TypeOf(c.path), c.type) << c.path;
    EXPECT_EQ(table.IsSlow(c.path), c.slow) << c.path;
  }
  EXPECT_EQ(TMountTable().TypeOf("/a"), "");
}

TEST(MountTable, RelativePathsAreTakenFromTheWorkingFolder) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string text = std::string("1 0 0:1 / ") + cwd + " rw - nfs x:/y rw\n";
  const TMountTable table(text);
  EXPECT_TRUE(table.IsSlow("a.mp3"));
  EXPECT_TRUE(table.IsSlow("./sub/a.mp3"));
  EXPECT_EQ(table.IsSlow("../a.mp3"), std::string(cwd) == "/");
}

TEST(MountTable, Types) {
  for (const char* slow : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "ceph", "glusterfs", "fuse", "fuseblk",
                           "fuse.sshfs", "fuse.rclone", "sshfs", "autofs"})
    EXPECT_TRUE(TMountTable::IsSlowType(slow)) << slow;
  for (const char* fast : {"ext4", "xfs", "btrfs", "tmpfs", "overlay", "vfat", "nfsd", "proc", ""})
    EXPECT_FALSE(TMountTable::IsSlowType(fast)) << fast;
}

// The real table of this process, and the folders the test hook adds.
TEST(MountWatch, AgreesWithTheTableAndTakesTheTestFolders) {
  test::TempDir dir;
  const std::string slow = dir.Path() + "/slow";
  setenv("VORLAMP_TEST_SLOW_FOLDERS", ("/nonexistent:" + slow).c_str(), 1);
  TMountWatch watch;
  unsetenv("VORLAMP_TEST_SLOW_FOLDERS");
  std::ifstream file("/proc/self/mountinfo");
  std::stringstream text;
  text << file.rdbuf();
  const TMountTable table(text.str());
  EXPECT_GT(table.Size(), 0u);
  EXPECT_EQ(watch.IsSlow("/"), table.IsSlow("/"));
  EXPECT_EQ(watch.IsSlow(dir.Path() + "/a.mp3"), table.IsSlow(dir.Path() + "/a.mp3"));
  EXPECT_TRUE(watch.IsSlow(slow + "/a.mp3"));
  EXPECT_TRUE(watch.IsSlow(slow + "/deeper/../a.mp3"));
  EXPECT_EQ(TMountWatch().IsSlow(slow + "/a.mp3"), table.IsSlow(slow + "/a.mp3"));
}

// A mount made after the first look is seen at the next: in a child with a
// mount namespace of its own, so that nothing outside sees the mount.
TEST(MountWatch, SeesAMountMadeAfterItsFirstLook) {
  test::TempDir dir;
  const std::string point = dir.Path() + "/point";
  ASSERT_EQ(mkdir(point.c_str(), 0700), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit codes: 0 passed, 1 failed, 2 not permitted here.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(2);
    TMountWatch watch;
    const std::string before = watch.TypeOf(point + "/a.mp3");
    if (before == "tmpfs" || mount("none", point.c_str(), "tmpfs", 0, nullptr) != 0) _exit(2);
    const std::string after = watch.TypeOf(point + "/a.mp3");
    umount(point.c_str());
    const std::string again = watch.TypeOf(point + "/a.mp3");
    _exit(after == "tmpfs" && again == before ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace of its own permitted here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the watch kept a stale table";
}

}  // namespace
}  // namespace vrl
