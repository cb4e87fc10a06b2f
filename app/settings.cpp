/*
 * Loads and saves Tsettings through an INI file, driven by a single table that maps each section
 * and key to a kind and a Tsettings member pointer. LoadSettings and SaveSettings walk the same
 * keys in the same order, and each read passes the value of a default-constructed Tsettings.
 * Colours are stored as text with three colon-separated decimal fields; ComputeColors turns each
 * into a packed value with red in the low byte, falling back to the default colour. ConfigFolder
 * puts the file in the program folder when it has no per-user marker and is writable, otherwise in
 * a vorlamp folder under the XDG config home or ~/.config.
 */
#include "app/settings.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <utility>

#include "platform/files/vrl_files.h"

namespace vrl {

namespace {

// Colour keys are read and written exactly like Text keys.
enum class TSettingKind { Integer, Boolean, Text, Colour };

// One key of the settings file and the field that holds it. The defaults are
// the initial values of Tsettings' fields.
struct TSettingKey {
  std::string_view section;
  std::string_view key;
  TSettingKind kind;
  // The helpers below set only the pointer that matches kind and leave the others null.
  int32_t Tsettings::*integer = nullptr;
  bool Tsettings::*boolean = nullptr;
  std::string Tsettings::*text = nullptr;  // Text and Colour
};

constexpr TSettingKey Int(std::string_view section, std::string_view key,
                          int32_t Tsettings::*field) {
  return {section, key, TSettingKind::Integer, field, nullptr, nullptr};
}
constexpr TSettingKey Bool(std::string_view section, std::string_view key,
                           bool Tsettings::*field) {
  return {section, key, TSettingKind::Boolean, nullptr, field, nullptr};
}
constexpr TSettingKey Text(std::string_view section, std::string_view key,
                           std::string Tsettings::*field) {
  return {section, key, TSettingKind::Text, nullptr, nullptr, field};
}
constexpr TSettingKey Colour(std::string_view section, std::string_view key,
                             std::string Tsettings::*field) {
  return {section, key, TSettingKind::Colour, nullptr, nullptr, field};
}

// Every key, in the order in which the file is read and written.
constexpr std::array kSettingKeys = {
    Int("Formular", "MainWidth", &Tsettings::MainWidth),
    Int("Formular", "MainHeight", &Tsettings::MainHeight),
    Int("Formular", "MainPosX", &Tsettings::MainPosX),
    Int("Formular", "MainPosY", &Tsettings::MainPosY),
    Int("Playlist", "PlaylistCount", &Tsettings::PlaylistCount),
    Bool("Dialog-Add Files", "AllowMoreThanOne", &Tsettings::AllowMoreThanOne),
    Bool("Dialog-Add Files", "RemSelected", &Tsettings::RemSelected),
    Text("Dialog-Add Files", "PrevDirectory", &Tsettings::PrevDirectory),
    Bool("Interface", "Transparency", &Tsettings::Transparency),
    Int("Interface", "TransparValue", &Tsettings::TransparValue),
    Text("Interface", "Language", &Tsettings::Language),
    Bool("Visualisierung", "VisEnabled", &Tsettings::VisEnabled),
    Bool("PlaylistInhalt", "LoadPrevious", &Tsettings::LoadPrevious),
    Text("Formatierung", "PFormatString", &Tsettings::PFormatString),
    Text("Formatierung", "PFormatInfo", &Tsettings::PFormatInfo),
    Bool("Formatierung", "PDetailView", &Tsettings::PDetailView),
    Int("Formatierung", "PRowNormHeight", &Tsettings::PRowNormHeight),
    Int("Formatierung", "PRowHeight", &Tsettings::PRowHeight),
    Int("Formatierung", "PDetailHeight", &Tsettings::PDetailHeight),
    Colour("Optik-Farben", "PBackColor", &Tsettings::PBackColor),
    Colour("Optik-Farben", "PDetailColorF", &Tsettings::PDetailColorF),
    Colour("Optik-Farben", "PTrackColorF", &Tsettings::PTrackColorF),
    Int("Player", "Playmode", &Tsettings::Playmode),
    Bool("Player", "ShowInfos", &Tsettings::ShowInfos),
    Int("Tabs", "SelectedTabIndex", &Tsettings::SelectedTabIndex),
    Bool("Parameters", "AutoParamPlay", &Tsettings::AutoParamPlay),
    Bool("Drag&Drop", "InclSubDirs", &Tsettings::InclSubDirs),
    Bool("Drag&Drop", "TabPerFolder", &Tsettings::TabPerFolder),
    Bool("Drag&Drop", "SetFocusOnTabDir", &Tsettings::SetFocusOnTabDir),
    Bool("Drag&Drop", "SetFocusOnTabPlaylist", &Tsettings::SetFocusOnTabPlaylist),
    Bool("Drag&Drop", "SetFocusOnTabTabset", &Tsettings::SetFocusOnTabTabset),
    Bool("Player", "ResumePlayback", &Tsettings::ResumePlayback),
    Bool("Audio", "Crossfade", &Tsettings::Crossfade),
    Int("Audio", "Overlap", &Tsettings::Overlap),
    Int("Audio", "ReplayGainMode", &Tsettings::ReplayGainMode),
    Int("Audio", "ReplayGainPreamp", &Tsettings::ReplayGainPreamp),
    Int("Audio", "ReplayGainFallback", &Tsettings::ReplayGainFallback),
    Bool("Audio", "ReplayGainClipPrevention", &Tsettings::ReplayGainClipPrevention),
    Int("Audio", "Volume", &Tsettings::Volume),
    Bool("Audio", "Mute", &Tsettings::Mute),
};

// Each colour text and the value derived from it.
constexpr std::pair<std::string Tsettings::*, TColorValue Tsettings::*> kColours[] = {
    {&Tsettings::PBackColor, &Tsettings::PBackColorValue},
    {&Tsettings::PDetailColorF, &Tsettings::PDetailColorFValue},
    {&Tsettings::PTrackColorF, &Tsettings::PTrackColorFValue},
};

// Field 1 is the text before the first colon, field 2 the text between the first and second
// colons, and field 3 everything after the second. An extra colon in field 3 fails the digit
// check. An empty field, any non-digit or a value outside the int32 range gives nullopt.
std::optional<int32_t> ColorField(std::string_view text, int field) {
  if (field < 1 || field > 3) return std::nullopt;
  for (int i = 1; i < field; ++i) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    text.remove_prefix(colon + 1);
  }
  if (field < 3) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    text = text.substr(0, colon);
  }

  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
    // The bound lets "-2147483648" through but rejects "2147483648".
    if (v > (negative ? 2147483648 : 2147483647)) return std::nullopt;
  }
  // The low 8 bits of the two's complement value: -1 is 255.
  return static_cast<int32_t>(static_cast<uint64_t>(negative ? -v : v) & 0xFF);
}

// Strips every trailing separator: "/opt/vorlamp//" becomes "/opt/vorlamp", and "/" becomes empty.
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 0 && IsPathDelimiter(path.back())) path.pop_back();
  return path;
}

// Uses HOME when set and non-empty, otherwise the password database, otherwise an empty string.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
#ifndef _WIN32
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
#endif
  return "";
}

// Whether a file can be created in folder, found out by creating one: the
// only test that also knows read-only mounts, ACLs and the superuser.
bool CanCreateFilesIn(const std::string& folder) {
  if (!DirectoryExists(folder)) return false;
  // A random suffix keeps concurrent probes apart. Mode "wx" fails if the file already exists, so
  // no existing file is opened or overwritten.
  std::string probe = folder + "/.vorlamp-probe-";
  try {
    std::random_device random;
    probe += std::to_string(random()) + std::to_string(random());
  } catch (const std::exception&) {
    // No random source: the fixed name still works unless a crashed probe is left.
  }
  std::FILE* f = std::fopen(probe.c_str(), "wx");
  if (!f) return false;
  std::fclose(f);
  std::remove(probe.c_str());
  return true;
}

}  // namespace

// Throws where ColorField gives nullopt, naming the text and the field.
int32_t ParseColorText(std::string_view text, int field) {
  std::optional<int32_t> v = ColorField(text, field);
  if (!v)
    throw std::invalid_argument("\"" + std::string(text) + "\" has no decimal field " +
                                std::to_string(field));
  return *v;
}

// "10:20:30" packs as 10 + 256 * 20 + 65536 * 30 = 1971210. If any field is missing or bad, def is
// returned.
TColorValue ColorFromText(std::string_view text, TColorValue def) {
  std::optional<int32_t> r = ColorField(text, 1), g = ColorField(text, 2), b = ColorField(text, 3);
  if (!r || !g || !b) return def;
  return static_cast<TColorValue>(*r) + 256u * static_cast<TColorValue>(*g) +
         65536u * static_cast<TColorValue>(*b);
}

void Tsettings::ComputeColors() {
  // A default-constructed Tsettings built once. If a field's text fails to parse, the default text
  // is parsed instead, and 0 is used if that fails too.
  static const Tsettings defaults;
  for (const auto& [textField, valueField] : kColours)
    this->*valueField = ColorFromText(this->*textField, ColorFromText(defaults.*textField, 0));
}

TSettingsFile::TSettingsFile(std::string iniPath) : path_(std::move(iniPath)) {}

void TSettingsFile::LoadSettings(Tsettings& s) {
  // Re-reads the file on every load, so the current contents on disk are used.
  ini_.emplace(path_);
  const Tsettings defaults;
  for (const TSettingKey& k : kSettingKeys) {
    switch (k.kind) {
      case TSettingKind::Integer:
        s.*k.integer = ini_->ReadInteger(k.section, k.key, defaults.*k.integer);
        break;
      case TSettingKind::Boolean:
        s.*k.boolean = ini_->ReadBool(k.section, k.key, defaults.*k.boolean);
        break;
      case TSettingKind::Text:
      case TSettingKind::Colour:
        s.*k.text = ini_->ReadString(k.section, k.key, defaults.*k.text);
        break;
    }
  }
}

bool TSettingsFile::SaveSettings(const Tsettings& s) {
  try {
    // Read afresh: each key is written on its own, as a profile write would,
    // and whatever else the file holds now stays.
    ini_.emplace(path_);
    for (const TSettingKey& k : kSettingKeys) {
      switch (k.kind) {
        case TSettingKind::Integer:
          ini_->WriteInteger(k.section, k.key, s.*k.integer);
          break;
        case TSettingKind::Boolean:
          ini_->WriteBool(k.section, k.key, s.*k.boolean);
          break;
        case TSettingKind::Text:
        case TSettingKind::Colour:
          ini_->WriteString(k.section, k.key, s.*k.text);
          break;
      }
    }
    // The result is whether the file was written.
    return ini_->UpdateFile();
  } catch (...) {
    // Only running out of memory gets here; the file on disk is untouched.
    return false;
  }
}

// If the program folder has no marker and a file can be created there, the settings live beside
// the program. Otherwise they go to $XDG_CONFIG_HOME/vorlamp, or to $HOME/.config/vorlamp. An
// error while checking for the marker counts as no marker.
std::string ConfigFolder(const std::string& programFolder) {
  const std::string folder = WithoutTrailingSeparators(programFolder);
  std::error_code marked;
  const bool installed = std::filesystem::exists(folder + "/" + kPerUserMarker, marked);
  if (!installed && CanCreateFilesIn(programFolder)) return folder;

  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative value is to be ignored, as the base directory rules say.
  std::string base = xdg && std::filesystem::path(xdg).is_absolute() ? std::string(xdg)
                                                                     : HomeFolder() + "/.config";
  std::string userFolder = WithoutTrailingSeparators(base) + "/vorlamp";
  std::error_code ec;
  std::filesystem::create_directories(userFolder, ec);  // a failure shows when a file is written
  return userFolder;
}

// "/usr/bin/vorlamp" gives "vorlamp.ini". An empty name falls back to "vorlamp".
std::string SettingsFileName(const std::string& programPath) {
  std::string name = StripFileExt(ExtractFileName(programPath));
  return (name.empty() ? std::string("vorlamp") : name) + ".ini";
}

}  // namespace vrl
