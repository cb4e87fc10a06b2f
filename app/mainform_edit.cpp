// The playlist tools of the window: sorting, the live filter above each
// list, undo and redo of row edits and tab closes, removing duplicates and
// dead entries, and the row context menu.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeView>
#include <QUrl>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/mainform.h"
#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"
#include "playlist/frm_playlist.h"
#include "playlist/vrl_playlist_collation.h"
#include "playlist/vrl_playlist_search.h"

namespace vrl {

namespace {

constexpr int kReportMs = 6000;  // how long a tool's report stays in the status bar

// The menu texts the edit history composes from its action names, listed so
// that the translation tools see them; tr() looks them up at run time.
[[maybe_unused]] constexpr const char* kHistoryTexts[] = {
    QT_TRANSLATE_NOOP("vrl::Tmainform", "Undo Add"),
    QT_TRANSLATE_NOOP("vrl::Tmainform", "Undo Remove"),
    QT_TRANSLATE_NOOP("vrl::Tmainform", "Undo Remove All"),
    QT_TRANSLATE_NOOP("vrl::Tmainform", "Undo Move"),
    QT_TRANSLATE_NOOP("vrl::Tmainform", "Undo Sort"),
    QT_TRANSLATE_NOOP("vrl::Tmainform", "Undo Remove Duplicates"),
    QT_TRANSLATE_NOOP("vrl::Tmainform", "Undo Remove Dead Entries"),
    QT_TRANSLATE_NOOP("vrl::Tmainform", "Redo Add"),
    QT_TRANSLATE_NOOP("vrl::Tmainform", "Redo Remove"),
    QT_TRANSLATE_NOOP("vrl::Tmainform", "Redo Remove All"),
    QT_TRANSLATE_NOOP("vrl::Tmainform", "Redo Move"),
    QT_TRANSLATE_NOOP("vrl::Tmainform", "Redo Sort"),
    QT_TRANSLATE_NOOP("vrl::Tmainform", "Redo Remove Duplicates"),
    QT_TRANSLATE_NOOP("vrl::Tmainform", "Redo Remove Dead Entries"),
};

// One Sort menu command: the key handed to the row list's Sort, the action's object name, and its
// untranslated text, marked for the translation tools and passed through tr() when the action is
// made.
struct TSortEntry {
  TSortKey Key;
  const char* Name;  // object name of the action
  const char* Text;
};

// The Sort submenu shows the commands in this order; the row menu reuses the same submenu.
constexpr TSortEntry kSortEntries[] = {
    {skTitle, "SortTitle", QT_TRANSLATE_NOOP("vrl::Tmainform", "By title")},
    {skArtist, "SortArtist", QT_TRANSLATE_NOOP("vrl::Tmainform", "By artist")},
    {skAlbum, "SortAlbum", QT_TRANSLATE_NOOP("vrl::Tmainform", "By album")},
    {skTrackNumber, "SortTrackNumber", QT_TRANSLATE_NOOP("vrl::Tmainform", "By track number")},
    {skFileName, "SortFileName", QT_TRANSLATE_NOOP("vrl::Tmainform", "By file name")},
    {skFolder, "SortFolder", QT_TRANSLATE_NOOP("vrl::Tmainform", "By folder path")},
    {skLength, "SortLength", QT_TRANSLATE_NOOP("vrl::Tmainform", "By length")},
    {skReverse, "SortReverse", QT_TRANSLATE_NOOP("vrl::Tmainform", "Reverse order")},
};

// The action belongs to owner and is deleted with it; the row menu's actions are owned by the
// menu, so clearing the menu disposes of them.
QAction* NamedAction(QObject* owner, const char* name, const QString& text) {
  auto* action = new QAction(text, owner);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

}  // namespace

void Tmainform::BuildEditActions() {
  // The row menu opens folders through this function object, so the way a URL is opened can be
  // swapped without touching the menu code.
  OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  actUndo = NamedAction(this, "EditUndo", tr("Undo"));
  actUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  actRedo = NamedAction(this, "EditRedo", tr("Redo"));
  actRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  actRemoveDuplicates = NamedAction(this, "RemoveDuplicates", tr("Remove duplicates"));
  actRemoveDead = NamedAction(this, "RemoveDeadEntries", tr("Remove dead entries"));
  actFind = NamedAction(this, "FindInPlaylist", tr("Search in playlist"));
  actFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  connect(actUndo, &QAction::triggered, this, [this] { UndoEdit(); });
  connect(actRedo, &QAction::triggered, this, [this] { RedoEdit(); });
  connect(actRemoveDuplicates, &QAction::triggered, this, [this] { RemoveDuplicates(); });
  connect(actRemoveDead, &QAction::triggered, this, [this] { RemoveDeadEntries(); });
  connect(actFind, &QAction::triggered, this, [this] { FocusSearch(); });
  // Added to the window as well, so Ctrl+Z, Ctrl+Shift+Z and Ctrl+F work while no menu is open.
  for (QAction* a : {actUndo, actRedo, actFind}) addAction(a);

  sortMenu_ = new QMenu(tr("Sort"), this);
  sortMenu_->setObjectName(QStringLiteral("SortMenu"));
  for (const TSortEntry& entry : kSortEntries) {
    QAction* a = NamedAction(this, entry.Name, tr(entry.Text));
    const TSortKey key = entry.Key;
    // The key is captured by value, so each action keeps its own sort key after the loop moves on.
    connect(a, &QAction::triggered, this, [this, key] { SortSelectedTab(key); });
    sortMenu_->addAction(a);
  }
  // Sets the undo and redo texts and enabled states before any menu first shows them.
  UpdateUndoActions();
}

void Tmainform::AddEditMenu(QMenu* playlist) {
  playlist->addSeparator();
  // The same undo and redo actions also live in the window and the row menu; a change of text or
  // state shows in every place.
  playlist->addActions({actUndo, actRedo});
  playlist->addSeparator();
  playlist->addMenu(sortMenu_);
  playlist->addActions({actRemoveDuplicates, actRemoveDead, actFind});
  // The texts depend on the selected tab and the newest closed tab, both of which may change
  // between openings, so they are recomputed each time the menu opens.
  connect(playlist, &QMenu::aboutToShow, this, [this] { UpdateUndoActions(); });
}

// Each page: the search field above the list, the row menu on the list, and
// every edit of its rows reaching the undo entries and the autosave.
void Tmainform::AttachPlaylistTools(QVBoxLayout& column, Tfrm_PlaylistForm& frame) {
  // Inserted at index 0, so the field sits above the list in the page's column.
  auto* search = new TPlaylistSearchField(column.parentWidget());
  search->setPlaceholderText(tr("Search"));
  column.insertWidget(0, search);
  // The connections below can outlive the frame; the guarded pointer turns null when the frame is
  // deleted, which makes each handler return without doing anything.
  QPointer<Tfrm_PlaylistForm> f = &frame;
  connect(search, &TPlaylistSearchField::queryChanged, this, [this, f](const QString& query) {
    if (!f) return;
    f->SetFilter(query);
    // Played from the filtered view: the walk follows what is shown.
    if (f->Rows().HasWalkRows()) NoteWalkRows(*f);
  });
  connect(search, &TPlaylistSearchField::focused, this, [f] {
    // Getting focus readies the frame's filter before the first key is typed.
    if (f) f->PrepareFilter();
  });
  connect(search, &TPlaylistSearchField::leaveRequested, this, [f] {
    // A request to leave the field sends the keyboard back to the list.
    if (f) f->listbox1()->setFocus();
  });
  connect(search, &TPlaylistSearchField::playFirstRequested, this, [this, f] {
    if (f) PlayFirstShown(*f);
  });
  frame.listbox1()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(frame.listbox1(), &QWidget::customContextMenuRequested, this, [this, f](const QPoint& pos) {
    if (!f) return;
    // RowAt may give no row (a click below the last one); RowMenu then falls back to the first
    // selected row.
    QMenu* menu = RowMenu(*f, f->RowAt(pos));
    // The position arrives in the viewport's coordinates, so the viewport maps it to the screen.
    menu->popup(f->listbox1()->viewport()->mapToGlobal(pos));
  });
  // Every row edit in this frame updates the undo entries and the autosave through EditsChanged.
  connect(&frame, &Tfrm_PlaylistForm::RowsEdited, this, [this] { EditsChanged(); });
}

TPlaylistSearchField* Tmainform::SearchFieldOf(const std::string& tabName) const {
  Tfrm_PlaylistForm* frame = FrameOf(tabName);
  // The page holds one search field, found among its children; a name without a frame gives null.
  return frame ? frame->parentWidget()->findChild<TPlaylistSearchField*>() : nullptr;
}

void Tmainform::FocusSearch() {
  if (TPlaylistSearchField* search = SearchFieldOf(selectedTab_)) {
    search->setFocus();
    // Selecting the whole query lets the next typed text replace it.
    search->selectAll();
  }
}

// Next and Previous walk the shown rows only while the user plays from a
// filtered view; playing from the whole list gives the whole tab back.
void Tmainform::NoteWalkRows(Tfrm_PlaylistForm& frame) {
  // A filtered view limits Next and Previous to the shown rows; an unfiltered one drops that
  // limit.
  if (frame.Filtered())
    frame.Rows().SetWalkRows(frame.ShownRows());
  else
    frame.Rows().ClearWalkRows();
  // Only the playing tab's walk affects what the player queues next.
  if (FrameOf(player_->PlayingTab()) == &frame) player_->RefreshNextFile();
}

void Tmainform::PlayFirstShown(Tfrm_PlaylistForm& frame) {
  const std::vector<int32_t> shown = frame.ShownRows();
  if (shown.empty()) return;
  // A tab's key is its page's object name, the same name FrameOf looks up.
  const std::string tab = frame.parentWidget()->objectName().toStdString();
  // The walk rows are set before playing, so the next file already follows the filtered view.
  NoteWalkRows(frame);
  player_->PlayRow(tab, shown.front());
  // The keyboard goes back to the list so arrow keys and Enter act on the rows.
  frame.listbox1()->setFocus();
}

// --- Edits ----------------------------------------------------------------------------

void Tmainform::SortSelectedTab(TSortKey key) {
  Tfrm_PlaylistForm* frame = FrameOf(selectedTab_);
  if (!frame) return;
  // Text keys are compared with RankTextsCollated; the sort is recorded in the row list's history,
  // which is why the undo texts are refreshed afterwards.
  frame->Rows().Sort(key, RankTextsCollated);
  player_->RefreshNextFile();
  UpdateUndoActions();
}

void Tmainform::RemoveDuplicates() {
  Tfrm_PlaylistForm* frame = FrameOf(selectedTab_);
  if (!frame) return;
  const int32_t removed = frame->Rows().RemoveDuplicates();
  player_->RefreshNextFile();
  UpdateUndoActions();
  // A count of exactly 1 gets the singular text; any other count, zero included, uses the plural:
  // "0 duplicate rows removed".
  statusBar()->showMessage(removed == 1 ? tr("1 duplicate row removed") : tr("%1 duplicate rows removed").arg(removed),
                           kReportMs);
}

void Tmainform::RemoveDeadEntries() {
  Tfrm_PlaylistForm* frame = FrameOf(selectedTab_);
  if (!frame) return;
  // The row list decides per file name, using the player's OpensSlowly test.
  const int32_t removed =
      frame->Rows().RemoveDeadEntries([this](const std::string& name) { return player_->OpensSlowly(name); });
  player_->RefreshNextFile();
  UpdateUndoActions();
  statusBar()->showMessage(removed == 1 ? tr("1 dead entry removed") : tr("%1 dead entries removed").arg(removed),
                           kReportMs);
}

// A tab closed after the selected tab's last row edit is what Undo takes
// back first.
bool Tmainform::ClosedTabIsNewest() const {
  Tfrm_PlaylistForm* frame = FrameOf(selectedTab_);
  // Stamps order row edits and tab closes on one scale. With the last row edit at 7 and a tab
  // closed at 9, Undo reopens the tab first. With no selected frame the row stamp counts as 0, so
  // any closed tab with a stamp above 0 comes first.
  const uint64_t rowEdit = frame ? frame->Rows().History().UndoStamp() : 0;
  return closedTabs_.NewestStamp() > rowEdit;
}

void Tmainform::UndoEdit() {
  // One Undo does one thing: it either reopens a tab or takes back a row edit, never both.
  if (ClosedTabIsNewest()) {
    ReopenClosedTab();
  } else if (Tfrm_PlaylistForm* frame = FrameOf(selectedTab_)) {
    // The next file is recomputed only when something was actually undone.
    if (frame->Rows().Undo()) player_->RefreshNextFile();
  }
  UpdateUndoActions();
}

void Tmainform::RedoEdit() {
  Tfrm_PlaylistForm* frame = FrameOf(selectedTab_);
  // Redo acts only on row edits; a reopened tab is not closed again by Redo.
  if (frame && frame->Rows().Redo()) player_->RefreshNextFile();
  UpdateUndoActions();
}

void Tmainform::UpdateUndoActions() {
  Tfrm_PlaylistForm* frame = FrameOf(selectedTab_);
  if (ClosedTabIsNewest()) {
    actUndo->setText(tr("Undo Close Tab"));
    actUndo->setEnabled(true);
  } else {
    const Tvrl_edit_history* history = frame ? &frame->Rows().History() : nullptr;
    // The history composes texts such as "Undo Sort"; tr() finds their translations through the
    // texts listed for the translation tools.
    actUndo->setText(history ? tr(history->UndoText().c_str()) : tr("Undo"));
    actUndo->setEnabled(history && history->NextUndo());
  }
  // Redo's state comes from the selected tab's history alone, whatever Undo shows.
  const Tvrl_edit_history* history = frame ? &frame->Rows().History() : nullptr;
  actRedo->setText(history ? tr(history->RedoText().c_str()) : tr("Redo"));
  actRedo->setEnabled(history && history->NextRedo());
}

void Tmainform::RememberClosedTab(int index) {
  // The page's object name is the key FrameOf uses; an index with no page gives the empty name.
  Tfrm_PlaylistForm* frame = FrameOf(tab_Playlist->widget(index) ? tab_Playlist->widget(index)->objectName().toStdString() : "");
  if (!frame) return;
  // The caption, position and rows are kept so that ReopenClosedTab can put the tab back where it
  // was.
  closedTabs_.Push({tab_Playlist->tabText(index).toStdString(), index, frame->GetTracks(), 0});
}

void Tmainform::ReopenClosedTab() {
  // Pop gives the most recently closed tab; the check in UndoEdit makes sure there is one.
  TClosedTab closed = closedTabs_.Pop();
  // The new tab's key may differ from the old caption; the caption is set back below.
  const std::string name = NewTab(closed.Name, true);
  QWidget* page = findChild<QWidget*>(QString::fromStdString(name));
  Tfrm_PlaylistForm* frame = FrameOf(name);
  if (!page || !frame) return;
  {
    // Moving the tab and switching to it would otherwise run TabChanged; the currentChanged
    // handler skips it while the tabs are changing.
    TTabsChanging changing(*this);
    // The old index can be past the end now: closed at index 5 with 3 tabs open gives 2. The count
    // is at least 1 here, since the tab was just made.
    const int at = std::clamp(closed.Index, 0, tab_Playlist->count() - 1);
    tab_Playlist->tabBar()->moveTab(tab_Playlist->indexOf(page), at);
    // "Playlist" itself would have been numbered anew.
    tab_Playlist->setTabText(at, QString::fromStdString(closed.Name));
    tab_Playlist->setCurrentIndex(at);
  }
  // Set by hand, because the switch above happened while TabChanged was held back.
  selectedTab_ = name;
  // The rename field shows the restored caption rather than the one NewTab gave.
  EdtRenameTab->setText(QString::fromStdString(closed.Name));
  frame->AddTracks(closed.Tracks);
  // The tab comes back as it was: its addition is no edit to undo.
  frame->Rows().ClearHistory();
  // Refreshes the undo entries and autosave after the history was cleared.
  EditsChanged();
}

// --- Row menu -----------------------------------------------------------------------------

QMenu* Tmainform::RowMenu(Tfrm_PlaylistForm& frame, int32_t row) {
  // One menu is made once and refilled on each request.
  if (!rowMenu_) {
    rowMenu_ = new QMenu(this);
    rowMenu_->setObjectName(QStringLiteral("RowMenu"));
  }
  // Drops the previous popup's actions, which the menu owns.
  rowMenu_->clear();
  // The row under the pointer, else the first selected one.
  if (row < 0 && !frame.SelectedRows().empty()) row = frame.SelectedRows().front();
  // No track when the row is out of range (no row under the pointer and none selected); every item
  // is then disabled.
  const TrackRef track = row >= 0 && row < frame.RowCount() ? frame.Rows().Row(row).Track : nullptr;
  QPointer<Tfrm_PlaylistForm> f = &frame;
  const std::string tab = frame.parentWidget()->objectName().toStdString();

  QAction* play = NamedAction(rowMenu_, "RowPlay", tr("Play"));
  // The row index is captured as the menu was opened; the track is played by its tab key and
  // index.
  connect(play, &QAction::triggered, this, [this, f, tab, row] {
    if (!f) return;
    NoteWalkRows(*f);
    player_->PlayRow(tab, row);
  });
  QAction* remove = NamedAction(rowMenu_, "RowRemove", tr("Remove"));
  connect(remove, &QAction::triggered, this, [this, f, row] {
    if (!f) return;
    // The row under the pointer goes, or the selection it belongs to.
    if (!f->Rows().IsSelected(row)) f->Rows().UserSelectOnly(row);
    f->RemoveRows(false);
    player_->RefreshNextFile();
  });
  QAction* folder = NamedAction(rowMenu_, "RowOpenFolder", tr("Open containing folder"));
  QAction* copy = NamedAction(rowMenu_, "RowCopyPath", tr("Copy path"));
  QAction* info = NamedAction(rowMenu_, "RowInfo", tr("Track information"));
  // Folder, copy and info are connected only when there is a track, since they need its file name.
  if (track) {
    const std::string path = track->FileName();
    connect(folder, &QAction::triggered, this, [this, path] {
      if (OpenUrl) OpenUrl(QUrl::fromLocalFile(QFile::decodeName(ExtractFileDir(path).c_str())));
    });
    connect(copy, &QAction::triggered, this, [path] { QApplication::clipboard()->setText(QString::fromStdString(path)); });
    connect(info, &QAction::triggered, this, [this, track] {
      tbxFileInfos->show();
      ShowTrackInfo(track);
    });
    // A stream address has no containing folder, so that item stays disabled for streams.
    folder->setEnabled(!IsStreamAddress(path));
  }
  // Without a track every item is disabled; with one, each keeps its own state, so the folder item
  // stays off for a stream.
  for (QAction* a : {play, remove, folder, copy, info}) a->setEnabled(a->isEnabled() && track);
  rowMenu_->addActions({play, remove});
  rowMenu_->addMenu(sortMenu_);
  rowMenu_->addSeparator();
  rowMenu_->addActions({folder, copy, info});
  return rowMenu_;
}

}  // namespace vrl
