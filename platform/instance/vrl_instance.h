#pragma once
// One instance per user and runtime folder, and the hand-over of a second
// start's command line to the running instance.
//
// Four things named after the instance identifier, all in the user's runtime
// folder, where no other user can create a name:
// - the instance lock: an exclusive lock (flock) on the file "<id>.lock" in
//   the user's runtime folder. The kernel drops it when the holder ends, by
//   whatever means, so a crashed instance never blocks the next start;
// - the hand-over block "<id>MMF": a file of mode 0600, mapped by its writer,
//   holding a 32-bit little-endian length n and n bytes of command line,
//   exactly 4 + n bytes long;
// - the hand-over message: a connection to the local socket "<id>.sock" that
//   sends kHandOverMessage; the running instance answers with one byte once
//   it has read the block (see THandOverServer);
// - "<id>.turn", locked so that second instances take turns.
//
// So the instance is per runtime folder: two sessions of one user with
// folders of their own (a second seat, a remote login) have a player each,
// and never read each other's blocks. Nothing lives in a shared place such
// as /dev/shm, where another user could take a name first.
//
// The runtime folder is $XDG_RUNTIME_DIR when that is an absolute path to a
// folder of the user's without group or other access; otherwise the folder
// "vorlamp-<uid>" under $TMPDIR (else /tmp), created with mode 0700 and used
// only when it is a real folder (no symbolic link) owned by the user.
//
// Nothing here uses Qt; none of it throws. Every wait is bounded.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vrl {

// The program's instance identifier (38 characters, shaped like a GUID).
inline constexpr char kInstanceId[] = "{20E2AF55-D564-4F9B-811A-99471C096F59}";

// What the second instance sends over the socket, and the running instance's
// answer after it has read the block. Anything else on the socket is ignored.
inline constexpr std::string_view kHandOverMessage = "VRLHANDOVER1\n";
inline constexpr char kHandOverAck = 'A';

// How long a second instance waits for the running instance's answer.
inline constexpr int kHandOverWaitMs = 2000;

// The user's runtime folder (created if needed), without a trailing "/";
// empty when there is no safe one.
std::string RuntimeFolder();

// "<runtime folder>/<id>.lock" and "<runtime folder>/<id>.sock"; empty when
// there is no runtime folder.
std::string InstanceLockPath(const std::string& instanceId);
std::string HandOverSocketPath(const std::string& instanceId);
// "<runtime folder>/<blockName>"; empty when there is no runtime folder or
// the name is not a plain file name.
std::string HandOverBlockPath(const std::string& blockName);

// The instance lock, held for the life of the object (or of the process).
class TInstanceLock {
 public:
  enum class TResult {
    Held,          // this object holds the lock: run as the first instance
    OtherHolds,    // another process holds it: hand over and end
    Failed,        // no runtime folder or lock file: run as the first instance
  };

  TInstanceLock() = default;
  ~TInstanceLock();  // releases the lock
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // Tries once, without waiting. A lock of another TInstanceLock of the same
  // process counts as another holder. The lock file is not inherited by
  // programs this process starts.
  TResult TryAcquire(const std::string& instanceId);
  bool IsHeld() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

// A hand-over block created by WriteHandOver. The block lives as long as this
// object: the destructor removes its file, unless another block has taken
// the name meanwhile.
class THandOverBlock {
 public:
  THandOverBlock() = default;
  THandOverBlock(THandOverBlock&& other) noexcept;
  THandOverBlock& operator=(THandOverBlock&& other) noexcept;
  THandOverBlock(const THandOverBlock&) = delete;
  THandOverBlock& operator=(const THandOverBlock&) = delete;
  ~THandOverBlock();

  bool Written() const { return fd_ >= 0; }

 private:
  friend THandOverBlock WriteHandOver(const std::string&, std::string_view);
  void Remove();
  std::string path_;
  int fd_ = -1;
};

// Creates the block of exactly 4 + n bytes (mode 0600) and writes n and the
// text. A block of the same name left by an earlier run is replaced. On any
// failure (no runtime folder, a name that is no plain file name, a text
// longer than 16 MiB) nothing is written and the result's Written() is false.
THandOverBlock WriteHandOver(const std::string& blockName, std::string_view text);

// The text of the block, or empty when there is no block, it cannot be read,
// it is not the user's own (owner, mode without group or other access, a
// regular file, no symbolic link), it is shorter than 4 bytes or larger than
// 16 MiB (no command line is), or its length word claims more than the block
// holds. A length word claiming less gives that many bytes. Never reads past
// the block.
std::string ReadHandOver(const std::string& blockName);

// The arguments of a handed-over command line: a quoted program path followed
// by arguments each in double quotes, separated by `" "` (one blank) or
// `"  "` (two blanks).
// 1. The program path goes up to and including the first one-blank separator,
//    or, when there is none, the first two-blank separator; with neither the
//    text names no argument (empty result; an unquoted argument after the
//    program path is not recognised).
// 2. Then each part before a one-blank separator is taken off, in order;
// 3. then each part before a two-blank separator;
// 4. the remainder less its last character (the closing quote) is the last.
// A part is kept when exists(part) is true; the order is the order taken off.
std::vector<std::string> SplitHandOver(std::string_view text,
                                       const std::function<bool(const std::string&)>& exists);
// The same, keeping the parts that name an existing file (FileExists).
std::vector<std::string> SplitHandOver(std::string_view text);

// The complete command line of a process: each argument in double quotes,
// separated by one blank, the program path first. No quoting inside an
// argument: an argument containing `" "` does not split back as it was.
std::string QuoteCommandLine(const std::vector<std::string>& args);

// The second instance's command line from its argv: a relative argument that
// names an existing file or folder in the current folder becomes absolute (the
// running instance has a current folder of its own); the rest stand as given.
std::string CompleteCommandLine(int argc, const char* const* argv);

enum class THandOverSend {
  Acknowledged,  // the running instance read the block
  NoAnswer,      // sent, but no answer within the wait (or the connection ended)
  NoListener,    // no socket, nobody listening, or a listener of another user
};

// Connects to the instance's socket, sends kHandOverMessage and waits up to
// waitMs for the answer.
THandOverSend SendHandOverMessage(const std::string& instanceId, int waitMs = kHandOverWaitMs);

// The whole road of a second instance: writes the block instanceId + "MMF",
// sends the message (also when the block could not be written), waits up to
// about kHandOverWaitMs for the answer, removes the block and returns the
// process exit code (0). Concurrent second starts take their turns, each
// waiting at most about kHandOverWaitMs for its turn.
int RunSecondInstance(const std::string& instanceId, const std::string& commandLine);

}  // namespace vrl
