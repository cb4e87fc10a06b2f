// vorlamp-render [--overlap MS] [--no-fade] OUT.wav FILE...
//
// Plays the files through the engine on the offline device, chaining them as
// the player chains a playlist in Default mode (the next file after each
// OnNextStarted, Stop at OnQueueEnd), and writes what the output would have
// played to OUT.wav (float, stereo, 44100 Hz). Exit status: 0 done, 1 a file
// could not be played or OUT.wav not written, 2 wrong arguments.

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "audio/vrl_bass_fader.h"
#include "tools/vorlamp-render/vrl_wav_writer.h"

namespace {

constexpr size_t kChunkFrames = 1024;

// Notices go straight into a queue that the render loop drains between chunks.
class TNoticeQueue : public vrl::TNoticeTarget {
 public:
  void PostTransitionNotice(const vrl::TransitionNotice& notice) override {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(notice);
  }
  bool Pop(vrl::TransitionNotice& notice) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return false;
    notice = queue_.front();
    queue_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::deque<vrl::TransitionNotice> queue_;
};

// The folder of this executable: its decoder folder lies beside it.
std::string ProgramFolder(const char* argv0) {
  std::error_code ec;
#ifdef __linux__
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
#else
  std::filesystem::path self;
  ec = std::make_error_code(std::errc::not_supported);
#endif
  if (ec) self = std::filesystem::absolute(argv0, ec);
  return ec ? std::string(".") : self.parent_path().string();
}

int Usage() {
  std::fprintf(stderr, "usage: vorlamp-render [--overlap MS] [--no-fade] OUT.wav FILE...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int overlap = 0;
  bool fade = true;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--overlap" && i + 1 < argc) {
      char* end = nullptr;
      const long v = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || v < 0 || v > 600000) return Usage();
      overlap = static_cast<int>(v);
    } else if (a == "--no-fade") {
      fade = false;
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else {
      args.push_back(a);
    }
  }
  if (args.size() < 2) return Usage();
  const std::string out = args[0];
  const std::vector<std::string> files(args.begin() + 1, args.end());

  TNoticeQueue window;
  vrl::Tbassfader engine(window, vrl::kOfflineDevice);
  size_t cursor = 0;
  bool queueEnded = false;
  int status = 0;
  auto nextAfter = [&](size_t i) { return i + 1 < files.size() ? files[i + 1] : std::string(); };
  engine.SetOnNextStarted([&](vrl::Tbassfader& e, const std::string& name) {
    ++cursor;
    if (e.GetStatus() == 0) {
      std::fprintf(stderr, "vorlamp-render: cannot play %s\n", name.c_str());
      status = 1;
    }
    e.SetNextFile(nextAfter(cursor));
  });
  engine.SetOnQueueEnd([&](vrl::Tbassfader& e) {
    e.Stop(0);
    queueEnded = true;
  });
  engine.SetTransition(overlap, true, fade);
  engine.SetPluginFolder(ProgramFolder(argv[0]) + "/decoder");
  engine.SetNextFile(nextAfter(0));
  if (!engine.Open(files[0], 0, true)) {
    std::fprintf(stderr, "vorlamp-render: cannot play %s\n", files[0].c_str());
    status = 1;
  }

  vrl::TWavWriter wav(out, engine.Library().Rate());
  if (!wav.Open()) {
    std::fprintf(stderr, "vorlamp-render: %s\n", wav.Error().c_str());
    return 1;
  }
  std::vector<float> chunk(kChunkFrames * 2);
  vrl::TAudioLibrary& lib = engine.Library();
  // Render until nothing is audible and no transition is pending: the queue
  // has ended, or a file that could not be opened halted the chain.
  for (;;) {
    lib.Render(chunk.data(), kChunkFrames);
    if (!wav.Append(chunk.data(), kChunkFrames)) {
      std::fprintf(stderr, "vorlamp-render: %s\n", wav.Error().c_str());
      return 1;
    }
    lib.DispatchSyncs();
    vrl::TransitionNotice notice;
    bool handled = false;
    while (window.Pop(notice)) {
      notice.Engine->RunTransition(notice);
      handled = true;
    }
    if (!handled && lib.AudibleCount() == 0 && (queueEnded || engine.GetStatus() == 0)) break;
  }
  if (!wav.Finish()) {
    std::fprintf(stderr, "vorlamp-render: %s\n", wav.Error().c_str());
    return 1;
  }
  return status;
}
