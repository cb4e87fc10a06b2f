// Composes the track records of a generated folder of mixed files the way the
// player does for every file it adds (LoadFile and Compose, every tag-kind
// group reading ID3v1, ID3v2 and APE) and prints files per second and bytes
// read per file with a warm cache; then reads tags and audio properties of
// the same folder with TagLib, side by side.
//
// The folder holds, in equal parts: MP3 with an ID3v2.3 tag (text frames and
// a 100 KB front cover) and an ID3v1 tag; Ogg Vorbis; FLAC with a 100 KB
// PICTURE block; RIFF WAVE; WMA. The audio comes from the test fixtures.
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

#include "metadata/vrl_multicomposer.h"

#ifdef VRL_HAVE_TAGLIB
#include <taglib/fileref.h>
#include <taglib/tag.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(VRL_TEST_DATA_DIR) + "/streams/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  if (s.str().empty()) {
    std::fprintf(stderr, "missing fixture %s\n", name.c_str());
    std::exit(1);
  }
  return s.str();
}

std::string BE32(uint32_t v) { return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string BE24(uint32_t v) { return {char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string SyncSafe(uint32_t v) {
  return {char(v >> 21 & 0x7F), char(v >> 14 & 0x7F), char(v >> 7 & 0x7F), char(v & 0x7F)};
}

std::string Cover(size_t size) {
  std::string c = "\xFF\xD8\xFF\xE0";
  c.resize(size);
  for (size_t i = 4; i < size; ++i) c[i] = static_cast<char>(i * 2654435761u >> 13);
  return c;
}

// ID3v2.3 tag, a run of MPEG frames (about 400 KB) and an ID3v1 tag.
std::string MakeMp3(int n, const std::string& frames, const std::string& cover) {
  auto frame = [](const std::string& id, const std::string& body) {
    return id + BE32(uint32_t(body.size())) + std::string(2, '\0') + body;
  };
  auto text = [](const std::string& s) { return std::string(1, '\0') + s; };
  std::string body = frame("TIT2", text("Title number " + std::to_string(n))) + frame("TPE1", text("Some Artist")) +
                     frame("TALB", text("An Album Name")) + frame("TRCK", text(std::to_string(n % 20 + 1))) +
                     frame("TYER", text("2009")) + frame("TCON", text("(17)Rock")) +
                     frame("COMM", text("eng") + std::string(1, '\0') + "A comment") +
                     frame("APIC", text("image/jpeg") + std::string(1, '\0') + "\x03" + std::string(1, '\0') + cover);
  std::string tag = "ID3" + std::string("\x03\x00\x00", 3) + SyncSafe(uint32_t(body.size() + 1024)) + body +
                    std::string(1024, '\0');
  std::string audio;
  while (audio.size() < 400000) audio += frames;
  std::string v1 = "TAG" + std::string(125, '\0');
  v1.replace(3, 5, "Title");
  return tag + audio + v1;
}

// The fixture's blocks with a large PICTURE block put right after STREAMINFO.
std::string MakeFlac(const std::string& fixture, const std::string& cover) {
  std::vector<std::string> blocks;
  size_t pos = 4;
  for (bool last = false; !last;) {
    last = (fixture[pos] & 0x80) != 0;
    uint32_t size = uint8_t(fixture[pos + 1]) << 16 | uint8_t(fixture[pos + 2]) << 8 | uint8_t(fixture[pos + 3]);
    std::string block = fixture.substr(pos, 4 + size);
    block[0] = static_cast<char>(block[0] & 0x7F);
    if ((block[0] & 0x7F) != 6) blocks.push_back(block);  // drop the small picture
    pos += 4 + size;
  }
  std::string picture = BE32(3) + BE32(10) + "image/jpeg" + BE32(5) + "cover" + BE32(500) + BE32(500) + BE32(24) +
                        BE32(0) + BE32(uint32_t(cover.size())) + cover;
  blocks.insert(blocks.begin() + 1, std::string(1, 6) + BE24(uint32_t(picture.size())) + picture);
  blocks.back()[0] = static_cast<char>(blocks.back()[0] | 0x80);
  std::string out = "fLaC";
  for (const std::string& b : blocks) out += b;
  return out + fixture.substr(pos);
}

std::vector<std::string> MakeFolder(const fs::path& dir, int count) {
  fs::create_directories(dir);
  std::string cover = Cover(100 * 1024);
  std::string mp3 = Fixture("tone1s_cbr32_mono_lame.mp3");
  std::string flac = MakeFlac(Fixture("tone1s_8k_mono_tags.flac"), cover);
  std::string ogg = Fixture("tone1s_q-1_tags.ogg");
  std::string wav = Fixture("tone025s_8k_u8_list.wav");
  std::string wma = Fixture("tone1s_wmav2_tags.wma");
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    std::string name, bytes;
    switch (i % 5) {
      case 0: name = ".mp3", bytes = MakeMp3(i, mp3, cover); break;
      case 1: name = ".ogg", bytes = ogg; break;
      case 2: name = ".flac", bytes = flac; break;
      case 3: name = ".wav", bytes = wav; break;
      default: name = ".wma", bytes = wma; break;
    }
    fs::path p = dir / ("file" + std::to_string(i) + name);
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    paths.push_back(p.string());
  }
  return paths;
}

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
  std::vector<std::string> paths = MakeFolder(dir, count);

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
  std::printf("files: %d (MP3 with ID3v2.3 and cover, Ogg, FLAC with picture, WAV, WMA), %d timed passes\n",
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
