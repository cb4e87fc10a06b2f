/*
 * Wraps a decoder's function table, either taken from an add-on library loaded with dlopen or
 * linked into the program. Load resolves the library's entry point and keeps the table only when
 * ApiIsComplete accepts it; FromApi applies the same check with no handle. The library stays
 * mapped until the last shared_ptr to the module is released.
 */
#include "platform/audio/vrl_decoder_module.h"

#include <dlfcn.h>

namespace vrl {

namespace {

bool ApiIsComplete(const VrlDecoderApi* api) {
  // A struct_size at least as large as this build's is accepted, and every function pointer must
  // be present.
  return api && api->abi_version == VRL_DECODER_ABI_VERSION && api->struct_size >= sizeof(VrlDecoderApi) &&
         api->name && api->extensions && api->open && api->read && api->seek && api->length && api->close && api->phase && api->link;
}

}  // namespace

std::shared_ptr<TDecoderModule> TDecoderModule::Load(const std::string& path, std::string* error) {
  auto fail = [error](std::string text) {
    if (error) *error = std::move(text);
    return nullptr;
  };
  // dlopen searches the system's folders for a bare name; the caller means the
  // current folder, as it tested the file's existence there.
  std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW resolves all symbols here rather than during playback, and RTLD_LOCAL keeps this
  // add-on's symbols out of the others.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    // dlerror may give null, hence the fallback text.
    return fail(why ? why : "cannot load " + path);
  }
  auto entry = reinterpret_cast<VrlDecoderEntryProc>(dlsym(handle, VRL_DECODER_ENTRY_NAME));
  const VrlDecoderApi* api = entry ? entry() : nullptr;
  if (!ApiIsComplete(api)) {
    // A rejected library is closed again, so nothing stays loaded after the failure.
    dlclose(handle);
    return fail(entry ? path + " was built for another decoder interface" : path + " is no add-on decoder");
  }
  return std::shared_ptr<TDecoderModule>(new TDecoderModule(handle, api));
}

std::shared_ptr<TDecoderModule> TDecoderModule::FromApi(const VrlDecoderApi* api) {
  if (!ApiIsComplete(api)) return nullptr;
  return std::shared_ptr<TDecoderModule>(new TDecoderModule(nullptr, api));
}

TDecoderModule::~TDecoderModule() {
  if (handle_) dlclose(handle_);
}

}  // namespace vrl
