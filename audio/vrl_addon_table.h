#pragma once
// The engine's fixed choice of add-on decoder by file extension, read from
// the format table (platform/audio/vrl_format_table.h). The add-on list file
// (dec_config.txt) does not change it.

#include <string>

namespace vrl {

// The add-on file name for an upper-case extension without the dot (for
// example "FLAC" -> "dec_flac.so"), or an empty string when the built-in
// decoders are meant to play it.
std::string AddOnFileFor(const std::string& upperExtension);

}  // namespace vrl
