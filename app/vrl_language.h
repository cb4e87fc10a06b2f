#pragma once
// The language of the program's texts. The texts in the code are English;
// a translation file vorlamp_<language>.qm (compiled from translations/*.ts)
// brings in another language at start. The settings file's "Language" key
// chooses: empty follows the system's locale, "en" and "de" name English and
// German. A change takes effect at the next start, since every text is set
// when its widget is built.
//
// Everything here runs on the window thread, before the main window exists.

#include <QLocale>
#include <QString>
#include <QTranslator>
#include <memory>
#include <string>

class QCoreApplication;

namespace vrl {

// The values of the "Language" setting, in the order the settings dialog
// offers them ("System", "English", "Deutsch").
inline constexpr const char* kLanguageValues[] = {"", "en", "de"};

// The locale whose texts the program shows for a setting value: the system's
// for "" and for any value it does not know.
QLocale LanguageLocale(const std::string& setting);

// The translators of one language, installed in the application until this
// object ends.
class TTranslations {
 public:
  TTranslations() = default;
  ~TTranslations();
  TTranslations(const TTranslations&) = delete;
  TTranslations& operator=(const TTranslations&) = delete;

  // Installs the program's translation for the first language of locale's
  // preferred languages that is English (the texts as they are: nothing to
  // install) or has a file vorlamp_<code>.qm in folder; with it, Qt's own
  // translation of its standard dialogs (qtbase_<code>.qm in Qt's translation
  // folder) for the same language when the system has it. Qt's texts stay
  // English whenever the program's do, so that no window mixes two languages.
  // Returns the language code installed ("de"), empty for English. Replaces
  // what an earlier call installed.
  QString Install(const QLocale& locale, const QString& folder);

 private:
  void Remove();

  std::unique_ptr<QTranslator> program_;
  std::unique_ptr<QTranslator> qt_;
};

// The folder of the translation files: "translations" beside the program.
QString TranslationsFolder(const QString& programFolder);

}  // namespace vrl
