/*
 * Provides the file search used by both add dialogs and the add-files dialog itself. MatchesMask
 * is a case-insensitive glob match. SearchFiles walks a folder (optionally its subfolders) and
 * collects full paths, filtered by mask and by an upper-case name substring. TFolderTree shows
 * folders only and converts between a selection and a local-encoded path. In the dialog, lstSource
 * lists either the current folder's accepted files or search results, and lstDest lists chosen
 * files. chosenPaths_ holds lstDest's paths row for row. foundPaths_ does the same for lstSource
 * only after a search; it stays empty in folder mode, where paths are rebuilt from currentFolder_.
 */
#include "playlist/dlg_addfiles.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "playlist/vrl_folder_collector.h"
#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"

namespace vrl {
namespace {

// Only a to z change case, so non-ASCII bytes of UTF-8 names must match exactly.
char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Returns false only when keepGoing asked to stop; the stop then unwinds through every level. A
// folder that visited.Enter refuses is skipped and reported as finished.
bool SearchFolder(const std::string& folder, const std::string& mask, bool recurse,
                  const std::string& filter, std::vector<std::string>& found,
                  const std::function<bool()>& keepGoing, TVisitedFolders& visited) {
  if (!visited.Enter(folder)) return true;
  const TFolderListing listing = ListFolder(folder);
  for (const std::string& name : listing.Files) {
    if (!MatchesMask(name, mask)) continue;
    // The filter is compared against the upper-cased name, so callers pass it already upper-cased,
    // as StartSearch does.
    if (!filter.empty() && UpperAscii(name).find(filter) == std::string::npos) continue;
    // folder ends with a separator here, because both callers pass it through
    // WithTrailingSeparator.
    found.push_back(folder + name);
  }
  if (!recurse) return true;
  for (const std::string& sub : listing.Subfolders) {
    if (!SearchFolder(WithTrailingSeparator(folder + sub), mask, recurse, filter, found, keepGoing, visited))
      return false;
    // A folder's own files come before its subfolders, so results are grouped by folder.
    // Non-recursive searches never call keepGoing.
    if (keepGoing && !keepGoing()) return false;
  }
  return true;
}

QString Text(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

}  // namespace

bool MatchesMask(const std::string& name, const std::string& mask) {
  // "*.*" is a shortcut, so it also matches names without a dot, such as "README".
  if (mask == "*" || mask == "*.*") return true;
  // Glob matching with one backtracking point: the last "*" seen.
  size_t n = 0, m = 0, starMask = std::string::npos, starName = 0;
  while (n < name.size()) {
    // "?" matches any one character; other characters compare ignoring ASCII case.
    if (m < mask.size() && (mask[m] == '?' || UpperChar(mask[m]) == UpperChar(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      // The star first matches nothing; the remembered name position lets it take more later.
      starMask = m++;
      starName = n;
    } else if (starMask != std::string::npos) {
      // On a mismatch, the last star swallows one more name character. Example: mask "*b", name
      // "ab": "a" fails against "b", the star takes "a", and then "b" matches.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Trailing stars match the empty rest, so "abc" matches "abc*".
  return m == mask.size();
}

void SearchFiles(const std::string& folder, const std::string& mask, bool recurse,
                 const std::string& filter, std::vector<std::string>& found,
                 const std::function<bool()>& keepGoing) {
  TVisitedFolders visited;
  // Each search starts with a fresh visited set.
  SearchFolder(WithTrailingSeparator(folder), mask, recurse, filter, found, keepGoing, visited);
}

std::string DefaultMusicFolder() {
  const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  // encodeName gives the local file-name encoding these std::string paths are kept in. The home
  // folder is used when there is no existing music folder.
  if (!music.isEmpty() && QDir(music).exists()) return QFile::encodeName(music).toStdString();
  return QFile::encodeName(QDir::homePath()).toStdString();
}

TFolderTree::TFolderTree(QTreeView* view) : view_(view), model_(new QFileSystemModel(view)) {
  // Only folders (and drives) are listed, hidden ones included, with "." and ".." left out.
  model_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot | QDir::Hidden);
  model_->setRootPath(QDir::rootPath());
  view_->setModel(model_);
  // Only the name column stays visible.
  for (int column = 1; column < model_->columnCount(); ++column) view_->hideColumn(column);
  view_->setHeaderHidden(true);
  view_->setSortingEnabled(true);
  view_->sortByColumn(0, Qt::AscendingOrder);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
}

bool TFolderTree::GoTo(const std::string& folder) {
  if (folder.empty() || !DirectoryExists(folder)) return false;
  // cleanPath strips a trailing separator so the path has the form the model indexes by.
  const QModelIndex index = model_->index(QDir::cleanPath(QFile::decodeName(QByteArray::fromStdString(folder))));
  if (!index.isValid()) return false;
  view_->setCurrentIndex(index);
  view_->scrollTo(index);
  return true;
}

std::string TFolderTree::SelectedFolder() const {
  const QModelIndex index = view_->currentIndex();
  if (!index.isValid()) return {};
  return QFile::encodeName(model_->filePath(index)).toStdString();
}

// Builds the folder tree and search box on the left, and the source and destination lists in a
// vertical splitter on the right.
Tdlg_addFilesForm::Tdlg_addFilesForm(QWidget* parent) : QDialog(parent) {
  setObjectName("dlg_addFilesForm");
  setWindowTitle(tr("Add files to playlist..."));
  setSizeGripEnabled(true);

  auto* pathGroup = new QGroupBox(tr("Choose a folder..."), this);
  dirview = new QTreeView(pathGroup);
  dirview->setObjectName("dirview");
  tree_ = std::make_unique<TFolderTree>(dirview);
  // This only sets a starting place; showEvent moves to prevDirectory_ when one exists.
  tree_->GoTo(DefaultMusicFolder());  // the default place
  auto* pathLayout = new QVBoxLayout(pathGroup);
  pathLayout->addWidget(dirview);

  auto* searchGroup = new QGroupBox(tr("Search for files..."), this);
  auto* searchLabel = new QLabel(tr("Search for..."), searchGroup);
  edtSearch = new QLineEdit(searchGroup);
  edtSearch->setObjectName("edtSearch");
  chkSubDirs = new QCheckBox(tr("Incl. subfolders"), searchGroup);
  chkSubDirs->setObjectName("chkSubDirs");
  btnSearch = new QPushButton(tr("Start search..."), searchGroup);
  btnSearch->setObjectName("btnSearch");
  auto* searchLayout = new QVBoxLayout(searchGroup);
  searchLayout->addWidget(searchLabel);
  searchLayout->addWidget(edtSearch);
  searchLayout->addWidget(chkSubDirs);
  searchLayout->addWidget(btnSearch, 0, Qt::AlignRight);

  auto* left = new QVBoxLayout;
  left->addWidget(pathGroup, 1);
  left->addWidget(searchGroup);

  // Source pane.
  auto* sourcePane = new QWidget(this);
  auto* sourceLabel = new QLabel(tr("Files in the folder or search results..."), sourcePane);
  lstSource = new QListWidget(sourcePane);
  lstSource->setObjectName("lstSource");
  lstSource->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lblSourceCount = new QLabel("0", sourcePane);
  lblSourceCount->setObjectName("lblSourceCount");
  btnAddAll = new QPushButton(tr("Add all"), sourcePane);
  btnAddAll->setObjectName("btnAddAll");
  btnAdd = new QPushButton(tr("Add"), sourcePane);
  btnAdd->setObjectName("btnAdd");
  auto* sourceButtons = new QHBoxLayout;
  sourceButtons->addWidget(lblSourceCount);
  sourceButtons->addStretch(1);
  sourceButtons->addWidget(btnAddAll);
  sourceButtons->addWidget(btnAdd);
  auto* sourceLayout = new QVBoxLayout(sourcePane);
  sourceLayout->setContentsMargins(0, 0, 0, 0);
  sourceLayout->addWidget(sourceLabel);
  sourceLayout->addWidget(lstSource, 1);
  sourceLayout->addLayout(sourceButtons);

  // Destination pane.
  auto* destPane = new QWidget(this);
  auto* destLabel = new QLabel(tr("Chosen files..."), destPane);
  lstDest = new QListWidget(destPane);
  lstDest->setObjectName("lstDest");
  lstDest->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lblDestCount = new QLabel("0", destPane);
  lblDestCount->setObjectName("lblDestCount");
  btnRemoveAll = new QPushButton(tr("Remove all"), destPane);
  btnRemoveAll->setObjectName("btnRemoveAll");
  btnRemove = new QPushButton(tr("Remove"), destPane);
  btnRemove->setObjectName("btnRemove");
  auto* destButtons = new QHBoxLayout;
  destButtons->addWidget(lblDestCount);
  destButtons->addStretch(1);
  destButtons->addWidget(btnRemoveAll);
  destButtons->addWidget(btnRemove);
  auto* destLayout = new QVBoxLayout(destPane);
  destLayout->setContentsMargins(0, 0, 0, 0);
  destLayout->addWidget(destLabel);
  destLayout->addWidget(lstDest, 1);
  destLayout->addLayout(destButtons);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("splitter");
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(sourcePane);
  splitter->addWidget(destPane);

  auto* top = new QHBoxLayout;
  top->addLayout(left, 2);
  top->addWidget(splitter, 3);

  btnBack = new QPushButton(tr("Back to the folder view"), this);
  btnBack->setObjectName("btnBack");
  // Shown only after a search, to return to the plain folder listing.
  btnBack->hide();
  btnLoad = new QPushButton(tr("Load chosen files"), this);
  btnLoad->setObjectName("btnLoad");
  btnLoad->setDefault(true);
  btnCancel = new QPushButton(tr("Cancel"), this);
  btnCancel->setObjectName("btnCancel");
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btnBack);
  bottom->addStretch(1);
  bottom->addWidget(btnLoad);
  bottom->addWidget(btnCancel);

  statusBar = new QStatusBar(this);
  statusBar->setObjectName("statusBar");
  statusBar->setSizeGripEnabled(false);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);
  layout->addWidget(statusBar);
  layout->setContentsMargins(8, 8, 8, 0);
  resize(760, 520);

  // Changing folder relists it. listingFromTree_ stops this during showEvent, and searching_ stops
  // it while a search runs events.
  connect(dirview->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (listingFromTree_ && !searching_) ListFolder();
  });
  connect(btnSearch, &QPushButton::clicked, this, &Tdlg_addFilesForm::StartSearch);
  connect(edtSearch, &QLineEdit::returnPressed, this, &Tdlg_addFilesForm::StartSearch);
  connect(btnBack, &QPushButton::clicked, this, &Tdlg_addFilesForm::ListFolder);
  connect(btnAdd, &QPushButton::clicked, this, &Tdlg_addFilesForm::AddSelected);
  connect(btnAddAll, &QPushButton::clicked, this, &Tdlg_addFilesForm::AddAll);
  connect(btnRemove, &QPushButton::clicked, this, &Tdlg_addFilesForm::RemoveSelected);
  connect(btnRemoveAll, &QPushButton::clicked, this, &Tdlg_addFilesForm::RemoveAll);
  connect(btnLoad, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

Tdlg_addFilesForm::~Tdlg_addFilesForm() = default;

void Tdlg_addFilesForm::AddAcceptedExtension(const std::string& extension) {
  // Only the first 10 characters are kept.
  acceptedExtensions_.push_back(extension.substr(0, 10));
}

bool Tdlg_addFilesForm::IsAccepted(const std::string& extension) const {
  return std::any_of(acceptedExtensions_.begin(), acceptedExtensions_.end(),
                     [&extension](const std::string& accepted) { return "." + accepted == extension; });
}

void Tdlg_addFilesForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show (for example, a restore) keeps the lists as they were.
  if (event->spontaneous()) return;
  foundPaths_.clear();
  chosenPaths_.clear();
  lstDest->clear();
  UpdateCounts();
  // Listing is suppressed while the tree moves, so the folder is listed once, below, rather than
  // by each currentChanged.
  listingFromTree_ = false;
  const bool there = tree_->GoTo(prevDirectory_) || tree_->GoTo(DefaultMusicFolder());
  listingFromTree_ = true;
  if (there) ListFolder();
}

void Tdlg_addFilesForm::ClearSource() {
  lstSource->clear();
  foundPaths_.clear();
  const std::string folder = tree_->SelectedFolder();
  // An empty currentFolder_ makes ListFolder and StartSearch list nothing.
  currentFolder_ = folder.empty() ? std::string() : WithTrailingSeparator(folder);
  statusBar->showMessage(Text(currentFolder_));
}

void Tdlg_addFilesForm::UpdateCounts() {
  lblSourceCount->setText(QString::number(lstSource->count()));
  lblDestCount->setText(QString::number(lstDest->count()));
}

void Tdlg_addFilesForm::SetSearching(bool searching) {
  searching_ = searching;
  for (QWidget* w : std::initializer_list<QWidget*>{dirview, edtSearch, chkSubDirs, btnSearch, btnAddAll, btnAdd,
                                                     btnRemoveAll, btnRemove, btnLoad, btnBack})
    w->setEnabled(!searching);
}

void Tdlg_addFilesForm::ListFolder() {
  // Called from a button and from RemoveSelected; while a search runs, the lists stay as they are.
  if (searching_) return;
  ClearSource();
  if (!currentFolder_.empty()) {
    std::vector<std::string> found;
    // There is no keepGoing and no recursion. foundPaths_ stays empty from ClearSource, which puts
    // MoveSourceRows in folder mode.
    SearchFiles(currentFolder_, "*.*", false, {}, found);
    // Only file names are shown; the folder is currentFolder_.
    for (const std::string& path : found)
      if (IsAccepted(UpperAscii(ExtractFileExt(path)))) lstSource->addItem(Text(ExtractFileName(path)));
  }
  UpdateCounts();
  btnBack->hide();
}

void Tdlg_addFilesForm::StartSearch() {
  if (searching_) return;
  ClearSource();
  if (!currentFolder_.empty()) {
    stopRequested_ = false;
    SetSearching(true);
    std::vector<std::string> found;
    // The filter is upper-cased UTF-8, matching SearchFolder's comparison with UpperAscii(name).
    SearchFiles(currentFolder_, "*.*", chkSubDirs->isChecked(), UpperAscii(edtSearch->text().toStdString()),
                found, [this] {
                  QCoreApplication::processEvents();
                  return !stopRequested_;
                });
    // Controls are re-enabled even after a stop, and whatever was found so far is listed.
    SetSearching(false);
    // foundPaths_ gets an entry only for accepted files, keeping it aligned with lstSource rows.
    for (std::string& path : found) {
      if (!IsAccepted(UpperAscii(ExtractFileExt(path)))) continue;
      lstSource->addItem(Text(ExtractFileName(path)));
      foundPaths_.push_back(std::move(path));
    }
  }
  UpdateCounts();
  btnBack->show();
}

// rows must be ascending (both callers build them that way). Removing in reverse keeps the lower
// indexes valid; for example, {1, 3} removes 3 and then 1.
void Tdlg_addFilesForm::MoveSourceRows(const std::vector<int>& rows) {
  for (int row : rows) {
    const QString name = lstSource->item(row)->text();
    lstDest->addItem(name);
    // In folder mode the path is rebuilt from the name; in search mode it is taken from the row's
    // stored path.
    chosenPaths_.push_back(foundPaths_.empty() ? currentFolder_ + name.toStdString()
                                               : foundPaths_[static_cast<size_t>(row)]);
  }
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    delete lstSource->takeItem(*it);
    if (!foundPaths_.empty()) foundPaths_.erase(foundPaths_.begin() + *it);
  }
  UpdateCounts();
}

void Tdlg_addFilesForm::AddSelected() {
  std::vector<int> rows;
  for (int row = 0; row < lstSource->count(); ++row)
    if (lstSource->item(row)->isSelected()) rows.push_back(row);
  MoveSourceRows(rows);
}

void Tdlg_addFilesForm::AddAll() {
  std::vector<int> rows(static_cast<size_t>(lstSource->count()));
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
  MoveSourceRows(rows);
}

void Tdlg_addFilesForm::RemoveSelected() {
  // The loop walks backwards so erasing keeps lower rows and chosenPaths_ indexes in step.
  for (int row = lstDest->count() - 1; row >= 0; --row) {
    if (!lstDest->item(row)->isSelected()) continue;
    delete lstDest->takeItem(row);
    chosenPaths_.erase(chosenPaths_.begin() + row);
  }
  // Relisting also leaves search mode and shows removed and still-chosen files in the source
  // again.
  ListFolder();
}

void Tdlg_addFilesForm::RemoveAll() {
  lstDest->clear();
  chosenPaths_.clear();
  ListFolder();
}

void Tdlg_addFilesForm::reject() {
  // The close box keeps the chosen files; "Cancel" and Escape drop them.
  if (!closingByBox_) chosenPaths_.clear();
  QDialog::reject();
}

void Tdlg_addFilesForm::closeEvent(QCloseEvent* event) {
  // The flag is set only while the base closeEvent runs, since that is where the close box reaches
  // reject.
  closingByBox_ = true;
  QDialog::closeEvent(event);
  closingByBox_ = false;
}

void Tdlg_addFilesForm::done(int result) {
  // This ends a search still on the stack: keepGoing returns false after the processEvents that
  // delivered this call.
  stopRequested_ = true;
  // An empty selection keeps the remembered folder.
  if (std::string folder = tree_->SelectedFolder(); !folder.empty()) prevDirectory_ = std::move(folder);
  QDialog::done(result);
}

}  // namespace vrl
