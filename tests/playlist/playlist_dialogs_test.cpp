/*
 * Drives the three playlist dialogs as real Qt widgets on temporary folders: the add-files dialog,
 * the add-directory dialog and the file-copy tool. Parameterized suites check the captions in
 * English and, with the German translation installed, in German, and that no one-line label or
 * button is narrower than its text. Other tests click buttons with QTest and read back rows,
 * counters, chosen or found paths and copied files. Running searches are cancelled from a
 * zero-delay timer that the tests expect to fire while the search is still going.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "playlist/dlg_adddir.h"
#include "playlist/dlg_addfiles.h"
#include "playlist/frm_filecopy.h"
#include "tests/support/german_texts.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// Reads the row texts in list order, to compare with expected lists.
QStringList Rows(const QListWidget* list) {
  QStringList rows;
  for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
  return rows;
}

// Takes the list by value so the caller's order is untouched; used where the file system decides
// the listing order.
QStringList Sorted(QStringList list) {
  list.sort();
  return list;
}

// Gathers label texts, button captions and group-box titles; findChildren searches recursively, so
// nested widgets count too.
std::vector<QString> Texts(const QWidget* root) {
  std::vector<QString> texts;
  for (const QLabel* l : root->findChildren<QLabel*>()) texts.push_back(l->text());
  for (const QAbstractButton* b : root->findChildren<QAbstractButton*>()) texts.push_back(b->text());
  for (const QGroupBox* g : root->findChildren<QGroupBox*>()) texts.push_back(g->title());
  return texts;
}

bool HasText(const QWidget* root, const QString& text) {
  const std::vector<QString> texts = Texts(root);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Every visible one-line label and button is at least as wide as its text
// needs; saves the window as a PNG when VRL_GRAB_DIR is set.
void ExpectNothingClipped(QWidget* window, const char* name) {
  // Showing and processing events first lets the layouts give widgets their real sizes before
  // widths are compared.
  window->show();
  QApplication::processEvents();
  // Word-wrapped and empty labels are skipped, since a single-line size hint says nothing about
  // them.
  for (const QLabel* l : window->findChildren<QLabel*>())
    if (l->isVisible() && !l->wordWrap() && !l->text().isEmpty()) {
      EXPECT_GE(l->width(), l->sizeHint().width()) << name << ": " << l->text().toStdString();
    }
  for (const QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->isVisible() && !b->text().isEmpty()) {
      EXPECT_GE(b->width(), b->sizeHint().width()) << name << ": " << b->text().toStdString();
    }
  // A PNG is written only when the variable is set, so normal runs leave no files.
  if (const char* dir = std::getenv("VRL_GRAB_DIR"))
    window->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

class AddFilesDialog : public testing::Test {
 protected:
  void SetUp() override {
    // FLAC is among the six, so d.Flac counts as playable in the listing test.
    for (const char* ext : {"MP1", "MP2", "MP3", "WAV", "OGG", "FLAC"}) dialog_.AddAcceptedExtension(ext);
  }
  void Open(const std::string& folder) {
    // The folder is set before show; the listing tests expect the rows to be present once Open
    // returns.
    dialog_.SetPrevDirectory(folder);
    dialog_.show();
    QApplication::processEvents();
  }
  void Select(QListWidget* list, std::initializer_list<int> rows) {
    // Clears first so only the named rows end up selected, whatever was selected before.
    list->clearSelection();
    for (int row : rows) list->item(row)->setSelected(true);
  }

  test::TempDir dir_;
  Tdlg_addFilesForm dialog_;
};

// The dialogs' texts in each language: English as in the code, German from
// the translation the build compiled.
struct TDialogTexts {
  bool german;
  const char* title;
  std::vector<const char*> texts;
};

// gtest uses this to name each parameter as English or German instead of printing raw bytes.
void PrintTo(const TDialogTexts& c, std::ostream* os) { *os << (c.german ? "German" : "English"); }

// Installs the German texts for a case that asks for them.
struct TLanguageScope {
  // The German texts stay installed only while this object lives, so each test builds its dialog
  // after it.
  explicit TLanguageScope(bool german) {
    if (german) {
      texts.emplace();
      EXPECT_TRUE(texts->Loaded()) << "bin/translations/vorlamp_de.qm is missing";
    }
  }
  std::optional<test::TGermanTexts> texts;
};

class AddFilesDialogTexts : public testing::TestWithParam<TDialogTexts> {};

INSTANTIATE_TEST_SUITE_P(
    Languages, AddFilesDialogTexts,
    testing::Values(TDialogTexts{false,
                                 "Add files to playlist...",
                                 {"Choose a folder...", "Search for files...", "Search for...", "Incl. subfolders",
                                  "Start search...", "Files in the folder or search results...", "Add all", "Add",
                                  "Chosen files...", "Remove all", "Remove", "Load chosen files", "Cancel",
                                  "Back to the folder view"}},
                    TDialogTexts{true,
                                 "Dateien zur Playlist hinzufügen...",
                                 {"Pfad wählen...", "Nach Dateien suchen...", "Suche nach...",
                                  "Inkl. Unterverzeichnisse", "Suche starten...",
                                  "Dateien im Verzeichnis bzw. Suchergebnisse...", "Alle hinzufügen", "Hinzufügen",
                                  "Ausgewählte Dateien...", "Alle entfernen", "Entfernen",
                                  "Ausgewählte Dateien laden", "Abbrechen", "Zurück zur Verzeichnisansicht"}}));

TEST_P(AddFilesDialogTexts, CaptionsAndLayout) {
  TLanguageScope language(GetParam().german);
  Tdlg_addFilesForm dialog;
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(GetParam().title));
  // Only presence is checked: a text may sit in any widget and in any order.
  for (const char* text : GetParam().texts) EXPECT_TRUE(HasText(&dialog, QString::fromUtf8(text))) << text;
  EXPECT_FALSE(dialog.chkSubDirs->isChecked());
  EXPECT_EQ(dialog.lstSource->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(dialog.lstDest->selectionMode(), QAbstractItemView::ExtendedSelection);
  // The file name carries the language, so both layouts can be saved side by side.
  ExpectNothingClipped(&dialog, GetParam().german ? "dlg_addfiles_de" : "dlg_addfiles");
  // Checked after showing: the back button is expected only once there are search results.
  EXPECT_FALSE(dialog.btnBack->isVisible());
}

TEST_F(AddFilesDialog, AcceptedExtensionsAreCutAndComparedWithTheirDot) {
  // Twelve letters are cut to ten, so ABCDEFGHIJ is stored and the full twelve-letter form is
  // refused below.
  dialog_.AddAcceptedExtension("ABCDEFGHIJKL");
  EXPECT_EQ(dialog_.AcceptedExtensions().back(), "ABCDEFGHIJ");
  const std::pair<const char*, bool> cases[] = {
      {".MP3", true},  {".FLAC", true},         {".ABCDEFGHIJ", true}, {".ABCDEFGHIJKL", false},
      {"MP3", false},  {".mp3", false},         {"", false},           {".", false},
  };
  // The dot and the exact upper-case form are required: ".mp3", "MP3", "" and "." are all refused.
  for (const auto& [ext, accepted] : cases) EXPECT_EQ(dialog_.IsAccepted(ext), accepted) << ext;
}

TEST_F(AddFilesDialog, ListsThePlayableFilesOfTheRememberedFolder) {
  // A hidden file, a file without extension, mixed case, a file one level down and a folder named
  // folder.mp3, of which only three may be listed.
  for (const char* name : {"a.MP3", "b.txt", "c", "d.Flac", ".hidden.ogg", "sub/e.mp3"}) dir_.Write(name, "x");
  fs::create_directory(dir_.File("folder.mp3"));
  Open(dir_.Path());
  // Sorted because the listing order is the file system's; the hidden file counts, while b.txt, c,
  // sub/e.mp3 and folder.mp3 do not.
  EXPECT_EQ(Sorted(Rows(dialog_.lstSource)), QStringList({".hidden.ogg", "a.MP3", "d.Flac"}));
  EXPECT_EQ(dialog_.lblSourceCount->text(), "3");
  // The current folder gets a trailing slash though the remembered one had none.
  EXPECT_EQ(dialog_.CurrentFolder(), dir_.Path() + "/");
  EXPECT_TRUE(dialog_.FoundPaths().empty());
  EXPECT_FALSE(dialog_.btnBack->isVisible());

  // Moving rows out: "Hinzufügen" takes rows 1 and 3 in order.
  dialog_.lstSource->clear();
  // The list is refilled by hand so row positions are known; the chosen paths are the current
  // folder joined with each row's text.
  for (const char* name : {"a.MP3", "d.Flac", ".hidden.ogg"}) dialog_.lstSource->addItem(name);
  Select(dialog_.lstSource, {0, 2});
  QTest::mouseClick(dialog_.btnAdd, Qt::LeftButton);
  EXPECT_EQ(Rows(dialog_.lstDest), QStringList({"a.MP3", ".hidden.ogg"}));
  EXPECT_EQ(dialog_.ChosenPaths(), (Paths{dir_.File("a.MP3"), dir_.File(".hidden.ogg")}));
  EXPECT_EQ(Rows(dialog_.lstSource), QStringList({"d.Flac"}));
  EXPECT_EQ(dialog_.lblSourceCount->text(), "1");
  EXPECT_EQ(dialog_.lblDestCount->text(), "2");

  // A file can be chosen twice.
  QTest::mouseClick(dialog_.btnAddAll, Qt::LeftButton);
  // Adding a.MP3 again after the list was emptied shows that the destination keeps duplicates.
  dialog_.lstSource->addItem("a.MP3");
  QTest::mouseClick(dialog_.btnAddAll, Qt::LeftButton);
  EXPECT_EQ(Rows(dialog_.lstDest), QStringList({"a.MP3", ".hidden.ogg", "d.Flac", "a.MP3"}));
  EXPECT_EQ(dialog_.ChosenPaths().size(), 4u);
  EXPECT_EQ(dialog_.lstSource->count(), 0);
  EXPECT_EQ(dialog_.lblSourceCount->text(), "0");

  // "Entfernen" drops rows with their paths and lists the folder again.
  Select(dialog_.lstDest, {1, 2});
  QTest::mouseClick(dialog_.btnRemove, Qt::LeftButton);
  EXPECT_EQ(Rows(dialog_.lstDest), QStringList({"a.MP3", "a.MP3"}));
  EXPECT_EQ(dialog_.ChosenPaths(), (Paths{dir_.File("a.MP3"), dir_.File("a.MP3")}));
  // Three rows: the folder's playable files listed afresh, not the two removed rows put back.
  EXPECT_EQ(dialog_.lstSource->count(), 3);
  EXPECT_EQ(dialog_.lblDestCount->text(), "2");
  QTest::mouseClick(dialog_.btnRemoveAll, Qt::LeftButton);
  EXPECT_EQ(dialog_.lstDest->count(), 0);
  EXPECT_TRUE(dialog_.ChosenPaths().empty());
  EXPECT_EQ(dialog_.lblDestCount->text(), "0");
}

TEST_F(AddFilesDialog, SearchMatchesNamesInUpperCaseAndAddsFullPaths) {
  // Matching is on the name in upper case: "live" hits Live, oliver and LIVE2, but not alive.txt,
  // whose extension is not accepted.
  for (const char* name : {"Live at home.mp3", "oliver.ogg", "other.mp3", "alive.txt", "Sub/LIVE2.wav", ".x/live3.mp3"})
    dir_.Write(name, "x");
  fs::create_directory_symlink(dir_.Path(), dir_.File("Sub/loop"));
  Open(dir_.Path());
  dialog_.edtSearch->setText("live");
  QTest::mouseClick(dialog_.btnSearch, Qt::LeftButton);
  // Without subfolders only the top folder's matches come back.
  EXPECT_EQ(Sorted(Rows(dialog_.lstSource)), QStringList({"Live at home.mp3", "oliver.ogg"}));
  EXPECT_TRUE(dialog_.btnBack->isVisible());

  dialog_.chkSubDirs->setChecked(true);
  QTest::mouseClick(dialog_.btnSearch, Qt::LeftButton);
  // With subfolders LIVE2.wav joins, while live3.mp3 in the hidden .x stays out; three rows show
  // that Sub/loop led to no second pass.
  EXPECT_EQ(Sorted(Rows(dialog_.lstSource)), QStringList({"LIVE2.wav", "Live at home.mp3", "oliver.ogg"}));
  EXPECT_EQ(dialog_.lblSourceCount->text(), "3");
  const int sub = static_cast<int>(Rows(dialog_.lstSource).indexOf("LIVE2.wav"));
  // Found paths run parallel to the rows, so the row index picks the full path inside Sub.
  EXPECT_EQ(dialog_.FoundPaths()[static_cast<size_t>(sub)], dir_.File("Sub/LIVE2.wav"));
  Select(dialog_.lstSource, {sub});
  QTest::mouseClick(dialog_.btnAdd, Qt::LeftButton);
  EXPECT_EQ(dialog_.ChosenPaths(), Paths{dir_.File("Sub/LIVE2.wav")});
  // Adding moves the row out, so two found paths remain, in step with the two rows left.
  EXPECT_EQ(dialog_.FoundPaths().size(), 2u);

  QTest::mouseClick(dialog_.btnBack, Qt::LeftButton);
  EXPECT_FALSE(dialog_.btnBack->isVisible());
  // Back drops the search results together with the search view.
  EXPECT_TRUE(dialog_.FoundPaths().empty());
  EXPECT_EQ(dialog_.lstSource->count(), 3);  // the folder's own playable files
}

TEST_F(AddFilesDialog, ClosingKeepsOrDropsTheChoiceAndRemembersTheFolder) {
  dir_.Write("Other/x.mp3", "x");
  const struct {
    const char* name;
    std::function<void(Tdlg_addFilesForm&)> close;
    bool keeps;
  } cases[] = {
      {"Abbrechen", [](Tdlg_addFilesForm& d) { QTest::mouseClick(d.btnCancel, Qt::LeftButton); }, false},
      {"Escape", [](Tdlg_addFilesForm& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
      {"load", [](Tdlg_addFilesForm& d) { QTest::mouseClick(d.btnLoad, Qt::LeftButton); }, true},
      {"close box", [](Tdlg_addFilesForm& d) { d.close(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh dialog for each case, since every case ends by closing it.
    Tdlg_addFilesForm dialog;
    dialog.AddAcceptedExtension("MP3");
    dialog.SetPrevDirectory(dir_.Path());
    dialog.show();
    QApplication::processEvents();
    // Choosing a folder in the tree lists it.
    auto* model = qobject_cast<QFileSystemModel*>(dialog.dirview->model());
    // Selecting the full path of Other in the tree is expected to list its one file at once.
    dialog.dirview->setCurrentIndex(model->index(QString::fromStdString(dir_.File("Other"))));
    ASSERT_EQ(dialog.lstSource->count(), 1);
    dialog.AddAll();
    c.close(dialog);
    EXPECT_FALSE(dialog.isVisible());
    // Cancel and Escape reject and drop the choice; load and the close box keep it.
    EXPECT_EQ(dialog.ChosenPaths().size(), c.keeps ? 1u : 0u);
    // Every way of closing remembers the folder last chosen in the tree, not the one the dialog
    // opened at.
    EXPECT_EQ(dialog.PrevDirectory(), dir_.File("Other"));
  }
}

// Thirty subfolders with one playable file each.
void MakeWideTree(const test::TempDir& dir) {
  // Thirty folders give the search enough work for a cancel to land before it finishes.
  for (int i = 0; i < 30; ++i) dir.Write("f" + std::to_string(i) + "/live" + std::to_string(i) + ".mp3", "x");
}

TEST_F(AddFilesDialog, AbbrechenStopsARunningSearch) {
  MakeWideTree(dir_);
  Open(dir_.Path());
  dialog_.chkSubDirs->setChecked(true);
  // The timer fires only once the search is under way, which the disabled search button confirms
  // just before Cancel is clicked.
  QTimer::singleShot(0, &dialog_, [this] {
    EXPECT_FALSE(dialog_.btnSearch->isEnabled());
    QTest::mouseClick(dialog_.btnCancel, Qt::LeftButton);
  });
  QTest::mouseClick(dialog_.btnSearch, Qt::LeftButton);
  EXPECT_FALSE(dialog_.isVisible());
  EXPECT_EQ(dialog_.result(), QDialog::Rejected);
  // Fewer than thirty rows: the search stopped before reaching every folder.
  EXPECT_LT(dialog_.lstSource->count(), 30);
  EXPECT_TRUE(dialog_.btnSearch->isEnabled());
}

TEST_F(AddFilesDialog, AMissingRememberedFolderListsNothing) {
  Open(dir_.File("gone"));
  EXPECT_EQ(dialog_.lstSource->count(), 0);
  dialog_.reject();
  EXPECT_TRUE(dialog_.ChosenPaths().empty());
}

TEST(SearchFilesTest, MasksCompareWithoutCase) {
  const struct {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"a.mp3", "*.mp3", true},    {"A.MP3", "*.mp3", true},   {"a.mp3x", "*.mp3", false},
      {"a.mp3.txt", "*.mp3", false}, {"noext", "*.*", true},   {".hidden", "*.*", true},
      {"abc.ogg", "a?c.ogg", true}, {"ac.ogg", "a?c.ogg", false}, {"x.y.z", "*.z", true},
      {"mp3", "*.mp3", false},     {"a.flac", "*.FLAC", true},  {"a.mp3", "*", true},
  };
  // ? stands for exactly one character and * for any run, none included; the name must end with
  // the mask, so a.mp3.txt fails "*.mp3", while "*.*" also takes names without a dot.
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

class AddDirDialogTexts : public testing::TestWithParam<TDialogTexts> {};

// The first text is the combo box's first entry.
INSTANTIATE_TEST_SUITE_P(Languages, AddDirDialogTexts,
                         testing::Values(TDialogTexts{false,
                                                      "Add directory...",
                                                      {"All compatible Files", "Path", "Include subfolders", "OK",
                                                       "Cancel"}},
                                         TDialogTexts{true,
                                                      "Verzeichnis hinzufügen...",
                                                      {"Alle kompatiblen Dateien", "Pfad",
                                                       "Unterverzeichnisse einbeziehen", "OK", "Abbrechen"}}));

TEST_P(AddDirDialogTexts, CaptionsMasksAndTheSearchOfAll) {
  TLanguageScope language(GetParam().german);
  Tdlg_addDirForm dialog;
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(GetParam().title));
  // Starts at 1 because the first text is the combo box's first entry, not a label or button.
  for (size_t i = 1; i < GetParam().texts.size(); ++i)
    EXPECT_TRUE(HasText(&dialog, QString::fromUtf8(GetParam().texts[i]))) << GetParam().texts[i];
  EXPECT_TRUE(dialog.chkSubFolders->isChecked());

  // After the five fixed masks, flac adds *.flac, mp3 repeats *.mp3 exactly and adds nothing, MP3
  // and Flac are kept because the comparison minds case, and the second flac is dropped.
  dialog.FillMasks(AddDirMaskText({"flac", "mp3", "MP3", "Flac", "flac"}));
  QStringList items;
  for (int i = 0; i < dialog.ComboBox1->count(); ++i) items << dialog.ComboBox1->itemText(i);
  EXPECT_EQ(items, QStringList({QString::fromUtf8(GetParam().texts[0]), "*.mp1", "*.mp2", "*.mp3", "*.wav", "*.ogg",
                                "*.flac", "*.MP3", "*.Flac"}));
  EXPECT_EQ(dialog.ComboBox1->currentIndex(), 0);
  ExpectNothingClipped(&dialog, GetParam().german ? "dlg_adddir_de" : "dlg_adddir");

  // The first entry searches every mask in either language.
  test::TempDir dir;
  const std::string x = dir.Write("x.ogg", "x"), y = dir.Write("y.mp3", "y");
  // An empty extension list leaves only the entry for all files and the five fixed masks.
  dialog.FillMasks(AddDirMaskText({}));
  // Hidden and shown again so that, as elsewhere, the folder is set before the dialog is shown.
  dialog.hide();
  dialog.SetPrevDirectory(dir.Path());
  dialog.show();
  QApplication::processEvents();
  QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
  EXPECT_EQ(dialog.FoundFiles(), (Paths{y, x}));  // by mask: *.mp3 before *.ogg
}

TEST(AddDirDialogTest, FindsFilesGroupedByMaskThenFolder) {
  test::TempDir dir;
  const std::string x = dir.Write("x.ogg", "x"), y = dir.Write("sub/y.mp3", "y"), z = dir.Write("Z.MP3", "z");
  // A file in a hidden folder and a text file, neither of which may be found.
  dir.Write("sub/.hidden/h.mp3", "h");
  dir.Write("notes.txt", "t");
  fs::create_directory_symlink(dir.Path(), dir.File("sub/loop"));
  const struct {
    const char* name;
    int mask;
    bool subfolders;
    Paths found;
  } cases[] = {
      {"all compatible", 0, true, {z, y, x}},
      {"all, no subfolders", 0, false, {z, x}},
      {"*.ogg only", 5, true, {x}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tdlg_addDirForm dialog;
    dialog.FillMasks(AddDirMaskText({}));
    dialog.SetPrevDirectory(dir.Path());
    dialog.show();
    QApplication::processEvents();
    // Index 5 is *.ogg: after the entry for all files come *.mp1, *.mp2, *.mp3, *.wav and *.ogg.
    dialog.ComboBox1->setCurrentIndex(c.mask);
    dialog.chkSubFolders->setChecked(c.subfolders);
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Within one folder the order is the file system's; compare per mask group.
    Paths found = dialog.FoundFiles();
    ASSERT_EQ(found.size(), c.found.size());
    if (c.mask == 0 && c.subfolders) {
      // Z.MP3 and sub/y.mp3 both match *.mp3 without regard to case, so a set comparison ignores
      // which comes first.
      EXPECT_EQ(std::set<std::string>(found.begin(), found.begin() + 2), (std::set<std::string>{y, z}));
      EXPECT_EQ(found[2], x);  // "*.mp3" is searched before "*.ogg"
    } else {
      EXPECT_EQ(found, c.found);
    }
    EXPECT_EQ(dialog.PrevDirectory(), dir.Path());
  }
}

TEST(AddDirDialogTest, CancelStopsARunningSearch) {
  test::TempDir dir;
  MakeWideTree(dir);
  Tdlg_addDirForm dialog;
  dialog.FillMasks(AddDirMaskText({}));
  dialog.SetPrevDirectory(dir.Path());
  dialog.show();
  QApplication::processEvents();
  size_t foundWhenCancelled = 0;
  // Records how many files were found at the moment of the cancel, while the search still runs.
  QTimer::singleShot(0, &dialog, [&] {
    foundWhenCancelled = dialog.FoundFiles().size();
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
  });
  QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
  EXPECT_LT(foundWhenCancelled, 30u);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // A cancelled search keeps nothing, not even files found before the click.
  EXPECT_TRUE(dialog.FoundFiles().empty());
}

TEST(AddDirDialogTest, CancelAndCloseBoxFindNothing) {
  test::TempDir dir;
  dir.Write("a.mp3", "a");
  for (bool closeBox : {false, true}) {
    Tdlg_addDirForm dialog;
    dialog.FillMasks(AddDirMaskText({}));
    dialog.SetPrevDirectory(dir.Path());
    dialog.show();
    QApplication::processEvents();
    if (closeBox)
      dialog.close();
    else
      QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.FoundFiles().empty());
    // A cancel or close leaves the remembered folder as the one the dialog opened at.
    EXPECT_EQ(dialog.PrevDirectory(), dir.Path());
  }
}

class FileCopy : public testing::Test {
 protected:
  std::string Source(const std::string& name, const std::string& content) { return src_.Write(name, content); }
  test::TempDir src_, target_;
  // Declared after both folders, so the window is destroyed before them, members going in reverse
  // order.
  Tfrm_filecopy window_;
};

class FileCopyTexts : public testing::TestWithParam<TDialogTexts> {};

INSTANTIATE_TEST_SUITE_P(
    Languages, FileCopyTexts,
    testing::Values(
        TDialogTexts{false,
                     "Tools - Filecopy 1.0",
                     {"Filecopy",
                      "Copies every file of the playlist into the chosen folder. This is useful for filling an MP3 "
                      "player, for example.",
                      "Please choose the target folder...", "Chosen folder:", "Copy files", "Close"}},
        TDialogTexts{true,
                     "Werkzeuge - Dateikopie 1.0",
                     {"Dateikopie",
                      "Hiermit werden sämtliche Dateien aus der Playlist in das gewünschte Verzeichnis kopiert. Diese "
                      "Funktion ist beispielsweise für Mp3-Player interessant.",
                      "Bitte das Zielverzeichnis auswählen...", "Gewähltes Verzeichnis:", "Dateien kopieren",
                      "Schließen"}}));

TEST_P(FileCopyTexts, CaptionsAndLayout) {
  TLanguageScope language(GetParam().german);
  Tfrm_filecopy window;
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8(GetParam().title));
  for (const char* text : GetParam().texts) EXPECT_TRUE(HasText(&window, QString::fromUtf8(text))) << text;
  ExpectNothingClipped(&window, GetParam().german ? "frm_filecopy_de" : "frm_filecopy");
}

TEST_F(FileCopy, TreeAndPathLabel) {
  window_.show();
  QApplication::processEvents();
  // The tool opens at the music folder, so the label names it from the start.
  EXPECT_EQ(window_.lblPath->text().toStdString(), DefaultMusicFolder() + "/");
  EXPECT_FALSE(window_.prg_copy->isVisible());
  EXPECT_TRUE(window_.btnCopy->isVisible());
  // SelectFolder reports whether the folder could be chosen; a missing folder is refused below.
  ASSERT_TRUE(window_.SelectFolder(target_.Path()));
  EXPECT_EQ(window_.lblPath->text().toStdString(), target_.Path() + "/");
  EXPECT_FALSE(window_.SelectFolder(target_.File("gone")));
}

TEST_F(FileCopy, CopiesEveryReadableFileAndSkipsTheRest) {
  const std::string a1 = Source("one/a.mp3", "first"), a2 = Source("two/a.mp3", "second");
  const std::string b = Source("b.ogg", std::string(3 << 20, 'b'));  // more than one block
  fs::create_directory(src_.File("folder.mp3"));
  ASSERT_EQ(::mkfifo(src_.File("pipe.mp3").c_str(), 0600), 0);
  ::chmod(b.c_str(), 0640);
  // Own permissions and a modification time two days back let the test check that both carry over
  // to the copy.
  fs::last_write_time(b, fs::file_time_type::clock::now() - std::chrono::hours(48));
  // An older file of the same name waits in the target and is expected to be replaced.
  target_.Write("b.ogg", "old");
  // Seven rows: two sources named a.mp3, a stream address, a missing file, b.ogg, a folder and a
  // pipe.
  window_.SetPlaylistFiles({a1, "http://radio.example/stream.mp3", a2, src_.File("missing.mp3"), b,
                            src_.File("folder.mp3"), src_.File("pipe.mp3")});
  window_.show();
  ASSERT_TRUE(window_.SelectFolder(target_.Path()));
  // Three copies count, a1, a2 and b, though a2 overwrites a1 in the target.
  EXPECT_EQ(window_.CopyFiles(), 3);
  EXPECT_EQ(test::ReadFile(target_.File("a.mp3")), "second");  // the later row wins
  EXPECT_EQ(test::ReadFile(target_.File("b.ogg")), test::ReadFile(b));
  EXPECT_EQ(fs::status(target_.File("b.ogg")).permissions(), fs::status(b).permissions());
  const auto seconds = [](const std::string& path) {
    return std::chrono::duration_cast<std::chrono::seconds>(fs::last_write_time(path).time_since_epoch()).count();
  };
  // Compared in whole seconds, so finer time steps of either file system do not matter.
  EXPECT_EQ(seconds(target_.File("b.ogg")), seconds(b));
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(target_.Path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"a.mp3", "b.ogg"}));
  // The bar counts every row, skipped ones too, so it ends at 7 of 7.
  EXPECT_EQ(window_.prg_copy->maximum(), 7);
  EXPECT_EQ(window_.prg_copy->value(), 7);
  EXPECT_FALSE(window_.prg_copy->isVisible());
}

TEST_F(FileCopy, CopyingOntoTheSourceFolderLeavesEverySourceIntact) {
  const std::string a = Source("a.mp3", "aaa"), b = Source("b.ogg", "bbb");
  window_.SetPlaylistFiles({a, b});
  ASSERT_TRUE(window_.SelectFolder(src_.Path()));
  // Nothing is copied, since each target would be its own source.
  EXPECT_EQ(window_.CopyFiles(), 0);
  EXPECT_EQ(test::ReadFile(a), "aaa");
  EXPECT_EQ(test::ReadFile(b), "bbb");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(src_.Path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"a.mp3", "b.ogg"}));

  // The target's a.mp3 is the source under a second name (a hard link):
  // also the file itself.
  fs::create_hard_link(a, target_.File("a.mp3"));
  ASSERT_TRUE(window_.SelectFolder(target_.Path()));
  // One copy: a.mp3 is skipped because the target is the same file through the hard link, and
  // b.ogg is copied.
  EXPECT_EQ(window_.CopyFiles(), 1);
  EXPECT_EQ(test::ReadFile(a), "aaa");
  // Still two links, so the target was not replaced by a new file.
  EXPECT_EQ(fs::hard_link_count(a), 2u);
  EXPECT_EQ(test::ReadFile(target_.File("b.ogg")), "bbb");
}

TEST_F(FileCopy, AnAbandonedCopyLeavesTheOldFile) {
  const std::string big = Source("big.wav", std::string(3 << 20, 'n'));
  const std::string old = target_.Write("big.wav", "old content");
  int calls = 0;
  // The callback answers whether to go on: true on the first call, false on the second, so the 3
  // MiB copy is abandoned.
  EXPECT_FALSE(CopyFileInto(big, target_.Path(), [&calls] { return ++calls < 2; }));
  EXPECT_EQ(test::ReadFile(old), "old content");
  // One entry left: no partial or temporary file remains beside the old one.
  EXPECT_EQ(std::distance(fs::directory_iterator(target_.Path()), fs::directory_iterator()), 1);
}

TEST_F(FileCopy, EmptyOrMissingPlaylistCopiesNothing) {
  ASSERT_TRUE(window_.SelectFolder(target_.Path()));
  EXPECT_EQ(window_.CopyFiles(), 0);  // no playlist
  // With no playlist the bar keeps Qt's default maximum of 100; an empty playlist sets it to 0.
  EXPECT_EQ(window_.prg_copy->maximum(), 100);
  window_.SetPlaylistFiles({});
  EXPECT_EQ(window_.CopyFiles(), 0);
  EXPECT_EQ(window_.prg_copy->maximum(), 0);
  EXPECT_FALSE(window_.prg_copy->isVisible());
  EXPECT_TRUE(fs::is_empty(target_.Path()));
}

}  // namespace
}  // namespace vrl
