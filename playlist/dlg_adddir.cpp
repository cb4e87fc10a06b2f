/*
 * Runs the add-directory dialog. The constructor builds a folder tree, a subfolder check box, a
 * mask combo box and the OK and Cancel buttons. OK runs Search, which calls SearchFiles once per
 * chosen mask into foundFiles_ and lets pending events run between folders. Any close (OK, Cancel,
 * the close box) goes through done. done raises stopRequested_ so a running search ends, drops the
 * results unless the dialog was accepted, and remembers the selected folder. showEvent then uses
 * that remembered folder the next time the dialog is shown.
 */
#include "playlist/dlg_adddir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeView>
#include <QVBoxLayout>

#include "playlist/vrl_folder_collector.h"
#include "playlist/dlg_addfiles.h"

namespace vrl {

std::string AddDirMaskText(const std::vector<std::string>& decoderExtensions) {
  // Extensions are appended as given; FillMasks drops an entry whose text is already present.
  std::string text = "*.mp1;*.mp2;*.mp3;*.wav;*.ogg;";
  for (const std::string& ext : decoderExtensions) text += "*." + ext + ";";
  return text;
}

Tdlg_addDirForm::Tdlg_addDirForm(QWidget* parent) : QDialog(parent) {
  setObjectName("dlg_addDirForm");
  setWindowTitle(tr("Add directory..."));

  auto* pathGroup = new QGroupBox(tr("Path"), this);
  dirview = new QTreeView(pathGroup);
  dirview->setObjectName("dirview");
  tree_ = std::make_unique<TFolderTree>(dirview);
  // This only sets a starting place; showEvent moves to prevDirectory_ when one exists.
  tree_->GoTo(DefaultMusicFolder());  // the default place
  auto* pathLayout = new QVBoxLayout(pathGroup);
  pathLayout->addWidget(dirview);

  chkSubFolders = new QCheckBox(tr("Include subfolders"), this);
  chkSubFolders->setObjectName("chkSubFolders");
  chkSubFolders->setChecked(true);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  ComboBox1->setMinimumContentsLength(18);
  btnOK = new QPushButton(tr("OK"), this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton(tr("Cancel"), this);
  btnCancel->setObjectName("btnCancel");

  auto* options = new QHBoxLayout;
  options->addWidget(chkSubFolders);
  options->addStretch(1);
  options->addWidget(ComboBox1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pathGroup, 1);
  layout->addLayout(options);
  layout->addLayout(buttons);
  resize(420, 460);

  connect(btnOK, &QPushButton::clicked, this, &Tdlg_addDirForm::Search);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

Tdlg_addDirForm::~Tdlg_addDirForm() = default;

void Tdlg_addDirForm::FillMasks(std::string_view maskText) {
  ComboBox1->clear();
  // Search recognises this entry by comparing its text with the same translated constant.
  ComboBox1->addItem(tr(kAllCompatibleFiles));
  while (!maskText.empty()) {
    const size_t end = maskText.find(';');
    const std::string_view mask = maskText.substr(0, end);
    // With no further ";", the rest is the last mask. For example, "*.mp3;;*.ogg" yields "*.mp3",
    // "", "*.ogg", and the empty one is skipped.
    maskText = end == std::string_view::npos ? std::string_view() : maskText.substr(end + 1);
    if (mask.empty()) continue;
    const QString item = QString::fromUtf8(mask.data(), static_cast<qsizetype>(mask.size()));
    // The check is exact and case-sensitive, so "*.MP3" and "*.mp3" both stay, while a second
    // "*.mp3" is dropped.
    if (ComboBox1->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) ComboBox1->addItem(item);
  }
  ComboBox1->setCurrentIndex(0);
}

void Tdlg_addDirForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only a show made by the program selects the remembered folder; a spontaneous show from the
  // window system leaves the tree as it is.
  if (!event->spontaneous() && !tree_->GoTo(prevDirectory_)) tree_->GoTo(DefaultMusicFolder());
}

void Tdlg_addDirForm::Search() {
  // Events run during the search, so a second OK (for example via the default button) must not
  // start a nested one.
  if (searching_) return;
  foundFiles_.clear();
  const std::string folder = tree_->SelectedFolder();
  if (!folder.empty()) {
    std::vector<std::string> masks;
    if (ComboBox1->currentIndex() == 0 && ComboBox1->currentText() == tr(kAllCompatibleFiles)) {
      // "All compatible Files" searches every other entry, one pass each, so results come grouped
      // by mask in combo order.
      for (int i = 1; i < ComboBox1->count(); ++i) masks.push_back(ComboBox1->itemText(i).toStdString());
    } else if (ComboBox1->currentIndex() >= 0) {
      masks.push_back(ComboBox1->currentText().toStdString());
    }
    searching_ = true;
    stopRequested_ = false;
    for (QWidget* w : std::initializer_list<QWidget*>{dirview, chkSubFolders, ComboBox1, btnOK}) w->setEnabled(false);
    // keepGoing runs here, between subfolders. Cancel or the close box reach done, which sets
    // stopRequested_, and the next call returns false.
    const auto keepGoing = [this] {
      QCoreApplication::processEvents();
      return !stopRequested_;
    };
    for (const std::string& mask : masks) {
      SearchFiles(WithTrailingSeparator(folder), mask, chkSubFolders->isChecked(), {}, foundFiles_, keepGoing);
      if (stopRequested_) break;
    }
    for (QWidget* w : std::initializer_list<QWidget*>{dirview, chkSubFolders, ComboBox1, btnOK}) w->setEnabled(true);
    searching_ = false;
    // Closed while searching: the dialog has ended with nothing found.
    if (stopRequested_) {
      foundFiles_.clear();
      return;
    }
  }
  // accept() is also reached when no folder is selected, with an empty result.
  accept();
}

void Tdlg_addDirForm::done(int result) {
  // This also ends a search still on the stack: keepGoing returns false after the processEvents
  // that delivered this call.
  stopRequested_ = true;
  // Accepted results stay; any other ending empties them.
  if (result != Accepted) foundFiles_.clear();
  // An empty selection keeps the remembered folder.
  if (std::string folder = tree_->SelectedFolder(); !folder.empty()) prevDirectory_ = std::move(folder);
  QDialog::done(result);
}

}  // namespace vrl
