#include "platform/audio/vrl_sdl_output.h"

#include <SDL.h>

#include "platform/audio/vrl_audio_library.h"

namespace vrl {

namespace {
std::string SdlError(const char* what) {
  const char* why = SDL_GetError();
  return std::string("SDL ") + what + ((why && *why) ? std::string(": ") + why : std::string());
}
}  // namespace

std::unique_ptr<TSdlOutput> TSdlOutput::Open(uint32_t rate, TAudioLibrary& library, std::string& error) {
  // SDL would otherwise catch SIGINT and SIGTERM for an event queue nobody
  // reads, and the program would no longer end when asked to.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL counts subsystem initialisations, so several libraries may coexist.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SdlError("has no audio driver");
    return nullptr;
  }
  std::unique_ptr<TSdlOutput> out(new TSdlOutput(0, library));
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(rate);
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &TSdlOutput::Callback;
  want.userdata = out.get();
  SDL_AudioSpec have{};
  out->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (out->device_ == 0) {
    error = SdlError("cannot open the output");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return out;
}

TSdlOutput::~TSdlOutput() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for a running callback
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool TSdlOutput::Start() {
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void TSdlOutput::Callback(void* self, uint8_t* stream, int len) {
  auto* out = static_cast<TSdlOutput*>(self);
  out->library_.MixFromDevice(reinterpret_cast<float*>(stream), static_cast<size_t>(len) / (2 * sizeof(float)));
}

}  // namespace vrl
