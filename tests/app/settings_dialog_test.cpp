// The settings dialog on the offscreen platform: its pages and captions, what
// OK, the close button and Escape do to the settings, the language box, the
// transparency controls and the add-on list page over a real list file. The
// dialog is shown with its German texts, from the translation the build
// compiled, except where a test says otherwise.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <vector>

#include "app/dlg_settings.h"
#include "audio/plugin_manager.h"
#include "tests/support/german_texts.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

const char kList[] =
    "Add-on list\n"
    "***\n"
    "dec_flac.so:flac?Free Lossless Audio Codec\n"
    "dec_wv.so:wv?WavPack\n";

struct DialogFixture : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(german.Loaded()) << "bin/translations/vorlamp_de.qm is missing"; }

  test::TGermanTexts german;
  test::TempDir dir;
  std::string list = dir.Write("dec_config.txt", kList);
  Tsettings settings;
  std::vector<QUrl> opened;

  std::unique_ptr<Tdlg_settingsForm> Open() {
    auto dlg = std::make_unique<Tdlg_settingsForm>(settings, list);
    dlg->OpenUrl = [this](const QUrl& url) {
      opened.push_back(url);
      return true;
    };
    dlg->show();
    return dlg;
  }

  static QStringList Rows(const QTableWidget* t) {
    QStringList rows;
    for (int r = 0; r < t->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < t->columnCount(); ++c) cells << (t->item(r, c) ? t->item(r, c)->text() : QString("<none>"));
      rows << cells.join('|');
    }
    return rows;
  }
};

TEST_F(DialogFixture, PagesGroupsAndCaptions) {
  auto dlg = Open();
  EXPECT_EQ(dlg->windowTitle(), "Einstellungen");
  const QStringList pages = {"Allgemeines", "Audio", "PlugIns", "Playlisten", "Drag && Drop",
                             QString::fromUtf8("Oberfläche")};
  ASSERT_EQ(dlg->PageControl->count(), pages.size());
  for (int i = 0; i < pages.size(); ++i) EXPECT_EQ(dlg->PageControl->tabText(i), pages[i]);

  // Groups and check boxes page by page, in order.
  const std::vector<std::pair<int, QStringList>> groups = {
      {0, {"Spracheinstellungen"}},
      {1, {"Abspielmodus", QString::fromUtf8("Fading (wenn als Modus gewählt)"), "ReplayGain"}},
      {2, {"PlugIn-Manager"}},
      {3, {"Start"}},
      {4, {QString::fromUtf8("Drag && Drop für Verzeichnisse"), QString::fromUtf8("Drag && Drop für Dateien")}},
      {5, {"Transparenz", "Panele"}},
  };
  for (const auto& [page, titles] : groups) {
    QStringList found;
    for (QGroupBox* g : dlg->PageControl->widget(page)->findChildren<QGroupBox*>()) found << g->title();
    EXPECT_EQ(found, titles) << "page " << page;
  }
  QStringList checks;
  for (QCheckBox* c : dlg->PageControl->widget(4)->findChildren<QCheckBox*>()) checks << c->text();
  EXPECT_EQ(checks, (QStringList{QString::fromUtf8("Hinzufügen von Verzeichnissen ermöglichen"),
                                 "Unterverzeichnisse miteinbeziehen",
                                 QString::fromUtf8("Für jedes Verzeichnis einen eigenen Tab anlegen"),
                                 QString::fromUtf8("Hinzufügen von Dateien ermöglichen"),
                                 QString::fromUtf8("Für jedes Hinzufügen einen neuen Tab anlegen")}));
  EXPECT_EQ(dlg->CheckBox6->text(), QString::fromUtf8("Transparenz für das Hauptfenster aktivieren"));
  EXPECT_EQ(dlg->CheckBox7->text(), "Tab-Panel anzeigen");
  EXPECT_EQ(dlg->Button1->text(), "OK");
  EXPECT_EQ(dlg->Button2->text(), QString::fromUtf8("Configdatei öffnen"));
  EXPECT_EQ(dlg->Button3->text(), "Aktualisieren");
  EXPECT_EQ(dlg->ComboBox1->count(), 3);
  EXPECT_EQ(dlg->ComboBox2->itemText(0), QString::fromUtf8("Lückenlose Wiedergabe"));
  EXPECT_EQ(dlg->ComboBox2->itemText(1), QString::fromUtf8("Überblendung"));
  EXPECT_EQ(dlg->bar_transparency->minimum(), 30);
  EXPECT_EQ(dlg->bar_transparency->maximum(), 255);
  EXPECT_EQ(dlg->TrackBar1->minimum(), 100);
  EXPECT_EQ(dlg->TrackBar1->maximum(), 10000);

  const QHeaderView* header = dlg->lst_plugin->horizontalHeader();
  EXPECT_EQ(dlg->lst_plugin->horizontalHeaderItem(0)->text(), "Endung");
  EXPECT_EQ(dlg->lst_plugin->horizontalHeaderItem(1)->text(), "PlugIn");
  EXPECT_EQ(dlg->lst_plugin->horizontalHeaderItem(2)->text(), "Beschreibung");
  EXPECT_EQ(header->sectionSize(0), 60);
  EXPECT_EQ(header->sectionSize(1), 80);

  // No caption is cut: every label, check box and button is at least as
  // large as it asks to be. Each page is shown in turn, and saved as a picture
  // to look at.
  for (int page = 0; page < dlg->PageControl->count(); ++page) {
    dlg->PageControl->setCurrentIndex(page);
    QApplication::processEvents();
    for (QWidget* w : dlg->PageControl->widget(page)->findChildren<QWidget*>()) {
      if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w)) continue;
      EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString() << " on page " << page;
    }
    const QString png = QStringLiteral(VRL_BINARY_DIR "/settings_dialog_page%1.png").arg(page);
    EXPECT_TRUE(dlg->grab().save(png));
  }
}

// What the dialog shows from the settings, and what reaches them.
TEST_F(DialogFixture, OkWritesEscapeDoesNot) {
  settings.Transparency = true;
  settings.TransparValue = 128;
  settings.InclSubDirs = true;
  settings.TabPerFolder = false;

  {  // OK: the stored values stay and were shown; the one box clicked (resume) changes.
    auto dlg = Open();
    EXPECT_TRUE(dlg->CheckBox6->isChecked());
    EXPECT_EQ(dlg->bar_transparency->value(), 128);
    EXPECT_EQ(dlg->lbl_transp1->text(), "Sichtbarkeit: 128");
    EXPECT_TRUE(dlg->CheckBox2->isChecked());
    EXPECT_FALSE(dlg->CheckBox3->isChecked());
    EXPECT_TRUE(dlg->CheckResume->isChecked());
    dlg->CheckResume->click();
    dlg->Button1->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(settings.Transparency);
    EXPECT_EQ(settings.TransparValue, 128);
    EXPECT_FALSE(settings.ResumePlayback);
  }
  {  // Escape after changes: nothing reaches the settings.
    auto dlg = Open();
    dlg->CheckBox6->click();
    dlg->bar_transparency->setValue(40);
    dlg->CheckBox3->click();
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_TRUE(settings.Transparency);
    EXPECT_EQ(settings.TransparValue, 128);
    EXPECT_FALSE(settings.TabPerFolder);
  }
  {  // The window's close button keeps the changes, as OK does, also when
     // the same dialog is shown a second time.
    auto dlg = Open();
    dlg->CheckBox2->click();
    dlg->CheckBox3->click();
    dlg->close();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(settings.InclSubDirs);
    EXPECT_TRUE(settings.TabPerFolder);
    dlg->show();
    dlg->CheckBox3->click();
    dlg->close();
    EXPECT_FALSE(settings.TabPerFolder);
  }
}

// The language box: each language by its own name, the stored choice shown,
// the choice written by OK alone.
TEST_F(DialogFixture, LanguageBox) {
  const struct {
    const char* stored;
    int shown;
    int chosen;
    const char* written;
  } cases[] = {
      {"", 0, 2, "de"},
      {"de", 2, 1, "en"},
      {"en", 1, 0, ""},
      {"fr", 0, 0, ""},  // a value the box does not offer shows as the system's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    settings.Language = c.stored;
    auto dlg = Open();
    EXPECT_TRUE(dlg->ComboBox1->isEnabled());
    EXPECT_EQ(dlg->ComboBox1->itemText(0), "System");
    EXPECT_EQ(dlg->ComboBox1->itemText(1), "English");
    EXPECT_EQ(dlg->ComboBox1->itemText(2), "Deutsch");
    EXPECT_EQ(dlg->ComboBox1->currentIndex(), c.shown);
    dlg->ComboBox1->setCurrentIndex(c.chosen);
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_EQ(settings.Language, c.stored);
    dlg = Open();
    dlg->ComboBox1->setCurrentIndex(c.chosen);
    dlg->Button1->click();
    EXPECT_EQ(settings.Language, c.written);
  }
}

// Without the translation the same dialog speaks English.
TEST(SettingsDialogEnglish, Texts) {
  Tsettings settings;
  settings.TransparValue = 128;
  Tdlg_settingsForm dlg(settings, "/nonexistent/dec_config.txt");
  dlg.OpenUrl = [](const QUrl&) { return true; };
  dlg.show();
  QStringList pages;
  for (int i = 0; i < dlg.PageControl->count(); ++i) pages << dlg.PageControl->tabText(i);
  EXPECT_EQ(pages, (QStringList{"General", "Audio", "Plug-ins", "Playlists", "Drag && Drop", "Interface"}));
  EXPECT_EQ(dlg.lbl_transp1->text(), "Visibility: 128");
  dlg.TrackBar1->setValue(4500);
  EXPECT_EQ(dlg.Label5->text(), "Overlap (in ms): 4500");
  EXPECT_EQ(dlg.Button2->text(), "Open config file");
  EXPECT_EQ(dlg.CheckBox4->text(), "Allow adding files");
  EXPECT_EQ(dlg.ComboBox1->itemText(0), "System");
}

TEST_F(DialogFixture, TransparencyControls) {
  {  // Check the box, move the bar to 30, OK.
    auto dlg = Open();
    EXPECT_FALSE(dlg->CheckBox6->isChecked());
    EXPECT_EQ(dlg->lbl_transp1->text(), "Sichtbarkeit: 255");
    // Before the first click the bar is usable although the box is clear.
    EXPECT_TRUE(dlg->bar_transparency->isEnabled());
    dlg->CheckBox6->click();
    EXPECT_TRUE(dlg->bar_transparency->isEnabled());
    dlg->bar_transparency->setValue(30);
    EXPECT_EQ(dlg->lbl_transp1->text(), "Sichtbarkeit: 30");
    dlg->Button1->click();
    EXPECT_TRUE(settings.Transparency);
    EXPECT_EQ(settings.TransparValue, 30);
  }
  {  // Uncheck: bar and label disabled; the opacity value is kept.
    auto dlg = Open();
    EXPECT_EQ(dlg->bar_transparency->value(), 30);
    dlg->CheckBox6->click();
    EXPECT_FALSE(dlg->bar_transparency->isEnabled());
    EXPECT_FALSE(dlg->lbl_transp1->isEnabled());
    dlg->Button1->click();
    EXPECT_FALSE(settings.Transparency);
    EXPECT_EQ(settings.TransparValue, 30);
  }
  {  // A hand-edited value outside the bar's range survives OK untouched.
    settings.TransparValue = 300;
    auto dlg = Open();
    EXPECT_EQ(dlg->bar_transparency->value(), 255);
    dlg->Button1->click();
    EXPECT_EQ(settings.TransparValue, 300);
  }
}

TEST_F(DialogFixture, TransitionChoice) {
  auto dlg = Open();
  dlg->SetTransition({true, 50});  // cut to the bar's range
  EXPECT_EQ(dlg->ComboBox2->currentText(), QString::fromUtf8("Überblendung"));
  EXPECT_EQ(dlg->TrackBar1->value(), 100);
  dlg->TrackBar1->setValue(4500);
  EXPECT_EQ(dlg->Label5->text(), QString::fromUtf8("Bereich der Überschneidung (in ms): 4500"));
  dlg->ComboBox2->setCurrentIndex(0);
  const TTransitionChoice t = dlg->Transition();
  EXPECT_FALSE(t.Crossfade);
  EXPECT_EQ(t.OverlapMs, 4500);
}

// The "Audio" page starts from the stored transition and loudness settings
// and OK writes them back; Escape leaves them.
TEST_F(DialogFixture, AudioPageKeepsTransitionAndLoudness) {
  settings.Crossfade = true;
  settings.Overlap = 2500;
  settings.ReplayGainMode = 2;
  settings.ReplayGainPreamp = -4;
  settings.ReplayGainFallback = 3;
  settings.ReplayGainClipPrevention = false;
  {
    auto dlg = Open();
    EXPECT_EQ(dlg->ComboBox2->currentText(), QString::fromUtf8("Überblendung"));
    EXPECT_EQ(dlg->TrackBar1->value(), 2500);
    EXPECT_EQ(dlg->cmb_replaygain->currentIndex(), 2);
    EXPECT_EQ(dlg->spin_preamp->value(), -4);
    EXPECT_EQ(dlg->spin_fallback->value(), 3);
    EXPECT_FALSE(dlg->chk_clipprevention->isChecked());
    EXPECT_EQ(dlg->spin_preamp->minimum(), -15);
    EXPECT_EQ(dlg->spin_preamp->maximum(), 15);
    dlg->ComboBox2->setCurrentIndex(0);
    dlg->TrackBar1->setValue(6000);
    dlg->cmb_replaygain->setCurrentIndex(3);
    dlg->spin_preamp->setValue(99);  // held at 15
    dlg->spin_fallback->setValue(-6);
    dlg->chk_clipprevention->setChecked(true);
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
  }
  EXPECT_TRUE(settings.Crossfade);
  EXPECT_EQ(settings.ReplayGainMode, 2);
  {
    auto dlg = Open();
    dlg->ComboBox2->setCurrentIndex(0);
    dlg->TrackBar1->setValue(6000);
    dlg->cmb_replaygain->setCurrentIndex(3);
    dlg->spin_preamp->setValue(99);
    dlg->spin_fallback->setValue(-6);
    dlg->chk_clipprevention->setChecked(true);
    dlg->Button1->click();
  }
  EXPECT_FALSE(settings.Crossfade);
  EXPECT_EQ(settings.Overlap, 6000);
  EXPECT_EQ(settings.ReplayGainMode, 3);
  EXPECT_EQ(settings.ReplayGainPreamp, 15);
  EXPECT_EQ(settings.ReplayGainFallback, -6);
  EXPECT_TRUE(settings.ReplayGainClipPrevention);
}

TEST_F(DialogFixture, AddOnListShownRefreshedAndOpened) {
  auto dlg = Open();
  EXPECT_EQ(Rows(dlg->lst_plugin),
            (QStringList{"flac|dec_flac.so|Free Lossless Audio Codec", "wv|dec_wv.so|WavPack"}));

  // The file changes after "Open config file"; only "Refresh" reads it again.
  dlg->Button2->click();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(list)));
  dir.Write("dec_config.txt", "***\ndec_ape.so:ape?Monkey's Audio\n:\nbroken line\n");
  EXPECT_EQ(dlg->lst_plugin->rowCount(), 2);
  dlg->Button3->click();
  EXPECT_EQ(Rows(dlg->lst_plugin), (QStringList{"ape|dec_ape.so|Monkey's Audio", "||", "||"}));
  EXPECT_EQ(dlg->AddOnList().EntryCount(), 3);

  // A missing list: an empty page; the file is still handed to the desktop.
  QFile::remove(QString::fromStdString(list));
  dlg->Button3->click();
  EXPECT_EQ(dlg->lst_plugin->rowCount(), 0);
  dlg->Button2->click();
  EXPECT_EQ(opened.size(), 2u);
}

}  // namespace
}  // namespace vrl
