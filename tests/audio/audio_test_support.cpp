/*
 * Implements the audio test helpers: fixture and decoder paths built from build-time directory
 * macros, reference decodes read straight through a decoder's function table, a hand parser for
 * 16-bit PCM WAV and a strict reader for the float WAV the render tool writes, offline rendering,
 * sample comparisons and a watchdog that aborts a hanging run. Frames are interleaved stereo, so
 * frame f is samples 2f and 2f+1, and every frame offset is doubled before it indexes a vector.
 */
#include "tests/audio/audio_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/wait.h>

#include "platform/audio/vrl_decoder_module.h"
#include "platform/audio/vrl_ffmpeg_decoder_api.h"
#include "tests/support/temp_dir.h"

namespace vrl::test {

std::string AudioFixture(const std::string& name) { return std::string(VRL_TEST_DATA_DIR) + "/audio/" + name; }

std::string DecoderDir() { return std::string(VRL_BINARY_DIR) + "/bin/decoder"; }

std::string AddOnPath(const std::string& name) { return DecoderDir() + "/dec_" + name + ".so"; }

TFrames DecodeFile(const std::string& path, const std::string& addOn, int64_t* length) {
  // An empty addOn picks the built-in decoder table, otherwise the named add-on file is loaded; if
  // either fails, or the file does not open, the result is empty.
  std::shared_ptr<TDecoderModule> decoder =
      addOn.empty() ? TDecoderModule::FromApi(FfmpegDecoderApi<TDecoderFormats::BuiltIn>())
                     : TDecoderModule::Load(AddOnPath(addOn));
  TFrames out;
  if (!decoder) return out;
  const VrlDecoderApi& api = decoder->Api();
  void* d = api.open(path.c_str(), 0, 44100, nullptr, nullptr);
  if (!d) return out;
  // The length is written only after a successful open, so a failed open leaves the caller's
  // preset value (the decoder test uses -2) untouched.
  if (length) *length = api.length(d);
  std::vector<float> chunk(4096 * 2);
  // read returns frames, two floats each, so got * 2 samples are copied per chunk of at most 4096
  // frames; the loop ends at 0 or a negative return.
  for (int64_t got; (got = api.read(d, chunk.data(), 4096)) > 0;)
    out.insert(out.end(), chunk.begin(), chunk.begin() + got * 2);
  api.close(d);
  return out;
}

TFrames ReadPcmWav(const std::string& path) {
  const std::string bytes = ReadFile(path);
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  TFrames out;
  int channels = 0;
  // Chunks are walked from byte 12, past the RIFF header and the WAVE tag, with little-endian
  // fields assembled byte by byte.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const size_t size = u32(at + 4);
    if (id == "fmt " && at + 12 <= bytes.size()) channels = static_cast<int>(u16(at + 10));
    // Only 1 or 2 channels are accepted; any other count leaves channels unusable, so the data
    // chunk is skipped and the result stays empty.
    if (id == "data" && (channels == 1 || channels == 2)) {
      // The data is clipped to the file's end and a partial trailing frame is ignored.
      const size_t end = std::min(bytes.size(), at + 8 + size);
      for (size_t p = at + 8; p + 2 * channels <= end; p += 2 * channels) {
        // Signed 16-bit over 32768 gives [-1, 1): 0x8000 becomes -1.0, 0x7FFF just under 1.0.
        const float l = static_cast<int16_t>(u16(p)) / 32768.0f;
        const float r = channels == 2 ? static_cast<int16_t>(u16(p + 2)) / 32768.0f : l;
        out.push_back(l);
        out.push_back(r);
      }
      break;
    }
    // Chunks are padded to even length: a chunk of size 5 advances 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
  return out;
}

int RunRenderTool(const std::string& args, const std::string& errFile) {
  const std::string tool = std::string(VRL_BINARY_DIR) + "/bin/vorlamp-render";
  const std::string command =
      "timeout 300 " + tool + " " + args + " 2>'" + (errFile.empty() ? "/dev/null" : errFile) + "'";
  const int status = std::system(command.c_str());
  // The tool's exit code when it exited normally, -1 when it ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TFrames ReadFloatWav(const std::string& path) {
  const std::string bytes = ReadFile(path);
  TFrames out;
  // Only one fixed 58-byte header layout passes: format tag 3 (IEEE float) at byte 20, two
  // channels at byte 22, "data" at byte 50 and its size at 54, which must match the file length
  // exactly.
  if (bytes.size() < 58 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0 ||
      bytes[20] != 3 || bytes[22] != 2 || bytes.compare(50, 4, "data") != 0)
    return out;
  uint32_t size;
  std::memcpy(&size, bytes.data() + 54, 4);
  if (58 + static_cast<size_t>(size) != bytes.size()) return out;
  out.resize(size / sizeof(float));
  std::memcpy(out.data(), bytes.data() + 58, size);
  return out;
}

TFrames Render(TAudioLibrary& library, size_t frames, size_t chunk) {
  TFrames out(frames * 2);
  // The last chunk is shortened: 2500 frames with chunk 1024 render 1024, 1024 and 452, and syncs
  // fire at chunk boundaries.
  for (size_t done = 0; done < frames; done += chunk) {
    const size_t n = std::min(chunk, frames - done);
    library.Render(out.data() + done * 2, n);
    library.DispatchSyncs();
  }
  return out;
}

size_t CountDiffering(const TFrames& a, size_t aFrom, const TFrames& b, size_t bFrom, size_t frames, float tolerance) {
  size_t n = 0;
  for (size_t i = 0; i < frames * 2; ++i) {
    const size_t ia = aFrom * 2 + i, ib = bFrom * 2 + i;
    // A position past the end of either vector counts as differing, so a short decode fails
    // instead of passing.
    if (ia >= a.size() || ib >= b.size() || std::fabs(a[ia] - b[ib]) > tolerance) ++n;
  }
  return n;
}

float MaxDifference(const TFrames& a, size_t aFrom, const TFrames& b, size_t bFrom, size_t frames) {
  float m = 0;
  for (size_t i = 0; i < frames * 2; ++i) {
    const size_t ia = aFrom * 2 + i, ib = bFrom * 2 + i;
    if (ia >= a.size() || ib >= b.size()) return INFINITY;
    m = std::max(m, std::fabs(a[ia] - b[ib]));
  }
  return m;
}

int BestLag(const TFrames& a, const TFrames& b, int maxLag) {
  // Only the left channel is compared, over frames maxLag to n - maxLag so that i + lag stays
  // inside b; with maxLag 1500 and n 9001 that is frames 1500..7500. A strict less-than keeps the
  // most negative lag on ties.
  const int n = static_cast<int>(std::min(FrameCount(a), FrameCount(b)));
  const int from = maxLag, to = n - maxLag;
  int best = 0;
  double bestError = INFINITY;
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    double e = 0;
    for (int i = from; i < to; ++i) {
      const double d = a[2 * i] - b[2 * (i + lag)];
      e += d * d;
    }
    if (e < bestError) {
      bestError = e;
      best = lag;
    }
  }
  return best;
}

bool IsSilent(const TFrames& a, size_t from, size_t frames) {
  // The range is clipped to the vector, so frames past its end count as silent.
  for (size_t i = from * 2; i < (from + frames) * 2 && i < a.size(); ++i)
    if (a[i] != 0.0f) return false;
  return true;
}

float Peak(const TFrames& a, size_t from, size_t frames) {
  float m = 0;
  for (size_t i = from * 2; i < (from + frames) * 2 && i < a.size(); ++i) m = std::max(m, std::fabs(a[i]));
  return m;
}

void FinishesWithin(std::chrono::seconds limit, const char* what, std::function<void()> work) {
  struct TDone {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  // Shared, so that a thread still running after an abandoned wait touches
  // nothing of the caller's; the run aborts then anyway.
  auto state = std::make_shared<TDone>();
  // Detached because a hung work can neither be joined nor stopped; the shared state keeps the
  // mutex alive for it.
  std::thread([state, work = std::move(work)] {
    work();
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->done = true;
    }
    state->changed.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(state->mutex);
  if (state->changed.wait_for(lock, limit, [&] { return state->done; })) return;
  ADD_FAILURE() << what << " did not finish within " << limit.count() << " s";
  // Flushed so the output so far is not lost to the abort.
  std::fflush(stdout);
  std::fprintf(stderr, "%s hangs: the test run is aborted\n", what);
  std::abort();
}

}  // namespace vrl::test
