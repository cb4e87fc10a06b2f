#include "audio/vrl_addon_table.h"

#include <array>
#include <string_view>

namespace vrl {

namespace {

#ifdef _WIN32
constexpr std::string_view kModuleSuffix = ".dll";
#else
constexpr std::string_view kModuleSuffix = ".so";
#endif

struct TAddOn {
  std::string_view extension;
  std::string_view module;
};

// OFR and CDA keep their rows although no module of that name ships: FFmpeg
// decodes neither OptimFROG nor CD tracks, so such files do not play.
constexpr std::array<TAddOn, 14> kAddOns{{
    {"WMA", "dec_wma"},
    {"AAC", "dec_aac"},
    {"MP4", "dec_aac"},
    {"FLAC", "dec_flac"},
    {"AC3", "dec_ac3"},
    {"M4A", "dec_m4a"},
    {"APE", "dec_ape"},
    {"MPC", "dec_mpc"},
    {"MPP", "dec_mpc"},
    {"OFR", "dec_ofr"},
    {"SPX", "dec_spx"},
    {"TTA", "dec_tta"},
    {"WV", "dec_wv"},
    {"CDA", "dec_cd"},
}};

}  // namespace

std::string AddOnFileFor(const std::string& upperExtension) {
  for (const TAddOn& a : kAddOns)
    if (a.extension == upperExtension) return std::string(a.module) + std::string(kModuleSuffix);
  return {};
}

}  // namespace vrl
