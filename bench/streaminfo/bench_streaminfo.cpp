// Composes the track records of a generated folder of mixed files the way the
// player does for every file it adds (LoadFile and Compose, every tag-kind
// group reading ID3v1, ID3v2 and APE) and prints files per second and bytes
// read per file with a warm cache; then reads tags and audio properties of
// the same folder with TagLib, side by side.
//
// The folder holds, in equal parts: MP3 with an ID3v2.3 tag (text frames and
// a 100 KB front cover) and an ID3v1 tag; Ogg Vorbis; FLAC with a 100 KB
// PICTURE block; RIFF WAVE; WMA; Ogg Opus; MP4 (AAC with tags and
// a cover); WavPack. The audio comes from the test fixtures.
//
// bench_streaminfo [FILES] [PASSES]   (defaults 2000 and 5)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/mixed_folder.h"
#include "metadata/vrl_multicomposer.h"

#ifdef VRL_HAVE_TAGLIB
#include <taglib/fileref.h>
#include <taglib/tag.h>
#endif

namespace {

namespace fs = std::filesystem;

// Bytes this process has read through read() calls so far.
uint64_t ReadChars() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

struct Result {
  double filesPerSecond = 0;
  double bytesPerFile = 0;
  size_t checksum = 0;
};

// The best of passes timed runs after one warming run.
Result Measure(const std::vector<std::string>& paths, int passes, const std::function<size_t(const std::string&)>& read) {
  Result r;
  for (const std::string& p : paths) read(p);
  for (int pass = 0; pass < passes; ++pass) {
    uint64_t before = ReadChars();
    size_t sum = 0;
    auto start = std::chrono::steady_clock::now();
    for (const std::string& p : paths) sum += read(p);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.filesPerSecond = std::max(r.filesPerSecond, paths.size() / seconds);
    r.bytesPerFile = double(ReadChars() - before) / paths.size();
    r.checksum = sum;
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  int passes = argc > 2 ? std::atoi(argv[2]) : 5;
  fs::path dir = fs::temp_directory_path() / ("bench_streaminfo_" + std::to_string(getpid()));
  std::vector<std::string> paths = vrl::bench::MakeFolder(dir, count);

  vrl::Tvrl_multicomposer composer;
  vrl::Tvrl_multitag& tags = composer.TagReader();
  tags.SetTagKindsMpeg(7);
  tags.SetTagKindsAac(7);
  tags.SetTagKindsApe(7);
  tags.SetTagKindsMpc(7);
  tags.SetTagKindsOfr(7);
  tags.SetTagKindsTta(7);
  tags.SetTagKindsWv(7);
  uint64_t sourceBytes = 0;
  Result vorlamp = Measure(paths, passes, [&](const std::string& p) {
    if (!composer.LoadFile(p)) return size_t{0};
    vrl::TrackRef t = composer.Compose();
    sourceBytes += composer.BytesRead();
    return t->Title().size() + t->Bitrate().size() + size_t(t->Duration());
  });
  std::printf("files: %d (MP3 with ID3v2.3 and cover, Ogg, FLAC with picture, WAV, WMA, Opus, M4A, WavPack), "
              "%d timed passes\n",
              count, passes);
  std::printf("vorlamp composer: %.0f files/s, %.0f bytes read per file (%.0f through its file source)\n",
              vorlamp.filesPerSecond, vorlamp.bytesPerFile, double(sourceBytes) / paths.size() / (passes + 1));

#ifdef VRL_HAVE_TAGLIB
  Result taglib = Measure(paths, passes, [](const std::string& p) {
    TagLib::FileRef f(p.c_str(), true, TagLib::AudioProperties::Average);
    if (f.isNull()) return size_t{0};
    size_t n = 0;
    if (TagLib::Tag* t = f.tag())
      n += t->title().size() + t->artist().size() + t->album().size() + t->comment().size() +
           t->genre().size() + t->year() + t->track();
    if (TagLib::AudioProperties* a = f.audioProperties())
      n += size_t(a->lengthInSeconds() + a->bitrate() + a->sampleRate() + a->channels());
    return n;
  });
  std::printf("TagLib FileRef:   %.0f files/s, %.0f bytes read per file\n", taglib.filesPerSecond,
              taglib.bytesPerFile);
  std::printf("ratio: %.2f\n", vorlamp.filesPerSecond / taglib.filesPerSecond);
#endif

  fs::remove_all(dir);
  return 0;
}
