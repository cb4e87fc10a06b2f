// The language of the texts: the setting's choice, the translators installed
// from the translation files the build compiled, and a walk over every text
// of the main window and its dialogs that reports each one left in the other
// language or never put through the translation.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QXmlStreamReader>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/dlg_settings.h"
#include "app/mainform.h"
#include "app/vrl_language.h"
#include "platform/audio/vrl_audio_library.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

const QString kTranslations = QStringLiteral(VRL_BINARY_DIR "/bin/translations");

// ------------------------------------------------------------ the setting

TEST(LanguageSetting, ValuesChooseTheLocale) {
  const struct {
    const char* value;
    QLocale::Language language;  // AnyLanguage: the system's
  } cases[] = {{"de", QLocale::German}, {"en", QLocale::English}, {"", QLocale::AnyLanguage},
               {"fr", QLocale::AnyLanguage}, {"DE", QLocale::AnyLanguage}, {"deutsch", QLocale::AnyLanguage}};
  for (const auto& c : cases) {
    const QLocale locale = LanguageLocale(c.value);
    EXPECT_EQ(locale.language(),
              c.language == QLocale::AnyLanguage ? QLocale::system().language() : c.language)
        << c.value;
  }
}

// ------------------------------------------------------------ the translators

// What a text of the main window reads through the installed translators.
QString MainformText(const char* source) { return QCoreApplication::translate("vrl::Tmainform", source); }

TEST(Translations, InstallTheProgramsAndQtsTextsOfOneLanguage) {
  const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  ASSERT_TRUE(QFile::exists(qtFolder + "/qtbase_de.qm")) << "qt6-translations-l10n is missing: run scripts/deps";
  const struct {
    const char* name;
    QLocale locale;
    QString folder;
    QString installed;
    const char* length;  // "Length:" as the window then shows it
    const char* cancel;  // Qt's own "Cancel" of its standard buttons
  } cases[] = {
      {"German", QLocale(QLocale::German, QLocale::Austria), kTranslations, "de", "Länge:", "Abbrechen"},
      {"English", QLocale(QLocale::English, QLocale::UnitedKingdom), kTranslations, "", "Length:", "Cancel"},
      // No translation of the program: Qt's texts stay English as well.
      {"French", QLocale(QLocale::French, QLocale::France), kTranslations, "", "Length:", "Cancel"},
      {"German, no files", QLocale(QLocale::German), "/nonexistent", "", "Length:", "Cancel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      TTranslations translations;
      EXPECT_EQ(translations.Install(c.locale, c.folder), c.installed);
      EXPECT_EQ(MainformText("Length:"), QString::fromUtf8(c.length));
      EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.cancel));
    }
    // Gone with their owner.
    EXPECT_EQ(MainformText("Length:"), "Length:");
  }
}

TEST(Translations, InstallingAgainReplacesTheLanguage) {
  TTranslations translations;
  EXPECT_EQ(translations.Install(QLocale(QLocale::German, QLocale::Switzerland), kTranslations), "de");
  EXPECT_EQ(translations.Install(QLocale(QLocale::English), kTranslations), "");
  EXPECT_EQ(MainformText("Length:"), "Length:");  // the German one was replaced
}

// ------------------------------------------------------------ the walk

// The texts of the translation file: English sources and German translations.
struct TTextTable {
  QSet<QString> english, german;
  QList<QRegularExpression> englishPatterns, germanPatterns;  // texts with %1
};

// A text as it compares: without mnemonic ampersands and a trailing "...",
// which Qt drops from an action's text when it makes its tool tip.
QString Key(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  if (text.endsWith(QStringLiteral("..."))) text.chop(3);
  return text.trimmed();
}

void AddText(QSet<QString>& texts, QList<QRegularExpression>& patterns, const QString& text) {
  const QString key = Key(text);
  if (!key.contains(QStringLiteral("%1"))) {
    texts.insert(key);
    return;
  }
  QStringList parts = key.split(QStringLiteral("%1"));
  for (QString& part : parts) part = QRegularExpression::escape(part);
  patterns.push_back(QRegularExpression(QStringLiteral("^") + parts.join(QStringLiteral(".*")) + QStringLiteral("$")));
}

TTextTable ReadTable() {
  TTextTable table;
  QFile file(QStringLiteral(VRL_SOURCE_DIR "/translations/vorlamp_de.ts"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QStringLiteral("source"))
      AddText(table.english, table.englishPatterns, xml.readElementText());
    else if (xml.name() == QStringLiteral("translation"))
      AddText(table.german, table.germanPatterns, xml.readElementText());
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return table;
}

// Texts that are the same in every language: data shown as it is, and
// names.
bool Neutral(const QString& key) {
  static const QRegularExpression neutral(QStringLiteral(
      "^(|-+|\\.*|\\d+|-?\\d\\d:\\d\\d:\\d\\d|Vorlamp|English|Deutsch|ReplayGain|Playlist\\d{2,}|\\*\\.\\w+|/.*|"
      "Vorlamp 0\\.76 \\[.*\\] --- vorud20071229)$"));
  return neutral.match(key).hasMatch();
}

struct TFoundText {
  QString where;
  QString text;
};

void Add(std::vector<TFoundText>& out, const QObject* where, const QString& what, const QString& text) {
  out.push_back({where->objectName() + QLatin1Char(' ') + what, text});
}

void CollectActions(std::vector<TFoundText>& out, const QList<QAction*>& actions) {
  for (const QAction* a : actions) {
    if (a->isSeparator()) continue;
    Add(out, a, QStringLiteral("text"), a->text());
    if (Key(a->toolTip()) != Key(a->text())) Add(out, a, QStringLiteral("tool tip"), a->toolTip());
    if (a->menu()) {
      Add(out, a->menu(), QStringLiteral("title"), a->menu()->title());
      CollectActions(out, a->menu()->actions());
    }
  }
}

// Every text a user can meet in window: captions, labels, buttons, group and
// page titles, menus and their actions, tool tips, place holders, list
// entries, column headers and the tray icons' hints; hidden ones included.
std::vector<TFoundText> Texts(QWidget* window) {
  std::vector<TFoundText> out;
  Add(out, window, QStringLiteral("window title"), window->windowTitle());
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* w : widgets) {
    if (w != window && w->isWindow() && !qobject_cast<QMenu*>(w)) continue;  // another dialog
    if (!w->toolTip().isEmpty()) Add(out, w, QStringLiteral("tool tip"), w->toolTip());
    CollectActions(out, w->actions());
    if (auto* l = qobject_cast<QLabel*>(w)) Add(out, w, QStringLiteral("label"), l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) Add(out, w, QStringLiteral("button"), b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) Add(out, w, QStringLiteral("group"), g->title());
    if (auto* m = qobject_cast<QMenu*>(w)) Add(out, w, QStringLiteral("menu"), m->title());
    if (qobject_cast<QDockWidget*>(w) || qobject_cast<QToolBar*>(w))
      Add(out, w, QStringLiteral("title"), w->windowTitle());
    if (auto* e = qobject_cast<QLineEdit*>(w)) Add(out, w, QStringLiteral("place holder"), e->placeholderText());
    if (auto* t = qobject_cast<QTabBar*>(w))
      for (int i = 0; i < t->count(); ++i) Add(out, w, QStringLiteral("tab"), t->tabText(i));
    if (auto* c = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < c->count(); ++i) Add(out, w, QStringLiteral("entry"), c->itemText(i));
    if (auto* h = qobject_cast<QHeaderView*>(w); h && !h->isHidden() && h->model())
      for (int i = 0; i < h->count(); ++i)
        Add(out, w, QStringLiteral("column"), h->model()->headerData(i, h->orientation()).toString());
  }
  for (const QSystemTrayIcon* icon : window->findChildren<QSystemTrayIcon*>())
    Add(out, icon, QStringLiteral("hint"), icon->toolTip());
  return out;
}

// Each text that is not in language: "where: text".
QStringList Foreign(const std::vector<TFoundText>& texts, const TTextTable& table, bool german) {
  const QSet<QString>& own = german ? table.german : table.english;
  const QList<QRegularExpression>& patterns = german ? table.germanPatterns : table.englishPatterns;
  QStringList foreign;
  for (const TFoundText& t : texts) {
    const QString key = Key(t.text);
    if (Neutral(key) || own.contains(key)) continue;
    if (std::any_of(patterns.begin(), patterns.end(), [&](const auto& p) { return p.match(key).hasMatch(); }))
      continue;
    foreign << t.where + QStringLiteral(": \"") + t.text + QLatin1Char('"');
  }
  foreign.removeDuplicates();
  return foreign;
}

// Runs open (which shows a modal dialog and returns when it closes) and
// collects the dialog's texts while it is open.
std::vector<TFoundText> DialogTexts(const std::function<void()>& open, QWidget** seen = nullptr) {
  std::vector<TFoundText> texts;
  bool found = false;
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    found = true;
    texts = Texts(dialog);
    if (seen) *seen = dialog;
    poll->stop();
    if (auto* d = qobject_cast<QDialog*>(dialog)) d->reject();
  });
  poll->start();
  open();
  delete poll;
  EXPECT_TRUE(found) << "no dialog opened";
  return texts;
}

class LanguageWalk : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Settings, LanguageWalk, testing::Values("en", "de"));

TEST_P(LanguageWalk, EveryTextOfTheWindowAndItsDialogsIsInTheChosenLanguage) {
  const bool german = std::string(GetParam()) == "de";
  TTranslations translations;
  ASSERT_EQ(translations.Install(LanguageLocale(GetParam()), kTranslations), german ? "de" : "");
  const TTextTable table = ReadTable();
  ASSERT_FALSE(table.german.isEmpty());

  test::TempDir dir;
  TStartup startup;
  startup.ProgramPath = std::string(VRL_BINARY_DIR) + "/bin/vorlamp";
  startup.ConfigFolder = dir.Path();
  startup.AudioDevice = kOfflineDevice;
  Tmainform window(std::move(startup));
  window.ShowError = [](const std::string& text) { ADD_FAILURE() << text; };
  window.show();
  window.actNewTab->trigger();
  QApplication::processEvents();

  QStringList foreign = Foreign(Texts(&window), table, german);
  for (QAction* command : {window.actSettings, window.actAddFiles, window.actAddDir, window.actFilecopy}) {
    const QStringList inDialog = Foreign(DialogTexts([command] { command->trigger(); }), table, german);
    for (const QString& t : inDialog) foreign << command->objectName() + QStringLiteral(" dialog, ") + t;
  }
  EXPECT_TRUE(foreign.isEmpty()) << (german ? "Not in German:\n" : "Not in English:\n")
                                 << foreign.join('\n').toStdString();

  // Texts set while playing and the standard file dialog: a few pinned.
  EXPECT_EQ(QCoreApplication::translate("vrl::Tmainform", "Length:"), german ? QString::fromUtf8("Länge:") : "Length:");
  QWidget* fileDialog = nullptr;
  const std::vector<TFoundText> fileTexts = DialogTexts([&] { window.actLoadTabset->trigger(); }, &fileDialog);
  ASSERT_NE(fileDialog, nullptr);
  QStringList fileTextList;
  for (const TFoundText& t : fileTexts) fileTextList << t.text;
  EXPECT_TRUE(fileTextList.contains(german ? "Tabset laden" : "Load tabset"));
  EXPECT_TRUE(fileTextList.contains(german ? "Vorlamp-Tabset (*.xml)" : "Vorlamp Tabset (*.xml)"));
  // Qt's own labels of the file dialog in the same language.
  EXPECT_TRUE(fileTextList.contains(german ? "Abbrechen" : "Cancel")) << fileTextList.join('|').toStdString();
  window.close();
}

// The language the program takes from the system's locale (LANG), as the
// player does at start. Run by ctest with LANG set and VRL_EXPECT_LANGUAGE
// naming what must follow; without it there is nothing to compare.
TEST(SystemLanguage, FollowsTheLocaleOfTheEnvironment) {
  const char* expected = std::getenv("VRL_EXPECT_LANGUAGE");
  if (!expected) GTEST_SKIP() << "run with LANG and VRL_EXPECT_LANGUAGE set";
  TTranslations translations;
  EXPECT_EQ(translations.Install(LanguageLocale(""), kTranslations), QString::fromLatin1(expected));
  test::TempDir dir;
  Tsettings settings;
  Tdlg_settingsForm dialog(settings, dir.File("dec_config.txt"));
  EXPECT_EQ(dialog.PageControl->tabText(0), std::string(expected) == "de" ? "Allgemeines" : "General");
}

}  // namespace
}  // namespace vrl
