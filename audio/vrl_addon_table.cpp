/*
 * Maps an upper-case extension to its add-on decoder file through the format table and adds the
 * platform's library suffix; a format that needs no add-on gives an empty name.
 */
#include "audio/vrl_addon_table.h"

#include <string_view>

#include "platform/audio/vrl_format_table.h"

namespace vrl {

namespace {

#ifdef _WIN32
constexpr std::string_view kAddOnSuffix = ".dll";
#else
constexpr std::string_view kAddOnSuffix = ".so";
#endif

}  // namespace

std::string AddOnFileFor(const std::string& upperExtension) {
  const TAudioFormat* format = FindAudioFormat(upperExtension);
  if (!format || !NeedsAddOn(*format)) return {};
  return std::string(format->decoder) + std::string(kAddOnSuffix);
}

}  // namespace vrl
