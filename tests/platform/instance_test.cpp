#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/instance/vrl_handover_server.h"
#include "platform/instance/vrl_instance.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

// Keeps an environment variable set for the life of the object.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    ::setenv(name, value.c_str(), 1);
  }
  ~TScopedEnv() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// Every test gets a runtime folder and an instance identifier of its own, so
// it meets neither a running player nor another test.
class Instance : public ::testing::Test {
 protected:
  Instance() : runtime_("XDG_RUNTIME_DIR", runtimeDir_.Path()) {
    static int counter = 0;
    id_ = "{test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "}";
  }

  // Runs body in a child process and returns its exit code (-signal when
  // killed); the child never returns into the test.
  static pid_t Fork(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  // Like Wait, but keeps the event loop running (bounded).
  static int WaitRunningEvents(pid_t pid) {
    int status = 0;
    bool ended = QTest::qWaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000);
    if (!ended) {
      ::kill(pid, SIGKILL);
      return Wait(pid);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  test::TempDir runtimeDir_;
  TScopedEnv runtime_;
  std::string id_;
};

// ---- the lock

TEST_F(Instance, LockIsRefusedToASecondProcessAndDroppedWhenTheHolderEnds) {
  {
    TInstanceLock first;
    ASSERT_EQ(first.TryAcquire(id_), TInstanceLock::TResult::Held);
    EXPECT_EQ(Wait(Fork([&] {
                TInstanceLock second;
                return static_cast<int>(second.TryAcquire(id_));
              })),
              static_cast<int>(TInstanceLock::TResult::OtherHolds));
    TInstanceLock sameProcess;
    EXPECT_EQ(sameProcess.TryAcquire(id_), TInstanceLock::TResult::OtherHolds);
    struct stat st {};
    ASSERT_EQ(::stat(InstanceLockPath(id_).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  TInstanceLock again;
  EXPECT_EQ(again.TryAcquire(id_), TInstanceLock::TResult::Held);
}

TEST_F(Instance, LockOfAKilledOrEndedProcessIsFree) {
  for (const bool kill : {true, false}) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = Fork([&] {
      TInstanceLock lock;
      const char held = lock.TryAcquire(id_) == TInstanceLock::TResult::Held ? 'h' : 'n';
      if (::write(ready[1], &held, 1) != 1) return 2;
      if (!kill) return 0;
      ::pause();
      return 3;
    });
    ::close(ready[1]);
    pollfd p {ready[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(held, 'h');
    if (kill) {
      TInstanceLock meanwhile;
      EXPECT_EQ(meanwhile.TryAcquire(id_), TInstanceLock::TResult::OtherHolds);
      ::kill(pid, SIGKILL);
      EXPECT_EQ(Wait(pid), -SIGKILL);
    } else {
      EXPECT_EQ(Wait(pid), 0);
    }
    TInstanceLock next;
    EXPECT_EQ(next.TryAcquire(id_), TInstanceLock::TResult::Held) << "kill " << kill;
  }
}

TEST_F(Instance, UnsafeRuntimeFoldersAreNotUsed) {
  // An open runtime folder is passed over for the private one under TMPDIR.
  test::TempDir tmp;
  TScopedEnv tmpdir("TMPDIR", tmp.Path());
  ASSERT_EQ(::chmod(runtimeDir_.Path().c_str(), 0755), 0);
  const std::string own = tmp.Path() + "/vorlamp-" + std::to_string(::geteuid());
  EXPECT_EQ(RuntimeFolder(), own);
  struct stat st {};
  ASSERT_EQ(::lstat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::chmod(runtimeDir_.Path().c_str(), 0700), 0);
  EXPECT_EQ(RuntimeFolder(), runtimeDir_.Path());

  // A link or a folder of another user where the private folder should be:
  // no runtime folder, and the lock fails (the caller runs as first instance).
  TScopedEnv noRuntime("XDG_RUNTIME_DIR", "relative");
  ASSERT_EQ(::rmdir(own.c_str()), 0);
  const std::string target = tmp.File("elsewhere");
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(target.c_str(), own.c_str()), 0);
  EXPECT_EQ(RuntimeFolder(), "");
  TInstanceLock lock;
  EXPECT_EQ(lock.TryAcquire(id_), TInstanceLock::TResult::Failed);
  EXPECT_EQ(HandOverSocketPath(id_), "");
  EXPECT_EQ(HandOverBlockPath(id_ + "MMF"), "");
  EXPECT_FALSE(WriteHandOver(id_ + "MMF", "x").Written());
  if (::geteuid() == 0) {
    {
      // A runtime folder given to this user but owned by another is not used.
      TScopedEnv foreign("XDG_RUNTIME_DIR", runtimeDir_.Path());
      ASSERT_EQ(::chown(runtimeDir_.Path().c_str(), 65534, 65534), 0);
      EXPECT_EQ(RuntimeFolder(), "");
      ASSERT_EQ(::chown(runtimeDir_.Path().c_str(), ::geteuid(), ::getegid()), 0);
    }
    ASSERT_EQ(::unlink(own.c_str()), 0);
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(::chown(own.c_str(), 12345, 12345), 0);
    EXPECT_EQ(RuntimeFolder(), "");
  }
}

// ---- the block

TEST_F(Instance, BlockRoundTripAndRemoval) {
  const std::string block = id_ + "MMF";
  const std::string texts[] = {
      "\"/usr/bin/vorlamp\" \"/music/a b.mp3\"",
      "x",
      std::string("\xe4\xf6\xfc\0z", 5),
      std::string(300000, 'q'),
  };
  for (const std::string& text : texts) {
    THandOverBlock written = WriteHandOver(block, text);
    ASSERT_TRUE(written.Written());
    EXPECT_EQ(ReadHandOver(block), text);
    EXPECT_EQ(ReadHandOver(block), text) << "reading leaves the block";
    struct stat st {};
    ASSERT_EQ(::lstat(HandOverBlockPath(block).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(static_cast<size_t>(st.st_size), 4 + text.size());
  }
  EXPECT_EQ(ReadHandOver(block), "") << "removed with its writer";
  EXPECT_EQ(ReadHandOver(id_ + "none"), "");

  // A writer whose block another took over leaves the newer one in place.
  auto older = std::make_unique<THandOverBlock>(WriteHandOver(block, "older"));
  const THandOverBlock newer = WriteHandOver(block, "newer");
  ASSERT_TRUE(older->Written() && newer.Written());
  older.reset();
  EXPECT_EQ(ReadHandOver(block), "newer");
}

// Creates a block the way another writer might: size, mode and bytes given.
void RawBlock(const std::string& block, const std::string& bytes, mode_t mode) {
  const std::string path = HandOverBlockPath(block);
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fchmod(fd, mode), 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

TEST_F(Instance, ReaderKeepsInsideTheBlockAndIgnoresForeignOnes) {
  const std::string block = id_ + "MMF";
  struct Case {
    std::string bytes;
    mode_t mode;
    std::string expected;
  } cases[] = {
      {std::string("\x03\0\0\0abc", 7), 0600, "abc"},
      {std::string("\x02\0\0\0abc", 7), 0600, "ab"},
      {std::string("\x04\0\0\0abc", 7), 0600, ""},          // one byte too many
      {std::string("\xff\xff\xff\xff" "abc", 7), 0600, ""},  // 4 GiB claimed
      {std::string("\0\0\0\0", 4), 0600, ""},
      {std::string("\x01\0\0", 3), 0600, ""},               // no room for the length
      {"", 0600, ""},
      {std::string("\x03\0\0\0abc", 7), 0644, ""},          // readable by others
  };
  for (const Case& c : cases) {
    RawBlock(block, c.bytes, c.mode);
    EXPECT_EQ(ReadHandOver(block), c.expected) << testing::PrintToString(c.bytes) << " " << c.mode;
  }
  if (::geteuid() == 0) {
    RawBlock(block, std::string("\x03\0\0\0abc", 7), 0600);
    const std::string path = HandOverBlockPath(block);
    ASSERT_EQ(::chown(path.c_str(), 12345, 12345), 0);
    EXPECT_EQ(ReadHandOver(block), "") << "another user's block";
  }
  // A link to a block, and a pipe that would never deliver: nothing, at once.
  RawBlock(id_ + "real", std::string("\x03\0\0\0abc", 7), 0600);
  ::unlink(HandOverBlockPath(block).c_str());
  ASSERT_EQ(::symlink(HandOverBlockPath(id_ + "real").c_str(), HandOverBlockPath(block).c_str()), 0);
  EXPECT_EQ(ReadHandOver(block), "");
  ::unlink(HandOverBlockPath(block).c_str());
  ASSERT_EQ(::mkfifo(HandOverBlockPath(block).c_str(), 0600), 0);
  EXPECT_EQ(ReadHandOver(block), "");
  // A block left behind by an earlier run is replaced by the next writer.
  RawBlock(block, std::string("\x03\0\0\0old", 7), 0644);
  {
    THandOverBlock written = WriteHandOver(block, "new text");
    ASSERT_TRUE(written.Written());
    EXPECT_EQ(ReadHandOver(block), "new text");
  }
  for (const char* name : {"a/b", "", ".", ".."}) {
    EXPECT_FALSE(WriteHandOver(name, "x").Written()) << name;
    EXPECT_EQ(ReadHandOver(name), "") << name;
  }
}

// ---- command lines

TEST(HandOverText, SplitTable) {
  const std::set<std::string> files = {"/m/a", "/m/b", "/m/c", "/m/x y.mp3", "/m/d\""};
  auto exists = [&](const std::string& path) { return files.count(path) > 0; };
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    V expected;
  } cases[] = {
      {R"("/p" "/m/a")", {"/m/a"}},
      {R"("/p" "/m/a" "/m/b" "/m/c")", {"/m/a", "/m/b", "/m/c"}},
      {R"("/p"  "/m/a"  "/m/b")", {"/m/a", "/m/b"}},
      // one-blank parts are taken off before two-blank ones
      {R"("/p" "/m/b"  "/m/a" "/m/c")", {"/m/c"}},
      {R"("/p" "/m/b"  "/m/a")", {"/m/b", "/m/a"}},
      // the program path ends at the first one-blank separator, wherever it is
      {R"("/p"  "/m/a" "/m/b"  "/m/c")", {"/m/b", "/m/c"}},
      {R"("/p" "/m/x y.mp3")", {"/m/x y.mp3"}},
      {R"("/p" "/m/missing" "/m/a" "/m/gone")", {"/m/a"}},
      {R"("/p")", {}},
      {R"("/p" /m/a)", {}},  // unquoted argument
      {R"("/p" "/m/a)", {}},  // no closing quote: the last character goes
      {R"("/p" "/m/d"")", {"/m/d\""}},
      {R"("/p" "")", {}},
      {R"("/p" ")", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitHandOver(c.text, exists), c.expected) << c.text;
}

TEST(HandOverText, CommandLineSplitsBackToExistingFiles) {
  test::TempDir dir;
  const std::string a = dir.Write("a b.mp3", "x");
  const std::string m3u = dir.Write("list.m3u", "");
  ::mkdir(dir.File("folder").c_str(), 0700);

  char* old = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  const char* argv[] = {"vorlamp", "list.m3u", a.c_str(), "missing.mp3", "folder"};
  const std::string line = CompleteCommandLine(5, argv);
  ASSERT_EQ(::chdir(old), 0);
  std::free(old);

  EXPECT_EQ(line, "\"vorlamp\" \"" + m3u + "\" \"" + a + "\" \"missing.mp3\" \"" +
                      dir.File("folder") + "\"");
  EXPECT_EQ(SplitHandOver(line), (std::vector<std::string>{m3u, a}));
  EXPECT_EQ(QuoteCommandLine({"/p"}), "\"/p\"");
  EXPECT_EQ(SplitHandOver(QuoteCommandLine({"/p"})), std::vector<std::string>{});
}

// ---- the message

// The running instance's side as the window wires it: reads the block when
// the message arrives.
struct TReceiver {
  explicit TReceiver(const std::string& id) {
    QObject::connect(&server, &THandOverServer::HandOverMessage, [this, id] {
      texts.push_back(ReadHandOver(id + "MMF"));
    });
  }
  THandOverServer server;
  std::vector<std::string> texts;
};

TEST_F(Instance, SecondInstancesHandOverToTheRunningOne) {
  TInstanceLock lock;
  ASSERT_EQ(lock.TryAcquire(id_), TInstanceLock::TResult::Held);
  TReceiver receiver(id_);
  ASSERT_TRUE(receiver.server.Listen(id_));

  // Two second starts at once take their turns; both reach the running one.
  const std::string lines[] = {R"("/p" "/m/one.mp3")", R"("/p" "/m/two.mp3")"};
  std::vector<pid_t> children;
  for (const std::string& line : lines) {
    children.push_back(Fork([&] {
      TInstanceLock mine;
      if (mine.TryAcquire(id_) != TInstanceLock::TResult::OtherHolds) return 9;
      return RunSecondInstance(id_, line);
    }));
  }
  for (pid_t child : children) EXPECT_EQ(WaitRunningEvents(child), 0);
  EXPECT_EQ(std::set<std::string>(receiver.texts.begin(), receiver.texts.end()),
            std::set<std::string>(std::begin(lines), std::end(lines)));
  EXPECT_EQ(receiver.texts.size(), 2u);
  EXPECT_EQ(ReadHandOver(id_ + "MMF"), "") << "the block goes with the second instance";

  // The sender learns that it was read.
  const pid_t child = Fork([&] { return static_cast<int>(SendHandOverMessage(id_, 5000)); });
  EXPECT_EQ(WaitRunningEvents(child), static_cast<int>(THandOverSend::Acknowledged));
  EXPECT_EQ(receiver.texts.size(), 3u);
}

// Connects to path and sends bytes; returns what the listener answered
// within the wait ("" when it closed or said nothing).
std::string RawExchange(const std::string& path, const std::string& bytes) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  std::string answer = "no connection";
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    answer.clear();
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
      pollfd p {fd, POLLIN, 0};
      char c = 0;
      if (::poll(&p, 1, 3000) == 1 && ::recv(fd, &c, 1, 0) == 1) answer = c;
    }
  }
  ::close(fd);
  return answer;
}

TEST_F(Instance, MessagesOffTheProtocolAreIgnored) {
  TReceiver receiver(id_);
  ASSERT_TRUE(receiver.server.Listen(id_));
  const std::string path = HandOverSocketPath(id_);
  const std::string message(kHandOverMessage);
  const std::string wrong[] = {"GET / HTTP/1.0\n", message + "more", message.substr(0, 5) + "x"};
  for (const std::string& bytes : wrong) {
    const pid_t child = Fork([&] { return RawExchange(path, bytes) == "" ? 0 : 1; });
    EXPECT_EQ(WaitRunningEvents(child), 0) << bytes;
  }
  EXPECT_TRUE(receiver.texts.empty());

  // Another user: kept out by the folder, and refused by the listener even
  // when the folder and socket are opened up.
  if (::geteuid() == 0) {
    auto asOtherUser = [&] {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 8;
      const std::string answer = RawExchange(path, message);
      return answer == "no connection" ? 1 : answer == "" ? 2 : 3;
    };
    EXPECT_EQ(WaitRunningEvents(Fork(asOtherUser)), 1);
    ASSERT_EQ(::chmod(runtimeDir_.Path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    EXPECT_EQ(WaitRunningEvents(Fork(asOtherUser)), 2);
    ASSERT_EQ(::chmod(runtimeDir_.Path().c_str(), 0700), 0);
    EXPECT_TRUE(receiver.texts.empty());
  }

  // A message split over two writes still counts.
  const pid_t child = Fork([&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return 1;
    ::send(fd, message.data(), 4, MSG_NOSIGNAL);
    ::usleep(100000);
    ::send(fd, message.data() + 4, message.size() - 4, MSG_NOSIGNAL);
    pollfd p {fd, POLLIN, 0};
    char c = 0;
    return ::poll(&p, 1, 3000) == 1 && ::recv(fd, &c, 1, 0) == 1 && c == kHandOverAck ? 0 : 2;
  });
  EXPECT_EQ(WaitRunningEvents(child), 0);
  EXPECT_EQ(receiver.texts.size(), 1u);
}

// What a killed instance leaves: a bound socket file nobody listens on.
bool LeaveStaleSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return bound;
}

TEST_F(Instance, SocketFileOfACrashedInstanceDoesNotStopTheNext) {
  const std::string path = HandOverSocketPath(id_);
  ASSERT_TRUE(LeaveStaleSocket(path));
  EXPECT_EQ(SendHandOverMessage(id_, 200), THandOverSend::NoListener);
  ::unlink(path.c_str());
  EXPECT_EQ(SendHandOverMessage(id_, 200), THandOverSend::NoListener);

  ASSERT_TRUE(LeaveStaleSocket(path));
  TReceiver receiver(id_);
  ASSERT_TRUE(receiver.server.Listen(id_));
  const pid_t child = Fork([&] { return RunSecondInstance(id_, R"("/p" "/m/a")"); });
  EXPECT_EQ(WaitRunningEvents(child), 0);
  EXPECT_EQ(receiver.texts, std::vector<std::string>{R"("/p" "/m/a")"});
}

// The names a per-user shared-memory block would have in /dev/shm are open
// to every local user: taking them first must not stop this user's hand-over.
// A folder there cannot be removed even by root, who passes the sticky bit.
TEST_F(Instance, NamesTakenInSharedMemoryDoNotBlockTheHandOver) {
  struct stat shm {};
  if (::stat("/dev/shm", &shm) != 0) GTEST_SKIP() << "no /dev/shm here";
  const std::string block = id_ + "MMF";
  const std::string squatted[] = {"/dev/shm/" + block + "." + std::to_string(::geteuid()),
                                  "/dev/shm/" + block};
  for (const std::string& path : squatted) {
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
  }
  TInstanceLock lock;
  ASSERT_EQ(lock.TryAcquire(id_), TInstanceLock::TResult::Held);
  TReceiver receiver(id_);
  ASSERT_TRUE(receiver.server.Listen(id_));
  const std::string line = R"("/p" "/m/a.mp3")";
  const pid_t child = Fork([&] { return RunSecondInstance(id_, line); });
  EXPECT_EQ(WaitRunningEvents(child), 0);
  for (const std::string& path : squatted) ::rmdir(path.c_str());
  EXPECT_EQ(receiver.texts, std::vector<std::string>{line});
}

// Holds a block written under another runtime folder (another session's
// second instance waiting for its player) until the returned pipe is closed.
pid_t HoldBlockElsewhere(const std::string& folder, const std::string& block,
                         const std::string& text, int* release) {
  int ready[2], hold[2];
  if (::pipe(ready) != 0 || ::pipe(hold) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    ::close(hold[1]);
    {
      const THandOverBlock written = WriteHandOver(block, text);
      const char state = written.Written() ? 'w' : 'n';
      char c;
      if (::write(ready[1], &state, 1) == 1)
        while (::read(hold[0], &c, 1) > 0) {}
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  char state = 0;
  pollfd p {ready[0], POLLIN, 0};
  if (::poll(&p, 1, 10000) != 1 || ::read(ready[0], &state, 1) != 1 || state != 'w') {
    ::close(hold[1]);
    *release = -1;
  } else {
    *release = hold[1];
  }
  ::close(ready[0]);
  return pid;
}

// Two sessions of one user (a second seat, a remote login) each have a
// runtime folder and a player of their own; hand-overs stay in their session.
TEST_F(Instance, EachRuntimeFolderHasItsOwnInstance) {
  test::TempDir otherSession;
  {
    TScopedEnv other("XDG_RUNTIME_DIR", otherSession.Path());
    TInstanceLock otherLock;
    EXPECT_EQ(otherLock.TryAcquire(id_), TInstanceLock::TResult::Held);
    TInstanceLock mine;
    EXPECT_EQ(mine.TryAcquire(id_), TInstanceLock::TResult::OtherHolds);
  }
  TInstanceLock lock;
  ASSERT_EQ(lock.TryAcquire(id_), TInstanceLock::TResult::Held) << "the other session's lock";

  int release = -1;
  const pid_t holder =
      HoldBlockElsewhere(otherSession.Path(), id_ + "MMF", R"("/p" "/other/b.mp3")", &release);
  ASSERT_GE(release, 0);
  TReceiver receiver(id_);
  ASSERT_TRUE(receiver.server.Listen(id_));
  // A message without a block of this session's reads nothing; one with a
  // block reads that one.
  EXPECT_EQ(WaitRunningEvents(Fork([&] { return static_cast<int>(SendHandOverMessage(id_, 5000)); })),
            static_cast<int>(THandOverSend::Acknowledged));
  const std::string line = R"("/p" "/m/a.mp3")";
  EXPECT_EQ(WaitRunningEvents(Fork([&] { return RunSecondInstance(id_, line); })), 0);
  EXPECT_EQ(receiver.texts, (std::vector<std::string>{"", line}));
  {
    TScopedEnv other("XDG_RUNTIME_DIR", otherSession.Path());
    EXPECT_EQ(ReadHandOver(id_ + "MMF"), R"("/p" "/other/b.mp3")") << "left alone";
  }
  ::close(release);
  EXPECT_EQ(Wait(holder), 0);
}

TEST_F(Instance, SecondInstanceWithoutAnAnswerEndsInTime) {
  // The running instance is still starting: its lock is held but nobody
  // listens yet. The second one gives up at the end of its wait.
  TInstanceLock lock;
  ASSERT_EQ(lock.TryAcquire(id_), TInstanceLock::TResult::Held);
  const pid_t child = Fork([&] { return RunSecondInstance(id_, R"("/p" "/m/a")"); });
  EXPECT_EQ(WaitRunningEvents(child), 0);
  EXPECT_EQ(ReadHandOver(id_ + "MMF"), "");

  // A listener that starts while the second instance waits still gets it.
  TReceiver receiver(id_);
  const pid_t late = Fork([&] { return static_cast<int>(SendHandOverMessage(id_, 5000)); });
  QTest::qWait(300);
  ASSERT_TRUE(receiver.server.Listen(id_));
  EXPECT_EQ(WaitRunningEvents(late), static_cast<int>(THandOverSend::Acknowledged));
  EXPECT_EQ(receiver.texts.size(), 1u);
}

}  // namespace
}  // namespace vrl
