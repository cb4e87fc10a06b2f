// Figures of the audio library and engine for MP3, Ogg Vorbis and FLAC:
//   decode-and-mix speed on the offline device, as a multiple of real time;
//   CPU share of real-time playback through the null device (device 0);
//   time from Open to the first mixed frame;
//   memory per open stream (heap: decoder state and its frame buffer).
// Input files of 60 s are made once with the ffmpeg program in a temporary folder.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/vrl_bass_fader.h"

namespace {

using Clock = std::chrono::steady_clock;

class TNullWindow : public vrl::TNoticeTarget {
 public:
  void PostTransitionNotice(const vrl::TransitionNotice&) override {}
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Heap in use (small blocks and mapped ones): freed memory that stays
// resident would hide new allocations from the resident size.
double HeapKiB() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / 1024.0;
}

std::string ProgramFolder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return std::filesystem::path(std::string(buf, static_cast<size_t>(n))).parent_path().string();
}

struct TFormat {
  const char* name;
  const char* file;
  const char* codec;
};

double OfflineSpeed(const std::string& path, double duration) {
  TNullWindow window;
  vrl::Tbassfader engine(window, vrl::kOfflineDevice);
  engine.SetPluginFolder(ProgramFolder() + "/decoder");
  std::vector<float> buffer(4096 * 2);
  const auto start = Clock::now();
  if (!engine.Open(path, 0, true)) return 0;
  while (engine.Library().AudibleCount() > 0) engine.Library().Render(buffer.data(), 4096);
  return duration / Seconds(Clock::now() - start);
}

double OpenToFirstFrameMs(const std::string& path) {
  TNullWindow window;
  vrl::Tbassfader engine(window, vrl::kOfflineDevice);
  engine.SetPluginFolder(ProgramFolder() + "/decoder");
  std::vector<double> times;
  float buffer[64 * 2];
  for (int i = 0; i < 15; ++i) {
    const auto start = Clock::now();
    engine.Open(path, 0, true);
    engine.Library().Render(buffer, 64);  // waits for the first decoded frames
    times.push_back(Seconds(Clock::now() - start) * 1000.0);
    engine.Stop(0);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double PlaybackCpuShare(const std::string& path) {
  TNullWindow window;
  vrl::Tbassfader engine(window, vrl::kNoSoundDevice);
  engine.SetPluginFolder(ProgramFolder() + "/decoder");
  if (!engine.Open(path, 0, true)) return -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double cpu0 = CpuSeconds();
  const auto wall0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  return (CpuSeconds() - cpu0) / Seconds(Clock::now() - wall0);
}

double KiBPerStream(const std::string& path) {
  vrl::TAudioLibrary lib;
  lib.Init(vrl::kOfflineDevice, 44100);
  lib.PluginLoad(ProgramFolder() + "/decoder/dec_flac.so");
  constexpr int kStreams = 16;
  // One stream first, so that code and shared tables are counted only once.
  const vrl::TStreamHandle first = lib.StreamCreateFile(path);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double before = HeapKiB();
  std::vector<vrl::TStreamHandle> streams;
  for (int i = 0; i < kStreams; ++i) streams.push_back(lib.StreamCreateFile(path));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // let every decoder fill its buffer
  const double after = HeapKiB();
  for (vrl::TStreamHandle h : streams) lib.StreamFree(h);
  lib.StreamFree(first);
  return (after - before) / kStreams;
}

}  // namespace

int main() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vorlamp-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  constexpr double kDuration = 60.0;
  const TFormat formats[] = {{"MP3", "in.mp3", "-c:a libmp3lame -b:a 192k"},
                             {"Ogg Vorbis", "in.ogg", "-c:a libvorbis -q:a 5"},
                             {"FLAC", "in.flac", "-c:a flac"}};
  std::printf("bench_audio: %.0f s stereo 44.1 kHz inputs; %u hardware threads\n", kDuration,
              std::thread::hardware_concurrency());
  for (const TFormat& f : formats) {
    const std::string path = (dir / f.file).string();
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i \"sine=frequency=440:duration=60\" -f lavfi -i "
                             "\"anoisesrc=duration=60:amplitude=0.1:seed=1\" -filter_complex amerge=inputs=2 -ar 44100 " +
                             std::string(f.codec) + " \"" + path + "\"";
    if (std::system(make.c_str()) != 0) {
      std::printf("%s: cannot make the input (is the ffmpeg program installed?)\n", f.name);
      continue;
    }
    const double speed = OfflineSpeed(path, kDuration);
    const double openMs = OpenToFirstFrameMs(path);
    const double kib = KiBPerStream(path);
    const double cpu = PlaybackCpuShare(path);
    std::printf("%-10s  offline decode+mix %7.0fx real time | playback CPU %5.2f%% of one core | "
                "Open to first mixed frame %6.2f ms | %6.0f KiB per open stream\n",
                f.name, speed, cpu * 100.0, openMs, kib);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
