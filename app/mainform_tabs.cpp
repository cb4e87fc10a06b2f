// Playlist tabs: creating, closing, renaming and activating pages, playing a
// tab or one of its rows, tabsets, and the menus that list the tabs.

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "app/mainform.h"
#include "app/tab_bar.h"
#include "app/tabset_restore.h"
#include "platform/files/vrl_files.h"
#include "playlist/frm_playlist.h"
#include "playlist_files/vrl_tabset_saver.h"

namespace vrl {

namespace {

// Rows from 100000 on share their number with a row of the next tab.
constexpr int kRowsPerTab = 100000;

// Unpacks a colour value with red in the low byte, green in the next and blue in the third:
// 0x0000FF gives pure red and 0xFF0000 pure blue.
QColor ColorOf(TColorValue value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

// How many tracks a tab's tray submenu lists: what one screen holds, less
// room for the "More..." entry.
int32_t TrayMenuRoom(const QMenu& menu) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen, a 600-pixel height is assumed.
  const int height = screen ? screen->availableGeometry().height() : 600;
  const int itemHeight = std::max(menu.fontMetrics().height() + 10, 20);
  // For example, a 1040-pixel screen with a 16-pixel font gives an item height of 26, so 1040 / 26
  // - 3 = 37 tracks. A tiny screen still gets 5.
  return std::max(5, height / itemHeight - 3);
}

// Uses the theme's play icon, or the style's when the theme has none. It marks the playing tab and
// the playing row in the menus.
QIcon PlayingIcon() {
  return QIcon::fromTheme(QStringLiteral("media-playback-start"),
                          QApplication::style()->standardIcon(QStyle::SP_MediaPlay));
}

// A page's object name is its tab name, such as "tab3". A null page gives an empty name, for which
// FrameOf returns no frame.
std::string PageName(QWidget* page) { return page ? page->objectName().toStdString() : std::string(); }

}  // namespace

// Raises the counter past every value whose "tabN" name still has a frame, so the new name never
// collides with a living page. CloseSelectedTab lowers the counter, so without this loop a name
// could repeat. The returned page name is the key that the player, FrameOf and selectedTab_ all
// use.
std::string Tmainform::NewTab(const std::string& name, bool focus) {
  do {
    ++tabCounter_;
  } while (FrameOf("tab" + std::to_string(tabCounter_)));
  const int n = tabCounter_;
  const std::string pageName = "tab" + std::to_string(n);

  auto* page = new QWidget(tab_Playlist);
  page->setObjectName(QString::fromStdString(pageName));
  QString caption = QString::fromStdString(name);
  // A caption of exactly "Playlist" gets the tab number with at least two digits: tab 7 becomes
  // "Playlist07" and tab 123 "Playlist123".
  if (name == "Playlist") caption = QString::asprintf("Playlist%.2d", n);

  // The new frame's look is copied from the current settings.
  TPlaylistLook look;
  look.DetailView = settings_.PDetailView;
  look.RowHeight = settings_.PRowHeight;
  look.DetailHeight = settings_.PDetailHeight;
  look.BackColor = ColorOf(settings_.PBackColorValue);
  look.DetailColor = ColorOf(settings_.PDetailColorFValue);
  look.TrackColor = ColorOf(settings_.PTrackColorFValue);
  auto* frame = new Tfrm_PlaylistForm(look, page);
  // FrameOf finds a frame by exactly this name, "Tfrm_PlaylistForm" plus the page name, so the two
  // must stay in step.
  frame->setObjectName(QString::fromStdString("Tfrm_PlaylistForm" + pageName));
  auto* fill = new QVBoxLayout(page);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(frame);
  AttachPlaylistTools(*fill, *frame);
  frame->SetPlayMode(player_->PlayMode());
  // The lambda captures the page name, not the index, so edits are still reported under the right
  // tab after other tabs close and indices shift.
  connect(frame, &Tfrm_PlaylistForm::RowsEdited, player_.get(), [this, pageName] { player_->RowsChanged(pageName); });
  frame->OnPlayRequest = [this](Tfrm_PlaylistForm& f, const TrackRef& t, int32_t row) { return OnPlayRequest(f, t, row); };
  frame->OnSelectRequest = [this](Tfrm_PlaylistForm& f, const TrackRef& t, int32_t row) { return OnSelectRequest(f, t, row); };

  {
    // The add runs inside a TTabsChanging guard, as do the removals and index changes elsewhere in
    // this file.
    TTabsChanging changing(*this);
    tab_Playlist->addTab(page, caption);
  }

  // The first tab created (counter 1) becomes the playing and selected tab even when it is not
  // focused.
  if (n == 1) {
    player_->SetPlayingTab(pageName);
    selectedTab_ = pageName;
    EdtRenameTab->setText(tab_Playlist->tabText(tab_Playlist->currentIndex()));
  }
  // Focusing activates the new tab, which is the last page. selectedTab_ and the rename box are
  // set here directly.
  if (focus) {
    ActivatePage(tab_Playlist->count() - 1);
    selectedTab_ = pageName;
    EdtRenameTab->setText(caption);
  }
  // Focuses the selected tab's list. That is the new tab only when it was focused or is the first.
  FocusPlaylist();
  return pageName;
}

// Index changes made by code go through here so they run inside the TTabsChanging guard.
void Tmainform::ActivatePage(int index) {
  TTabsChanging changing(*this);
  tab_Playlist->setCurrentIndex(index);
}

// Tells the player which tab is closing before the page is deleted. Deleting a QTabWidget page
// removes its tab. Afterwards the last tab, not the neighbour, becomes active.
void Tmainform::CloseSelectedTab() {
  player_->TabClosing(selectedTab_);
  if (QWidget* page = tab_Playlist->currentWidget()) {
    RememberClosedTab(tab_Playlist->currentIndex());
    TTabsChanging changing(*this);
    delete page;
    --tabCounter_;
  }
  if (tab_Playlist->count() > 0) {
    ActivatePage(tab_Playlist->count() - 1);
    selectedTab_ = PageName(tab_Playlist->currentWidget());
  }
  EditsChanged();
}

// Closes the current tab as many times as there were tabs at the start. The widget stays hidden
// meanwhile, so the intermediate activations are not painted.
void Tmainform::CloseAllTabs() {
  tab_Playlist->hide();
  for (int i = tab_Playlist->count(); i > 0; --i) CloseSelectedTab();
  tab_Playlist->show();
}

// A background tab is closed while the current page is kept by pointer, because deleting an
// earlier tab shifts the current index. Closing the active tab of 4 at index 2 shows the former
// index 3, now at 2. Closing index 3 of 4 shows index 0.
void Tmainform::CloseTabAt(int index) {
  QWidget* page = tab_Playlist->widget(index);
  if (!page) return;
  player_->TabClosing(PageName(page));
  RememberClosedTab(index);
  const int active = tab_Playlist->currentIndex();
  {
    TTabsChanging changing(*this);
    if (index != active) {
      QWidget* keep = tab_Playlist->currentWidget();
      delete page;
      tab_Playlist->setCurrentWidget(keep);
    } else {
      delete page;
      // The tab after it, or the first when it was the last.
      tab_Playlist->setCurrentIndex(index < tab_Playlist->count() ? index : 0);
    }
  }
  // When no tab remains, selectedTab_ keeps the closed tab's name.
  if (QWidget* current = tab_Playlist->currentWidget()) selectedTab_ = PageName(current);
  EditsChanged();
}

// Brings selectedTab_ and the rename box in line with the shown page. A frame that is not on the
// playing tab drops its playing mark.
void Tmainform::TabChanged() {
  QWidget* page = tab_Playlist->currentWidget();
  if (!page) return;
  selectedTab_ = PageName(page);
  EdtRenameTab->setText(tab_Playlist->tabText(tab_Playlist->currentIndex()));
  if (Tfrm_PlaylistForm* frame = FrameOf(selectedTab_)) {
    frame->Relayout();
    if (selectedTab_ != player_->PlayingTab()) frame->SetPlaying(false);
  }
  UpdateUndoActions();
}

void Tmainform::RenameActiveTab() {
  const int index = tab_Playlist->currentIndex();
  if (index < 0) return;
  tab_Playlist->setTabText(index, EdtRenameTab->text());
  // Reads the caption back, so the box shows what the tab actually stored.
  EdtRenameTab->setText(tab_Playlist->tabText(index));
  EditsChanged();
}

void Tmainform::PlaySelectedTab() { player_->PlayTab(selectedTab_); }

// A negative row plays the first row.
void Tmainform::PlayTrackOfSelectedTab(int32_t row) { player_->PlayRow(selectedTab_, row < 0 ? 0 : row); }

void Tmainform::LoadTabset(const std::string& path) {
  Tvrl_tabset_saver reader(path);
  reader.LoadTabs();
  AddTabsetTabs(reader, false);
}

// Keeps the file's resume data and gives each tab a fresh NewTab name, with the file's name as its
// caption. With deferRows set, restore_ holds the rows until FrameOf next asks for that frame.
// Tabs whose frame is not found are skipped.
void Tmainform::AddTabsetTabs(const Tvrl_tabset_saver& reader, bool deferRows) {
  loadedResume_ = reader.Resume();
  for (size_t i = 0; i < reader.TabCount(); ++i) {
    const Ttab& tab = reader.Tab(i);
    const std::string name = NewTab(tab.Name(), settings_.SetFocusOnTabTabset);
    Tfrm_PlaylistForm* frame = FrameOf(name);
    if (!frame) continue;
    if (deferRows)
      restore_->Defer(*frame, tab.Tracks());
    else
      frame->AddTracks(tab.Tracks());
  }
}

// Writes the tabs in on-screen order under their visible captions. FrameOf completes any deferred
// rows first, so GetTracks returns a restored tab's full list.
void Tmainform::SaveTabset(const std::string& path) {
  Tvrl_tabset_saver saver(path);
  for (int i = 0; i < tab_Playlist->count(); ++i) {
    Tfrm_PlaylistForm* frame = FrameOf(PageName(tab_Playlist->widget(i)));
    if (!frame) continue;
    Ttab tab;
    tab.SetName(tab_Playlist->tabText(i).toStdString());
    tab.SetTracks(frame->GetTracks());
    saver.AddTab(std::move(tab));
  }
  saver.SaveTabs();
}

void Tmainform::LoadTabsetDialog() {
  const QStringList files = QFileDialog::getOpenFileNames(this, tr("Load tabset"), {}, tr("Vorlamp Tabset (*.xml)"));
  // Only the first of the chosen files is loaded. QFile::encodeName converts the path to the local
  // 8-bit file-name encoding.
  if (!files.isEmpty()) LoadTabset(QFile::encodeName(files.first()).toStdString());
}

void Tmainform::SaveTabsetDialog() {
  QFileDialog dialog(this, tr("Save tabset"), {}, tr("Vorlamp Tabset (*.xml)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("xml"));
  // Cancelling, or selecting nothing, saves nothing. setDefaultSuffix adds ".xml" when the typed
  // name has no suffix.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  SaveTabset(QFile::encodeName(dialog.selectedFiles().first()).toStdString());
}

// Rebuilt from scratch each time: the current tab is shown in bold and the playing tab gets the
// play icon. Each entry holds a QPointer and looks up the index when triggered. An entry whose tab
// was closed does nothing, and one whose tab moved still finds it.
void Tmainform::BuildTabListMenu() {
  tabListMenu_->clear();
  for (int i = 0; i < tab_Playlist->count(); ++i) {
    QAction* entry = tabListMenu_->addAction(tab_Playlist->tabText(i));
    if (i == tab_Playlist->currentIndex()) {
      QFont bold = entry->font();
      bold.setBold(true);
      entry->setFont(bold);
    }
    if (PageName(tab_Playlist->widget(i)) == player_->PlayingTab()) entry->setIcon(PlayingIcon());
    QWidget* page = tab_Playlist->widget(i);
    connect(entry, &QAction::triggered, this, [this, page = QPointer<QWidget>(page)] {
      if (!page) return;
      ActivatePage(tab_Playlist->indexOf(page));
      // Makes selectedTab_ and the rename box follow the switch.
      TabChanged();
    });
  }
}

// Adds one empty submenu per tab. BuildTrayTrackMenus fills them by matching position i with tab
// i, so both must see the same tab list. The menu is disabled when there are no tabs.
void Tmainform::BuildTrayPlaylistsMenu() {
  Playlists1->clear();
  for (int i = 0; i < tab_Playlist->count(); ++i) {
    QMenu* entry = Playlists1->addMenu(tab_Playlist->tabText(i));
    entry->setObjectName(QStringLiteral("TrayTab%1").arg(i));
    if (PageName(tab_Playlist->widget(i)) == player_->PlayingTab()) entry->setIcon(PlayingIcon());
  }
  Playlists1->setEnabled(tab_Playlist->count() > 0);
}

void Tmainform::BuildTrayTrackMenus() {
  const QList<QAction*> entries = Playlists1->actions();
  for (int i = 0; i < tab_Playlist->count() && i < entries.size(); ++i) {
    QMenu* entry = entries[i]->menu();
    if (!entry) continue;
    entry->clear();
    const std::string pageName = PageName(tab_Playlist->widget(i));
    Tfrm_PlaylistForm* frame = FrameOf(pageName);
    if (!frame) continue;
    const TTrackArray tracks = frame->GetTracks();
    // A screenful at most, around the current row; "More..." shows the tab.
    const int32_t count = static_cast<int32_t>(tracks.size());
    const int32_t room = TrayMenuRoom(*entry);
    const int32_t current = frame->GetCurrentIndex();
    // Centres the window on the current row. With 500 tracks and room 37, row 10 gives clamp(-8,
    // 0, 463) = 0, and row 490 gives clamp(472, 0, 463) = 463, so the rows shown end at 500.
    const int32_t first = count <= room ? 0 : std::clamp(current - room / 2, 0, count - room);
    const int32_t last = std::min(count, first + room);
    for (int32_t row = first; row < last; ++row) {
      const TrackRef& track = tracks[row];
      const std::string caption =
          track->HasTag() ? track->Artist() + " - " + track->Title() : ExtractFileName(track->FileName());
      QAction* item = entry->addAction(QString::fromStdString(caption));
      // Packs tab index and row into one number: tab 2, row 15 gives 200015. The handler splits it
      // back with / and %. The tab index is the one at the time the menu was built.
      const int number = row + kRowsPerTab * i;
      item->setData(number);
      // The frame's current row counts as the playing row on the playing tab.
      if (pageName == player_->PlayingTab() && row == frame->GetCurrentIndex()) item->setIcon(PlayingIcon());
      connect(item, &QAction::triggered, this, [this, number] {
        ActivatePage(number / kRowsPerTab);
        TabChanged();
        PlayTrackOfSelectedTab(number % kRowsPerTab);
      });
    }
    // "More..." appears only when rows were left out. It restores the window and shows the tab,
    // which it finds by pointer.
    if (count > last - first) {
      entry->addSeparator();
      QAction* more = entry->addAction(tr("More..."));
      more->setObjectName(QStringLiteral("TrayMore%1").arg(i));
      connect(more, &QAction::triggered, this, [this, page = QPointer<QWidget>(tab_Playlist->widget(i))] {
        RestoreFromTray();
        if (!page) return;
        ActivatePage(tab_Playlist->indexOf(page));
        TabChanged();
      });
    }
  }
}

}  // namespace vrl
