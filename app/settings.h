#pragma once
// The program's settings: one field per key of the settings file, the unit
// that reads them all once when the main window is created and writes them
// all back once when it closes, and the folder where the program keeps the
// files it writes.
//
// The settings file is an INI file with 13 sections and 40 keys, read and
// written through TIniFile: a missing file or key, or a value that cannot be
// read, gives the key's default; booleans are written as 1 and 0 and read as
// integers (any value other than 0 is true, "true" is no integer and gives the
// default); colours are kept as their texts, "R:G:B" in decimal.
//
// Everything here runs on the window thread; nothing is shared.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/profile/vrl_profile.h"

namespace vrl {

// Colour value of the platform: red + 256 * green + 65536 * blue.
using TColorValue = uint32_t;

// Field 1 to 3 of a colour text: field 1 is the text before the first ":",
// field 2 the text between the first and the second ":", field 3 the rest.
// The field is converted as a decimal integer (optional sign, signed 32-bit
// range) and cut to its low 8 bits ("256:0:0" gives 0 for field 1, "300" 44,
// "-1" 255). Throws std::invalid_argument when the field is missing or is not
// a decimal integer ("1:2" has no field 3, "1:2:3:4" has "3:4" as field 3).
int32_t ParseColorText(std::string_view text, int field);
// The colour of a colour text, or def when the text is not three decimal
// numbers separated by ":".
TColorValue ColorFromText(std::string_view text, TColorValue def);

// Every setting, one field per key named like the key, in the order of the
// settings file, with the keys' defaults; plus the three derived colours.
struct Tsettings {
  // "Formular": client size and position of the main window.
  int32_t MainWidth = 439;
  int32_t MainHeight = 394;
  int32_t MainPosX = -1;
  int32_t MainPosY = -1;
  // "Playlist": number of tabs at the last close (written, not used).
  int32_t PlaylistCount = 0;
  // "Dialog-Add Files".
  bool AllowMoreThanOne = true;
  bool RemSelected = true;
  std::string PrevDirectory;  // folder the add dialogs used last
  // "Interface": translucent window and its opacity (30 to 255).
  bool Transparency = false;
  int32_t TransparValue = 255;
  // Language of the texts from the next start: "" the system's, "en", "de".
  std::string Language;
  // "Visualisierung".
  bool VisEnabled = true;
  // "PlaylistInhalt": restore and save the tabs through the tabset file.
  bool LoadPrevious = true;
  // "Formatierung".
  std::string PFormatString = "%a - %t";
  std::string PFormatInfo = "Album: %A        Bitrate: %b Frequency: %f";
  bool PDetailView = true;
  int32_t PRowNormHeight = 20;
  int32_t PRowHeight = 40;
  int32_t PDetailHeight = 20;
  // "Optik-Farben": colour texts of the playlists.
  std::string PBackColor = "255:255:255";
  std::string PDetailColorF = "000:000:255";
  std::string PTrackColorF = "237:243:254";
  // "Player": play mode 0 Default, 1 Random, 2 Repeat, 3 Repeat One (other
  // values are kept as they are).
  int32_t Playmode = 0;
  bool ShowInfos = true;
  // "Tabs": index of the active tab at close, -1 for none.
  int32_t SelectedTabIndex = 0;
  // "Parameters".
  bool AutoParamPlay = true;
  // "Drag&Drop".
  bool InclSubDirs = true;
  bool TabPerFolder = false;
  bool SetFocusOnTabDir = false;
  bool SetFocusOnTabPlaylist = true;
  bool SetFocusOnTabTabset = false;
  // "Player": start where the last run left (playing tab, track, position).
  bool ResumePlayback = true;
  // "Audio", after the keys above: the transition (crossfade with Overlap
  // ms, else gapless), loudness gains (mode 0 off, 1 track, 2 album, 3 auto;
  // preamp and fallback in whole dB, -15 to 15) and the volume (0 to 100)
  // with its mute. A file without the section plays as before it existed.
  bool Crossfade = false;
  int32_t Overlap = 3000;
  int32_t ReplayGainMode = 0;
  int32_t ReplayGainPreamp = 0;
  int32_t ReplayGainFallback = 0;
  bool ReplayGainClipPrevention = true;
  int32_t Volume = 100;
  bool Mute = false;

  // Derived from the colour texts by ComputeColors; never written.
  TColorValue PBackColorValue = 0xFFFFFF;
  TColorValue PDetailColorFValue = 0xFF0000;
  TColorValue PTrackColorFValue = 0xFEF3ED;

  // Sets the three colour values from their texts; a text that is not three
  // numbers gives the colour of that key's default text.
  void ComputeColors();
};

// The settings unit: owns the settings file from LoadSettings to its end.
class TSettingsFile {
 public:
  explicit TSettingsFile(std::string iniPath);
  const std::string& Path() const { return path_; }

  // Reads the file and every key into s: the key's default for a missing key
  // or a value that cannot be read. A missing or unreadable file gives every
  // default. Does not compute the colours.
  void LoadSettings(Tsettings& s);
  // Reads the file again (so that lines changed by hand since LoadSettings
  // stay), writes every key in the file's order and writes the file
  // atomically. False when it cannot be written; the old file is then kept as
  // it was. Never throws.
  bool SaveSettings(const Tsettings& s);

 private:
  std::string path_;
  std::optional<TIniFile> ini_;
};

// The folder for the files the program writes beside itself (settings,
// tabset.xml, toolbar.ini, cover.jpg): programFolder when it is an existing
// folder this process may write into and it holds no kPerUserMarker file, else
// $XDG_CONFIG_HOME/vorlamp (when that variable holds an absolute path; else
// $HOME/.config/vorlamp), created when missing. Returned without a trailing
// separator.
std::string ConfigFolder(const std::string& programFolder);
// A file that the installation puts beside the installed programs: a shared
// program folder is never a user's settings folder, not even for root, who
// could write into it.
inline constexpr const char* kPerUserMarker = "per-user-settings";
// Name of the settings file, independent of the folder: the program file's
// name without its extension, plus ".ini" ("/usr/bin/vorlamp" gives
// "vorlamp.ini"; "vorlamp.ini" when the name is empty).
std::string SettingsFileName(const std::string& programPath);

}  // namespace vrl
