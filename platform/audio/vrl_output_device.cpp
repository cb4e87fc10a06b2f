#include "platform/audio/vrl_output_device.h"

#include "platform/audio/vrl_audio_library.h"
#include "platform/audio/vrl_null_output.h"
#include "platform/audio/vrl_offline_output.h"
#include "platform/audio/vrl_sdl_output.h"

namespace vrl {

std::unique_ptr<TOutputDevice> OpenOutputDevice(int device, uint32_t rate, TAudioLibrary& library,
                                                std::string& error) {
  switch (device) {
    case kNoSoundDevice: return std::make_unique<TNullOutput>(rate, library);
    case kDefaultDevice: return TSdlOutput::Open(rate, library, error);
    case kOfflineDevice: return std::make_unique<TOfflineOutput>();
    default: break;
  }
  error = "there is no device " + std::to_string(device);
  return nullptr;
}

}  // namespace vrl
