#pragma once
// The add-directory dialog: the user picks a folder and a file mask, and OK
// collects every matching file (optionally in all subfolders). The main
// window fills ComboBox1 (FillMasks), gives it the remembered folder, shows
// it modally and afterwards appends FoundFiles() to the active playlist.
//
// All calls on the window thread. The search lets pending events run as it
// goes; "Cancel" or the close box during it stops it and nothing is found.

#include <QDialog>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QShowEvent;
class QTreeView;

namespace vrl {

class TFolderTree;

// The first entry of ComboBox1, which searches every other entry (shown
// translated).
inline constexpr const char* kAllCompatibleFiles = QT_TRANSLATE_NOOP("vrl::Tdlg_addDirForm", "All compatible Files");

// The mask text: "*.mp1;*.mp2;*.mp3;*.wav;*.ogg;" and "*." + extension + ";"
// for each add-on list extension, in list order and in the case written.
std::string AddDirMaskText(const std::vector<std::string>& decoderExtensions);

class Tdlg_addDirForm : public QDialog {
  Q_OBJECT
 public:
  explicit Tdlg_addDirForm(QWidget* parent = nullptr);
  ~Tdlg_addDirForm() override;

  // Fills ComboBox1: "All compatible Files", then each mask of maskText
  // (the parts between ";") unless an entry with exactly that text is there
  // already; the first entry is chosen.
  void FillMasks(std::string_view maskText);

  // The remembered folder: read when the dialog is shown (an existing folder
  // is selected; otherwise the music folder, DefaultMusicFolder), set to the
  // tree's selected folder when it closes (kept when none is selected).
  void SetPrevDirectory(std::string folder) { prevDirectory_ = std::move(folder); }
  const std::string& PrevDirectory() const { return prevDirectory_; }

  // The result: full paths in the order found; filled by OK, empty after
  // "Cancel" or the close box. With "All compatible Files" grouped by mask
  // (in the order of ComboBox1), then by folder.
  const std::vector<std::string>& FoundFiles() const { return foundFiles_; }

  // What OK does: searches, then closes the dialog.
  void Search();

  QTreeView* dirview;
  QCheckBox* chkSubFolders;
  QComboBox* ComboBox1;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<TFolderTree> tree_;
  std::string prevDirectory_;
  std::vector<std::string> foundFiles_;
  bool searching_ = false;
  bool stopRequested_ = false;
};

}  // namespace vrl
