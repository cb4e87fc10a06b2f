// The cover decoder's figures: decoding time and the peak memory it adds, for
// an ordinary cover, a 3000 x 3000 one (baseline and progressive, whole and
// fitted to the panel) and a hostile progressive picture stating
// 15500 x 15500. The JPEGs are made here with libjpeg; the hostile one is a
// small progressive picture whose frame header states the huge size, which is
// all a decoder sees before it decides.
//
// bench_cover [RUNS]   (default 5)

#include <malloc.h>
#include <time.h>

#include <QImage>
#include <QSize>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "app/cover_image.h"

namespace {

// A picture with fine noise and hard edges everywhere, so the entropy decoder
// has as much work as a photograph gives it.
std::string MakeJpeg(int width, int height, bool progressive) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
  uint32_t noise = 12345;
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525 + 1013904223;
      row[x * 3] = static_cast<JSAMPLE>((x * 255 / width + (noise >> 28)) & 0xFF);
      row[x * 3 + 1] = static_cast<JSAMPLE>((y * 255 / height) & 0xFF);
      row[x * 3 + 2] = static_cast<JSAMPLE>(((x / 40 + y / 40) % 2) * 96 + (noise >> 29));
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

std::string StatingSize(std::string jpeg, int width, int height) {
  const size_t sof = jpeg.find("\xFF\xC2");
  jpeg[sof + 5] = static_cast<char>(height >> 8);
  jpeg[sof + 6] = static_cast<char>(height & 0xFF);
  jpeg[sof + 7] = static_cast<char>(width >> 8);
  jpeg[sof + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  long value = 0;
  while (status >> word)
    if (word == key) {
      status >> value;
      return value;
    }
  return 0;
}

// Resets the peak resident size the kernel reports (VmHWM) to the current one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

struct TFigures {
  double ms = 0;
  double cpuMs = 0;
  double peakMb = 0;
  QSize size;
};

TFigures Measure(const std::function<QImage()>& decode, int runs) {
  TFigures figures;
  std::vector<double> times, cpuTimes;
  for (int i = 0; i < runs; ++i) {
    malloc_trim(0);  // what earlier runs freed must not hide this one's needs
    const long before = StatusKb("VmRSS:");
    ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuMs();
    QImage image = decode();
    cpuTimes.push_back(ThreadCpuMs() - cpuStart);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    figures.peakMb = std::max(figures.peakMb, (StatusKb("VmHWM:") - before) / 1024.0);
    figures.size = image.size();
  }
  std::sort(times.begin(), times.end());
  std::sort(cpuTimes.begin(), cpuTimes.end());
  figures.ms = times[times.size() / 2];
  figures.cpuMs = cpuTimes[cpuTimes.size() / 2];
  return figures;
}

void Print(const char* what, size_t bytes, const TFigures& f) {
  char result[32];
  if (f.size.isEmpty())
    std::snprintf(result, sizeof result, "refused");
  else
    std::snprintf(result, sizeof result, "%dx%d", f.size.width(), f.size.height());
  std::printf("%-42s %8.0f KB %9.1f ms %9.1f ms %8.1f MB   %s\n", what, bytes / 1024.0, f.ms, f.cpuMs, f.peakMb,
              result);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // Large blocks come from mmap and go back when freed, so each run's peak
  // is its own.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  const QSize panel(300, 136);  // the room of a docked cover panel
  const std::string ordinary = MakeJpeg(500, 500, false);
  const std::string large = MakeJpeg(3000, 3000, false);
  const std::string largeProgressive = MakeJpeg(3000, 3000, true);
  const std::string hostile = StatingSize(MakeJpeg(64, 64, true), 15500, 15500);

  std::printf("median of %d runs; peak = resident memory added while decoding; panel %dx%d\n", runs, panel.width(),
              panel.height());
  std::printf("%-42s %11s %12s %12s %11s   %s\n", "cover", "file", "wall", "cpu", "peak", "picture");
  const struct {
    const char* what;
    const std::string& bytes;
    bool fitted;
  } cases[] = {
      {"500x500 baseline, fitted", ordinary, true},
      {"3000x3000 baseline, whole", large, false},
      {"3000x3000 baseline, fitted", large, true},
      {"3000x3000 progressive, whole", largeProgressive, false},
      {"3000x3000 progressive, fitted", largeProgressive, true},
      {"15500x15500 progressive (stated), whole", hostile, false},
      {"15500x15500 progressive (stated), fitted", hostile, true},
  };
  for (const auto& c : cases) {
    const auto decode = [&c, panel] {
      return c.fitted ? vrl::DecodeFittedCover(c.bytes, panel) : vrl::DecodeCoverPicture(c.bytes);
    };
    Print(c.what, c.bytes.size(), Measure(decode, runs));
  }
  return 0;
}
