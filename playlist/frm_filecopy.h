#pragma once
// The file copy tool: copies every file of the active playlist into one
// folder the user picks in a tree, for example to fill a portable player.
// The main window creates it, gives it the file names of the active tab's
// rows (SetPlaylistFiles) and shows it modally. It opens at the music folder
// (never at the root, where a copy makes no sense) and says under the tree
// how many files it copied where.
//
// A copy never destroys data: a file is written under a temporary name in
// the target folder and renamed over a file of the same name only when it
// is complete, so a failed copy leaves that file as it was; a row whose
// target is the source file itself (the same file on disk) is skipped, as
// are rows naming no readable regular file (stream addresses, missing
// files). Two rows with the same file name: the later one replaces the
// earlier copy.
//
// All calls on the window thread. Pending events run between files and
// during large files; closing the window stops the copying after the file
// being written is discarded.

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeView;

namespace vrl {

class TFolderTree;

// Copies source into folder (with or without a trailing separator) under
// its own file name, as described above. True when the copy was made.
// keepGoing, when set, is called between blocks of a large file; false
// abandons the copy.
bool CopyFileInto(const std::string& source, const std::string& folder,
                  const std::function<bool()>& keepGoing = {});

class Tfrm_filecopy : public QDialog {
  Q_OBJECT
 public:
  explicit Tfrm_filecopy(QWidget* parent = nullptr);
  ~Tfrm_filecopy() override;

  // The file names of the active playlist's rows, in row order. Without a
  // call there is no active playlist and "Copy files" does nothing.
  void SetPlaylistFiles(std::vector<std::string> fileNames);

  // Selects folder in the tree (and shows it in the path label); false
  // when it does not exist.
  bool SelectFolder(const std::string& folder);

  // What "Copy files" does. Returns the number of files copied.
  int CopyFiles();

  QTreeView* shell_dir;
  QLabel* lblPath;
  QLabel* lblResult;  // what the last copy did
  QPushButton* btnCopy;
  QPushButton* btnClose;
  QProgressBar* prg_copy;

 protected:
  void closeEvent(QCloseEvent* event) override;

 public slots:
  void done(int result) override;

 private:
  void ShowSelectedFolder();

  std::unique_ptr<TFolderTree> tree_;
  QStackedWidget* buttonPlace_;
  bool hasPlaylist_ = false;
  std::vector<std::string> fileNames_;
  bool copying_ = false;
  bool stopRequested_ = false;
};

}  // namespace vrl
