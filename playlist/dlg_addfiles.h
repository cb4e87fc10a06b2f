#pragma once
// The add-files dialog: the user picks a folder in a tree (or searches it by
// name), moves files from the source list to the list of chosen files, and
// loads them. The main window gives it the accepted extensions and the
// remembered folder, shows it modally and afterwards appends ChosenPaths()
// to the active playlist. Also the file search shared by the add dialogs.
//
// All calls on the window thread. Searches let pending events run as they go
// (the dialog stays responsive) and stop when the dialog closes.

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QCloseEvent;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QShowEvent;
class QStatusBar;
class QTreeView;

namespace vrl {

// True when name matches mask, compared without regard to ASCII case ("*"
// any run of characters, "?" one character); "*.*" and "*" match every name,
// with or without a dot.
bool MatchesMask(const std::string& name, const std::string& mask);

// Appends to found the full paths (folder + name) of the files in folder
// (a path with a trailing separator) whose names match mask: regular and
// hidden files, not folders or system entries, in the order the file system
// lists them. With filter (upper case; empty: none) only names whose upper
// case contains it. With recurse, then each subfolder (not hidden, not
// beginning with "."), depth first, in natural order; a folder reached again
// through a link is skipped. keepGoing, when set, is called after each
// subfolder entry; when it returns false the search ends where it is.
// Unreadable folders give nothing.
void SearchFiles(const std::string& folder, const std::string& mask, bool recurse,
                 const std::string& filter, std::vector<std::string>& found,
                 const std::function<bool()>& keepGoing = {});

// Where the add dialogs and the file copy tool open without a remembered
// folder: the user's music folder (XDG_MUSIC_DIR), else the home folder.
std::string DefaultMusicFolder();

// The folder tree of the dialogs over a QFileSystemModel: folders (hidden
// ones too) only, starting at the file-system root.
class TFolderTree {
 public:
  explicit TFolderTree(QTreeView* view);
  // Selects folder and shows it; false when it does not exist.
  bool GoTo(const std::string& folder);
  // The selected folder without a trailing separator; empty when none.
  std::string SelectedFolder() const;
  QFileSystemModel* Model() const { return model_; }

 private:
  QTreeView* view_;
  QFileSystemModel* model_;
};

class Tdlg_addFilesForm : public QDialog {
  Q_OBJECT
 public:
  explicit Tdlg_addFilesForm(QWidget* parent = nullptr);
  ~Tdlg_addFilesForm() override;

  // Adds one accepted extension: upper case, without the dot; cut to 10
  // characters.
  void AddAcceptedExtension(const std::string& extension);
  const std::vector<std::string>& AcceptedExtensions() const { return acceptedExtensions_; }
  // True when extension (with its dot, upper case) is "." + an accepted one.
  bool IsAccepted(const std::string& extension) const;

  // The remembered folder: read when the dialog is shown (an existing folder
  // is selected and listed; otherwise the tree stays at the home folder and
  // nothing is listed), set to the tree's selected folder when it
  // closes, however it closes (kept when no folder is selected).
  void SetPrevDirectory(std::string folder) { prevDirectory_ = std::move(folder); }
  const std::string& PrevDirectory() const { return prevDirectory_; }

  // The result, parallel to the rows of lstDest. Emptied by "Cancel";
  // kept by "Load chosen files" and the close box.
  const std::vector<std::string>& ChosenPaths() const { return chosenPaths_; }
  // Full paths of the source rows after a search; empty while a folder is
  // listed.
  const std::vector<std::string>& FoundPaths() const { return foundPaths_; }
  // The listed folder with a trailing separator.
  const std::string& CurrentFolder() const { return currentFolder_; }

  // The actions behind the buttons, callable directly.
  void ListFolder();     // the tree's folder, without filter
  void StartSearch();    // "Start search..."
  void AddSelected();    // "Add"
  void AddAll();         // "Add all"
  void RemoveSelected(); // "Remove"
  void RemoveAll();      // "Remove all"

  // Controls (designed names as object names).
  QTreeView* dirview;
  QLineEdit* edtSearch;
  QCheckBox* chkSubDirs;
  QPushButton* btnSearch;
  QListWidget* lstSource;
  QLabel* lblSourceCount;
  QPushButton* btnAddAll;
  QPushButton* btnAdd;
  QListWidget* lstDest;
  QLabel* lblDestCount;
  QPushButton* btnRemoveAll;
  QPushButton* btnRemove;
  QPushButton* btnLoad;
  QPushButton* btnCancel;
  QPushButton* btnBack;
  QStatusBar* statusBar;

 public slots:
  void done(int result) override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ClearSource();
  void UpdateCounts();
  void SetSearching(bool searching);
  void MoveSourceRows(const std::vector<int>& rows);

  std::unique_ptr<TFolderTree> tree_;
  std::vector<std::string> acceptedExtensions_;
  std::string prevDirectory_;
  std::string currentFolder_;
  std::vector<std::string> foundPaths_;
  std::vector<std::string> chosenPaths_;
  bool searching_ = false;
  bool stopRequested_ = false;
  bool closingByBox_ = false;
  bool listingFromTree_ = true;
};

}  // namespace vrl
