/*
 * Copies the active playlist's files into one folder and hosts the dialog that drives the copy.
 * CopyFileInto refuses anything but a regular source, and refuses a target that is the source
 * itself or not a regular file. It streams the source in blocks into a QSaveFile and commits only
 * after the last block, so a failure or a stop discards the partial copy. Tfrm_filecopy builds a
 * folder tree, a path label, a result label, and a stacked area where the progress bar replaces
 * the buttons during a copy. SetPlaylistFiles must come before CopyFiles does anything. closeEvent
 * and done set stopRequested_, which the keepGoing callback and the file loop check while pending
 * events run.
 */
#include "playlist/frm_filecopy.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

#include "playlist/vrl_folder_collector.h"
#include "platform/files/vrl_files.h"
#include "playlist/dlg_addfiles.h"

namespace vrl {
namespace fs = std::filesystem;

namespace {
// One read is 1 << 20 = 1,048,576 bytes, so a 2.5 MiB file takes three blocks, with keepGoing
// asked after each one is written.
constexpr qint64 kBlockSize = 1 << 20;
}

bool CopyFileInto(const std::string& source, const std::string& folder,
                  const std::function<bool()>& keepGoing) {
  std::error_code ec;
  // Only regular files: opening a pipe or a device could block or never end.
  if (!fs::is_regular_file(fs::path(source), ec)) return false;
  const std::string target = WithTrailingSeparator(folder) + ExtractFileName(source);
  if (fs::exists(fs::path(target), ec)) {
    // A target that is the same file on disk as the source (for example, the source's own folder
    // as target) is refused, and so is an error while comparing the two.
    if (fs::equivalent(fs::path(source), fs::path(target), ec) || ec) return false;
    // An existing folder or other non-regular entry with that name is left untouched.
    if (!fs::is_regular_file(fs::path(target), ec)) return false;
  }

  QFile in(QFile::decodeName(QByteArray::fromStdString(source)));
  if (!in.open(QIODevice::ReadOnly)) return false;
  // QSaveFile writes to a temporary file and replaces target only on commit; cancelWriting drops
  // the temporary.
  QSaveFile out(QFile::decodeName(QByteArray::fromStdString(target)));
  if (!out.open(QIODevice::WriteOnly)) return false;
  QByteArray block;
  for (;;) {
    block = in.read(kBlockSize);
    if (block.isEmpty()) {
      // An empty read is the end of the file only with no error and atEnd; otherwise the source
      // could not be read.
      if (in.error() != QFileDevice::NoError || !in.atEnd()) {
        out.cancelWriting();
        return false;
      }
      break;
    }
    // A short write or a false from keepGoing abandons the copy; the old target, if any, stays as
    // it was.
    if (out.write(block) != block.size() || (keepGoing && !keepGoing())) {
      out.cancelWriting();
      return false;
    }
  }
  out.setPermissions(in.permissions());
  // The time is set after the last write, which would change it again.
  if (out.flush()) out.setFileTime(QFileInfo(in).lastModified(), QFileDevice::FileModificationTime);
  // commit reports a failed flush or replace, so its result is the result of the whole copy.
  return out.commit();
}

Tfrm_filecopy::Tfrm_filecopy(QWidget* parent) : QDialog(parent) {
  setObjectName("frm_filecopy");
  setWindowTitle(tr("Tools - Filecopy 1.0"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* header = new QWidget(this);
  header->setObjectName("pnl_header");
  header->setAutoFillBackground(true);
  QPalette white = header->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  header->setPalette(white);
  auto* title = new QLabel(tr("Filecopy"), header);
  title->setObjectName("lbl_title");
  QFont titleFont = title->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
  title->setFont(titleFont);
  QPalette red = title->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  title->setPalette(red);
  auto* text = new QLabel(
      tr("Copies every file of the playlist into the chosen folder. "
         "This is useful for filling an MP3 player, for example."),
      header);
  text->setObjectName("lbl_text");
  text->setWordWrap(true);
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->addWidget(title);
  headerLayout->addWidget(text);

  auto* group = new QGroupBox(tr("Please choose the target folder..."), this);
  shell_dir = new QTreeView(group);
  shell_dir->setObjectName("shell_dir");
  tree_ = std::make_unique<TFolderTree>(shell_dir);
  auto* chosen = new QLabel(tr("Chosen folder:"), group);
  lblPath = new QLabel("...", group);
  lblPath->setObjectName("lblPath");
  lblPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblPath->setWordWrap(true);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(shell_dir, 1);
  groupLayout->addWidget(chosen);
  groupLayout->addWidget(lblPath);
  lblResult = new QLabel(group);
  lblResult->setObjectName("lblResult");
  lblResult->setWordWrap(true);
  groupLayout->addWidget(lblResult);

  btnCopy = new QPushButton(tr("Copy files"), this);
  btnCopy->setObjectName("btnCopy");
  btnClose = new QPushButton(tr("Close"), this);
  btnClose->setObjectName("btnClose");
  auto* buttons = new QWidget(this);
  auto* buttonLayout = new QHBoxLayout(buttons);
  buttonLayout->setContentsMargins(0, 0, 0, 0);
  buttonLayout->addStretch(1);
  buttonLayout->addWidget(btnCopy);
  buttonLayout->addWidget(btnClose);
  prg_copy = new QProgressBar(this);
  prg_copy->setObjectName("prg_copy");
  prg_copy->setTextVisible(false);
  // The progress bar takes the place of the buttons while it is shown.
  buttonPlace_ = new QStackedWidget(this);
  buttonPlace_->addWidget(buttons);
  buttonPlace_->addWidget(prg_copy);
  // The fixed height keeps the layout still when the progress bar and the buttons swap.
  buttonPlace_->setFixedHeight(btnCopy->sizeHint().height());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->addWidget(header);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(8, 0, 8, 0);
  body->addWidget(group, 1);
  body->addWidget(buttonPlace_);
  layout->addLayout(body, 1);
  setFixedSize(440, 480);

  // Connected before GoTo below, so the path label already shows the music folder when the dialog
  // opens.
  connect(shell_dir->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &Tfrm_filecopy::ShowSelectedFolder);
  connect(btnCopy, &QPushButton::clicked, this, &Tfrm_filecopy::CopyFiles);
  tree_->GoTo(DefaultMusicFolder());
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

Tfrm_filecopy::~Tfrm_filecopy() = default;

void Tfrm_filecopy::SetPlaylistFiles(std::vector<std::string> fileNames) {
  // Set even for an empty list; CopyFiles then reports "0 of 0".
  hasPlaylist_ = true;
  fileNames_ = std::move(fileNames);
}

bool Tfrm_filecopy::SelectFolder(const std::string& folder) { return tree_->GoTo(folder); }

void Tfrm_filecopy::ShowSelectedFolder() {
  const std::string folder = tree_->SelectedFolder();
  lblPath->setText(folder.empty() ? QString("...") : QFile::decodeName(QByteArray::fromStdString(WithTrailingSeparator(folder))));
}

int Tfrm_filecopy::CopyFiles() {
  // processEvents can deliver a second click during a copy; copying_ keeps it from starting a
  // nested one, and that click returns 0.
  if (!hasPlaylist_ || copying_) return 0;
  const std::string folder = tree_->SelectedFolder();
  if (folder.empty()) return 0;
  copying_ = true;
  stopRequested_ = false;
  shell_dir->setEnabled(false);
  prg_copy->setRange(0, static_cast<int>(fileNames_.size()));
  prg_copy->setValue(0);
  buttonPlace_->setCurrentWidget(prg_copy);
  const auto keepGoing = [this] {
    QCoreApplication::processEvents();
    return !stopRequested_;
  };
  int copied = 0;
  for (size_t i = 0; i < fileNames_.size() && !stopRequested_; ++i) {
    // The bar counts the file being copied: with 4 files it reads 1, 2, 3, 4 as each one starts.
    prg_copy->setValue(static_cast<int>(i + 1));
    if (CopyFileInto(fileNames_[i], folder, keepGoing)) ++copied;
    // Events also run between files, so a close is noticed even when every file fits in one block.
    QCoreApplication::processEvents();
  }
  // Index 0 is the buttons page added first in the constructor.
  buttonPlace_->setCurrentIndex(0);
  shell_dir->setEnabled(true);
  copying_ = false;
  const QString target = QFile::decodeName(QByteArray::fromStdString(WithTrailingSeparator(folder)));
  const int total = static_cast<int>(fileNames_.size());
  // With 10 rows and a stop after 3 successful copies, this reads "Stopped: 3 of 10 files copied
  // to" the folder.
  lblResult->setText(stopRequested_ ? tr("Stopped: %1 of %2 files copied to %3").arg(copied).arg(total).arg(target)
                                    : tr("Done: %1 of %2 files copied to %3").arg(copied).arg(total).arg(target));
  return copied;
}

void Tfrm_filecopy::closeEvent(QCloseEvent* event) {
  stopRequested_ = true;
  QDialog::closeEvent(event);
}

void Tfrm_filecopy::done(int result) {
  // The Close button and Escape both end in done through reject, so they stop a running copy as
  // the close box does.
  stopRequested_ = true;
  QDialog::done(result);
}

}  // namespace vrl
