#include "bench/support/mixed_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vrl::bench {

namespace fs = std::filesystem;

namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(VRL_TEST_DATA_DIR) + "/" + name, std::ios::binary);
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

}  // namespace

std::vector<std::string> MakeFolder(const fs::path& dir, int count) {
  fs::create_directories(dir);
  std::string cover = Cover(100 * 1024);
  std::string mp3 = Fixture("streams/tone1s_cbr32_mono_lame.mp3");
  std::string flac = MakeFlac(Fixture("streams/tone1s_8k_mono_tags.flac"), cover);
  std::string ogg = Fixture("streams/tone1s_q-1_tags.ogg");
  std::string wav = Fixture("streams/tone025s_8k_u8_list.wav");
  std::string wma = Fixture("streams/tone1s_wmav2_tags.wma");
  std::string opus = Fixture("formats/piece1.opus");
  std::string m4a = Fixture("formats/tone_114660_aac.m4a");  // tags and a cover
  std::string wv = Fixture("formats/piece1.wv");
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    std::string name, bytes;
    switch (i % 8) {
      case 0: name = ".mp3", bytes = MakeMp3(i, mp3, cover); break;
      case 1: name = ".ogg", bytes = ogg; break;
      case 2: name = ".flac", bytes = flac; break;
      case 3: name = ".wav", bytes = wav; break;
      case 4: name = ".wma", bytes = wma; break;
      case 5: name = ".opus", bytes = opus; break;
      case 6: name = ".m4a", bytes = m4a; break;
      default: name = ".wv", bytes = wv; break;
    }
    fs::path p = dir / ("file" + std::to_string(i) + name);
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    paths.push_back(p.string());
  }
  return paths;
}

}  // namespace vrl::bench
