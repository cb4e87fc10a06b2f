// Figures of the audio library and engine for MP3, Ogg Vorbis, FLAC, a
// 96 kHz 24-bit FLAC (resampled to the output rate), an MP3 played with a
// loudness gain (-6 dB) and a 5.1 FLAC (mixed down to stereo):
//   decode-and-mix speed on the offline device, as a multiple of real time;
//   CPU share of real-time playback through the null device (device 0);
//   time from Open to the first mixed frame;
//   memory per open stream (heap: decoder state and its frame buffer).
//   resampling quality: level of tones near the top of the band and of the
//   aliases of tones above the output's Nyquist frequency, from 48 and 96 kHz.
// Input files of 60 s are made once with the ffmpeg program in a temporary folder.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/vrl_bass_fader.h"
#include "platform/audio/vrl_decoder_module.h"
#include "platform/audio/vrl_ffmpeg_decoder_api.h"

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
  float gain = 1.0f;  // the loudness factor the stream plays with
};

bool RunFfmpeg(const std::string& arguments) {
  const std::string command = "ffmpeg -nostdin -v error -y " + arguments;
  return std::system(command.c_str()) == 0;
}

// Amplitude of frequency hz in the left channel of frames [from, from + n),
// Hann-windowed so that neighbouring tones do not leak into the figure.
double ToneAmplitude(const std::vector<float>& frames, size_t from, size_t n, double hz, double rate) {
  double re = 0, im = 0, weights = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n));
    const double phase = 2 * M_PI * hz * static_cast<double>(i) / rate;
    re += w * frames[(from + i) * 2] * std::cos(phase);
    im += w * frames[(from + i) * 2] * std::sin(phase);
    weights += w;
  }
  return 2 * std::sqrt(re * re + im * im) / weights;
}

std::vector<float> DecodeAt44100(const std::string& path) {
  std::vector<float> out;
  const VrlDecoderApi* api = vrl::FfmpegDecoderApi<vrl::TDecoderFormats::BuiltIn>();
  void* d = api->open(path.c_str(), 0, 44100, nullptr, nullptr);
  if (!d) return out;
  std::vector<float> chunk(4096 * 2);
  for (int64_t got; (got = api->read(d, chunk.data(), 4096)) > 0;)
    out.insert(out.end(), chunk.begin(), chunk.begin() + got * 2);
  api->close(d);
  return out;
}

// dB of a 2 s tone of amplitude 0.5 at rate, measured at measureHz after
// decoding to 44.1 kHz; -999 when it cannot be made or decoded.
double ResampledLevelDb(const std::filesystem::path& dir, int rate, double toneHz, double measureHz) {
  const std::string path = (dir / "tone.wav").string();
  char arguments[256];
  std::snprintf(arguments, sizeof arguments, "-f lavfi -i \"aevalsrc=0.5*sin(2*PI*%g*t):s=%d:d=2\" -c:a pcm_f32le \"%s\"",
                toneHz, rate, path.c_str());
  if (!RunFfmpeg(arguments)) return -999;
  const std::vector<float> out = DecodeAt44100(path);
  if (out.size() < 2 * 80000) return -999;
  const double a = ToneAmplitude(out, 12000, 65536, measureHz, 44100);
  return 20 * std::log10(a / 0.5 + 1e-30);
}

void PrintResamplingQuality(const std::filesystem::path& dir) {
  for (int rate : {48000, 96000}) {
    std::printf("resampling %2d kHz -> 44.1 kHz: level at", rate / 1000);
    for (double hz : {1000.0, 19000.0, 20000.0}) std::printf(" %2.0f kHz %+.3f dB", hz / 1000, ResampledLevelDb(dir, rate, hz, hz));
    std::printf(" | alias of");
    for (double hz : {22500.0, 23000.0, 24000.0})
      if (hz < rate / 2) std::printf(" %.1f kHz %6.1f dB", hz / 1000, ResampledLevelDb(dir, rate, hz, 44100 - hz));
    std::printf("\n");
  }
}

// Multiples of real time: by the wall clock, and per second of CPU time used
// by all threads (which a busy machine does not distort).
struct TSpeed {
  double wall = 0, cpu = 0;
};

TSpeed OfflineSpeed(const std::string& path, double duration, float gain) {
  TNullWindow window;
  vrl::Tbassfader engine(window, vrl::kOfflineDevice);
  engine.SetPluginFolder(ProgramFolder() + "/decoder");
  std::vector<float> buffer(4096 * 2);
  const auto start = Clock::now();
  const double cpu0 = CpuSeconds();
  if (!engine.Open(path, 0, true, {}, gain)) return {};
  while (engine.Library().AudibleCount() > 0) engine.Library().Render(buffer.data(), 4096);
  return {duration / Seconds(Clock::now() - start), duration / (CpuSeconds() - cpu0)};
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

double PlaybackCpuShare(const std::string& path, float gain) {
  TNullWindow window;
  vrl::Tbassfader engine(window, vrl::kNoSoundDevice);
  engine.SetPluginFolder(ProgramFolder() + "/decoder");
  if (!engine.Open(path, 0, true, {}, gain)) return -1;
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
  const TFormat formats[] = {{"MP3", "in.mp3", "-ar 44100 -c:a libmp3lame -b:a 192k"},
                             {"Ogg Vorbis", "in.ogg", "-ar 44100 -c:a libvorbis -q:a 5"},
                             {"FLAC", "in.flac", "-ar 44100 -c:a flac"},
                             {"FLAC 96/24", "in96.flac", "-ar 96000 -c:a flac -sample_fmt s32"},
                             {"MP3 -6 dB", "in.mp3", "-ar 44100 -c:a libmp3lame -b:a 192k", 0.5011872f},
                             {"FLAC 5.1", "in51.flac", "-ar 44100 -ac 6 -c:a flac"}};
  std::printf("bench_audio: %.0f s stereo inputs (44.1 kHz unless named); %u hardware threads\n", kDuration,
              std::thread::hardware_concurrency());
  for (const TFormat& f : formats) {
    const std::string path = (dir / f.file).string();
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i \"sine=frequency=440:duration=60\" -f lavfi -i "
                             "\"anoisesrc=duration=60:amplitude=0.1:seed=1\" -filter_complex amerge=inputs=2 " +
                             std::string(f.codec) + " \"" + path + "\"";
    if (std::system(make.c_str()) != 0) {
      std::printf("%s: cannot make the input (is the ffmpeg program installed?)\n", f.name);
      continue;
    }
    const TSpeed speed = OfflineSpeed(path, kDuration, f.gain);
    const double openMs = OpenToFirstFrameMs(path);
    const double kib = KiBPerStream(path);
    const double cpu = PlaybackCpuShare(path, f.gain);
    std::printf("%-10s  offline decode+mix %5.0fx real time (%5.0fx per CPU second) | playback CPU %5.2f%% of one core | "
                "Open to first mixed frame %6.2f ms | %6.0f KiB per open stream\n",
                f.name, speed.wall, speed.cpu, cpu * 100.0, openMs, kib);
  }
  PrintResamplingQuality(dir);
  std::filesystem::remove_all(dir);
  return 0;
}
