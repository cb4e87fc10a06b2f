// replay_<target> PATH...: runs inputs through the fuzz target this program is
// linked with, once each, without libFuzzer. A folder stands for its files, in
// name order, so every run is the same. Exit status 0 when every input ran; a
// target that crashes or aborts ends the program on its input, named on
// standard error just before. A folder without files fails too, so a seed
// folder that went missing cannot pass unnoticed.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

bool Replay(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    std::cerr << "replay: cannot read " << file << "\n";
    return false;
  }
  std::cerr << "replay: " << file.filename().string() << " (" << bytes.size() << " bytes)\n";
  // A buffer of exactly the input's size, as libFuzzer hands it over, so the
  // address sanitizer sees a read past the end; never null, even when empty.
  std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), data.get());
  LLVMFuzzerTestOneInput(data.get(), bytes.size());
  return true;
}

// Some targets keep one scratch file per process for speed, named
// vrl_fuzz_..._<pid>...; under libFuzzer one process makes one file, but a
// test run should leave none behind.
void RemoveScratchFiles() {
  const std::string pid = "_" + std::to_string(getpid());
  for (const char* folder : {"/tmp", "/dev/shm"}) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("vrl_fuzz_", 0) == 0 && name.find(pid) != std::string::npos) fs::remove(e.path(), ec);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " FILE|FOLDER...\n";
    return 2;
  }
  bool ok = true;
  size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    const fs::path path = argv[i];
    std::vector<fs::path> files;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      for (const fs::directory_entry& e : fs::directory_iterator(path, ec))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      if (files.empty()) {
        std::cerr << "replay: no inputs in " << path << "\n";
        ok = false;
      }
    } else {
      files.push_back(path);
    }
    for (const fs::path& file : files) {
      if (Replay(file))
        ++count;
      else
        ok = false;
    }
  }
  RemoveScratchFiles();
  std::cerr << "replay: " << count << " inputs\n";
  return ok ? 0 : 1;
}
