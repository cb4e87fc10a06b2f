#pragma once
// Tdlg_settingsForm: the settings dialog, opened modally from "Settings...".
//
// Its pages offer the language of the texts (from the next start), the main
// window's transparency, the two folder-drop options and the transition
// between tracks, and show the add-on list with buttons to open the list file
// in the desktop's default application and to read it again. The file-drop,
// panel and "Allow adding folders" controls are laid out but change nothing.
//
// The controls start from the settings it is given (Language, Transparency,
// TransparValue, InclSubDirs, TabPerFolder, the transition and the loudness
// settings); SetTransition may set the transition choice afresh. "OK" and the
// window's close button write the controls
// back into the settings (Button1Click; TransparValue only once the bar has
// moved, so a stored value outside 30 .. 255 survives); Escape (reject) leaves
// them as they were. The dialog never touches a window's opacity: the caller applies the
// transparency after the dialog has closed.
//
// The dialog owns its own add-on list, read from the list path it is given
// each time it is shown and on "Refresh"; it is independent of any other
// list object. Everything runs on the window thread.

#include <QDialog>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QVBoxLayout;
class QTableWidget;
class QTabWidget;

namespace vrl {

class TPluginManager;

// The transition between tracks as the "Audio" page shows it: crossfading with
// an overlap of OverlapMs (100 to 10000), or gapless playback.
struct TTransitionChoice {
  bool Crossfade = false;
  int32_t OverlapMs = 3000;
};

class Tdlg_settingsForm : public QDialog {
  Q_OBJECT

 public:
  // settings must outlive the dialog; addOnListPath is the add-on list file
  // ("decoder/dec_config.txt" in the program's folder).
  Tdlg_settingsForm(Tsettings& settings, std::string addOnListPath, QWidget* parent = nullptr);
  ~Tdlg_settingsForm() override;

  // Opens a file in the desktop's default application; QDesktopServices::openUrl
  // unless replaced (tests record the address instead). Returns its result.
  std::function<bool(const QUrl&)> OpenUrl;

  // The transition the "Audio" page starts from (the overlap is cut to 100 ..
  // 10000), and what it shows now. The caller reads Transition() after OK.
  void SetTransition(const TTransitionChoice& choice);
  TTransitionChoice Transition() const;

  // The add-on list the "PlugIns" page shows (read at the last show or refresh;
  // never null).
  const TPluginManager& AddOnList() const { return *addOnList_; }
  const std::string& AddOnListPath() const { return addOnListPath_; }

  // Handlers, named as the form binds them.
  void FormShow();              // fills the add-on list
  void Button1Click();          // "OK": writes the settings and closes
  void Button2Click();          // "Open config file"
  void Button3Click();          // "Refresh": reads the list again
  void CheckBox6Click();        // transparency on or off; bar and label follow
  void bar_transparencyChange();  // label follows the bar
  void TrackBar1Change();       // overlap label follows the bar

  // Controls, named as in the form.
  QTabWidget* PageControl = nullptr;
  QComboBox* ComboBox1 = nullptr;  // language: "System", "English", "Deutsch"
  QComboBox* ComboBox2 = nullptr;
  QLabel* Label5 = nullptr;
  QSlider* TrackBar1 = nullptr;
  QTableWidget* lst_plugin = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QCheckBox* CheckBox1 = nullptr;  // "Allow adding folders"
  QCheckBox* CheckBox2 = nullptr;  // "Include subfolders" -> InclSubDirs
  QCheckBox* CheckBox3 = nullptr;  // "A tab of its own for each folder" -> TabPerFolder
  QCheckBox* CheckBox4 = nullptr;  // "Allow adding files"
  QCheckBox* CheckBox5 = nullptr;  // "A new tab for each addition"
  QCheckBox* CheckBox6 = nullptr;  // transparency
  QCheckBox* CheckBox7 = nullptr;  // "Show tab panel"
  QCheckBox* CheckResume = nullptr;  // -> ResumePlayback
  QSlider* bar_transparency = nullptr;
  QLabel* lbl_transp1 = nullptr;
  // "Audio" page, group "ReplayGain": the loudness settings.
  QComboBox* cmb_replaygain = nullptr;    // off, track, album, automatic -> ReplayGainMode
  QSpinBox* spin_preamp = nullptr;        // dB -> ReplayGainPreamp
  QSpinBox* spin_fallback = nullptr;      // dB -> ReplayGainFallback
  QCheckBox* chk_clipprevention = nullptr;  // -> ReplayGainClipPrevention

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildLoudnessGroup(QVBoxLayout* page);

  Tsettings& settings_;
  std::string addOnListPath_;
  std::unique_ptr<TPluginManager> addOnList_;
  bool transparMoved_ = false;
};

}  // namespace vrl
