// Reads the tags of a generated folder of MP3 files the way the player does
// for every file it adds (ID3v2, APE and ID3v1 merged) and prints files per
// second and bytes read per file, with a warm cache.
//
// Each file carries an ID3v2.3 tag with the usual text frames and a 200 KB
// front cover, some audio, an APE tag and an ID3v1 tag.
//
// bench_tags [FILES] [PASSES]   (defaults 2000 and 5)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "metadata/vrl_byte_source.h"
#include "metadata/vrl_multitag.h"

namespace {

namespace fs = std::filesystem;

std::string BE32(uint32_t v) {
  return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
}
std::string LE32(uint32_t v) {
  return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)};
}
std::string SyncSafe(uint32_t v) {
  return {char(v >> 21 & 0x7F), char(v >> 14 & 0x7F), char(v >> 7 & 0x7F), char(v & 0x7F)};
}
std::string Frame(const std::string& id, const std::string& body) { return id + BE32(uint32_t(body.size())) + std::string(2, '\0') + body; }
std::string Text(const std::string& s) { return std::string(1, '\0') + s; }
std::string Pad(const std::string& s, size_t n) {
  std::string out = s.substr(0, n);
  out.resize(n, '\0');
  return out;
}

std::string MakeFile(int n, const std::string& cover, const std::string& audio) {
  const std::string num = std::to_string(n);
  std::string frames = Frame("TIT2", Text("Title number " + num)) + Frame("TPE1", Text("Some Artist")) +
                       Frame("TALB", Text("An Album Name")) + Frame("TRCK", Text(std::to_string(n % 20 + 1) + "/20")) +
                       Frame("TYER", Text("2009")) + Frame("TCON", Text("(17)Rock")) +
                       Frame("COMM", Text("eng") + std::string(1, '\0') + "A comment of moderate length") +
                       Frame("TENC", Text("LAME 3.100")) +
                       Frame("APIC", Text("image/jpeg") + std::string(1, '\0') + "\x03" + std::string(1, '\0') + cover);
  const size_t padding = 2048;
  std::string tag = "ID3" + std::string("\x03\x00\x00", 3) + SyncSafe(uint32_t(frames.size() + padding)) + frames +
                    std::string(padding, '\0');

  std::string items;
  auto item = [&items](const std::string& key, const std::string& value) {
    items += LE32(uint32_t(value.size())) + LE32(0) + key + std::string(1, '\0') + value;
  };
  item("Title", "Title number " + num);
  item("Artist", "Some Artist &amp; Friends");
  item("Album", "An Album Name");
  item("Year", "2009");
  item("Track", std::to_string(n % 20 + 1));
  item("Genre", "Rock");
  const std::string ape = items + "APETAGEX" + LE32(2000) + LE32(uint32_t(items.size() + 32)) + LE32(6) + LE32(0) +
                          std::string(8, '\0');
  const std::string id3v1 = "TAG" + Pad("Title number " + num, 30) + Pad("Some Artist", 30) +
                            Pad("An Album Name", 30) + "2009" + Pad("comment", 28) + std::string(1, '\0') +
                            char(n % 20 + 1) + char(17);
  return tag + audio + ape + id3v1;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int fileCount = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int passes = argc > 2 ? std::atoi(argv[2]) : 5;

  const fs::path dir = fs::temp_directory_path() / ("vorlamp-bench-tags-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string cover(200 * 1024, '\0');
  for (size_t i = 0; i < cover.size(); ++i) cover[i] = char((i * 2654435761u) >> 13);
  cover[0] = '\xFF', cover[1] = '\xD8';
  std::string audio;
  const std::string frameHeader = "\xFF\xFB\x90\x64";
  while (audio.size() < 64 * 1024) audio += frameHeader + std::string(413, '\x55');

  std::vector<std::string> paths;
  uint64_t totalBytes = 0;
  for (int i = 0; i < fileCount; ++i) {
    paths.push_back((dir / ("track" + std::to_string(i) + ".mp3")).string());
    const std::string bytes = MakeFile(i, cover, audio);
    std::ofstream(paths.back(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    totalBytes += bytes.size();
  }

  vrl::Tvrl_multitag tags;
  tags.SetTagKindsMpeg(vrl::kTagKindsAll);
  size_t check = 0;
  for (const std::string& p : paths) {  // warm the cache and check the results
    tags.LoadFile(p);
    check += tags.Track()->HasTag() && tags.Track()->Artist() == "Some Artist & Friends" ? 0 : 1;
  }
  if (check) std::printf("warning: %zu files read wrongly\n", check);

  std::printf("%d files of %.0f KB (ID3v2.3 with a 200 KB cover, APE, ID3v1), tag kinds 7, warm cache\n",
              fileCount, double(totalBytes) / fileCount / 1024);
  std::printf("hardware threads: %u\n", std::thread::hardware_concurrency());
  if (std::ifstream load("/proc/loadavg"); load) {
    std::string line;
    std::getline(load, line);
    std::printf("load average at start: %s\n", line.c_str());
  }

  double best = 0;
  for (int pass = 0; pass < passes; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& p : paths) tags.LoadFile(p);
    const double rate = fileCount / Seconds(std::chrono::steady_clock::now() - start);
    best = std::max(best, rate);
    std::printf("LoadFile(path), pass %d: %.0f files/s\n", pass + 1, rate);
  }
  std::printf("LoadFile(path), best: %.0f files/s\n", best);

  // The composer's way: one opened source serves every reader of the file.
  vrl::TFileSource source;
  uint64_t bytesRead = 0;
  best = 0;
  for (int pass = 0; pass < passes; ++pass) {
    bytesRead = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& p : paths) {
      source.Open(p);
      tags.LoadFile(p, source);
      bytesRead += source.BytesRead();
      source.Close();
    }
    best = std::max(best, fileCount / Seconds(std::chrono::steady_clock::now() - start));
  }
  std::printf("LoadFile(path, source), best: %.0f files/s\n", best);
  std::printf("bytes read per file: %.0f (of %.0f)\n", double(bytesRead) / fileCount, double(totalBytes) / fileCount);

  std::error_code ec;
  fs::remove_all(dir, ec);
  return check ? 1 : 0;
}
