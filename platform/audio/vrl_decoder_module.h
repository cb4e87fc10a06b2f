#pragma once
// A decoder the audio library can offer files to: the built-in one, or an
// add-on file loaded at run time. Streams hold a shared_ptr to the decoder
// they decode with, so freeing an add-on in the library does not unmap it
// while a stream of it still plays.

#include <memory>
#include <string>

#include "platform/audio/vrl_decoder_abi.h"

namespace vrl {

class TDecoderModule {
 public:
  // Loads the add-on file at path (a bare name is looked up in the current
  // folder). nullptr, with the reason in *error, when the file cannot be
  // loaded, has no entry point, or was built for another interface version.
  static std::shared_ptr<TDecoderModule> Load(const std::string& path, std::string* error = nullptr);
  // A decoder linked into the program.
  static std::shared_ptr<TDecoderModule> FromApi(const VrlDecoderApi* api);

  ~TDecoderModule();
  TDecoderModule(const TDecoderModule&) = delete;
  TDecoderModule& operator=(const TDecoderModule&) = delete;

  const VrlDecoderApi& Api() const { return *api_; }

 private:
  TDecoderModule(void* handle, const VrlDecoderApi* api) : handle_(handle), api_(api) {}
  void* handle_;  // dlopen handle; null for a linked decoder
  const VrlDecoderApi* api_;
};

}  // namespace vrl
