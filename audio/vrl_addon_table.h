#pragma once
// The engine's fixed table of decoder modules by file extension. The decoder
// list file (dec_config.txt) does not change it.

#include <string>

namespace vrl {

// The module file name for an upper-case extension without the dot (for
// example "FLAC" -> "dec_flac.so"), or an empty string when the built-in
// decoders are meant to play it.
std::string AddOnFileFor(const std::string& upperExtension);

}  // namespace vrl
