// libFuzzer target: the FFmpeg decoding wrapper of the audio library. The
// bytes are written to a temporary file with the playable extension the first
// byte chooses, then opened with every format accepted, decoded, seeked (to
// frames the next bytes choose), decoded again and freed.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/vrl_ffmpeg_decoder_api.h"

namespace {

const char* const kExtensions[] = {".mp3", ".mp2", ".mp1", ".ogg", ".wav", ".wma", ".aac", ".flac", ".ac3",
                                   ".m4a", ".ape", ".mpc", ".spx", ".tta", ".wv",  ".mka", ".mp4"};
constexpr int64_t kMaxFrames = 1 << 16;  // decode no further: the input is small

int64_t Drain(const VrlDecoderApi* api, void* d, std::vector<float>& buffer) {
  int64_t total = 0;
  for (int64_t got; total < kMaxFrames && (got = api->read(d, buffer.data(), 4096)) != 0;) {
    if (got < 0 || got > 4096) {
      if (got > 4096) std::abort();  // more than asked for
      break;
    }
    total += got;
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const char* ext = kExtensions[data[0] % (sizeof kExtensions / sizeof *kExtensions)];
  const std::string path = "/tmp/vrl_fuzz_ffmpeg_" + std::to_string(getpid()) + ext;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 3, 1, size - 3, f);
  std::fclose(f);

  const VrlDecoderApi* api = vrl::FfmpegDecoderApi<vrl::TDecoderFormats::Any>();
  const uint32_t rate = data[1] & 1 ? 44100 : 48000;
  if (void* d = api->open(path.c_str(), 0, rate, nullptr, nullptr)) {
    std::vector<float> buffer(4096 * 2);
    const int64_t length = api->length(d);
    const int64_t decoded = Drain(api, d, buffer);
    (void)api->phase(d);
    // Seek into, to the end of and past what was decoded, then decode on.
    const int64_t span = std::max<int64_t>({length, decoded, int64_t{1}});
    for (int64_t target : {span / 255 * data[2], span, span + 1000, int64_t{0}}) {
      if (api->seek(d, target) < 0) std::abort();
      Drain(api, d, buffer);
    }
    api->close(d);
  }
  std::remove(path.c_str());
  return 0;
}
