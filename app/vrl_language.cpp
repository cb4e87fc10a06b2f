/*
 * Maps the Language setting to a locale and installs matching translators into the application.
 * Install removes earlier translators first. It then walks the locale's preferred UI languages,
 * stopping at English, and installs vorlamp_<code>.qm from the given folder plus qtbase_<code>.qm
 * from Qt's translation path. Remove uninstalls each translator before deleting it.
 */
#include "app/vrl_language.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>

namespace vrl {

QLocale LanguageLocale(const std::string& setting) {
  if (setting == "en") return QLocale(QLocale::English, QLocale::UnitedStates);
  if (setting == "de") return QLocale(QLocale::German, QLocale::Germany);
  return QLocale::system();
}

TTranslations::~TTranslations() { Remove(); }

void TTranslations::Remove() {
  // Each translator is uninstalled before reset, so the application never keeps a pointer to a
  // deleted object.
  for (std::unique_ptr<QTranslator>* t : {&program_, &qt_}) {
    if (*t) QCoreApplication::removeTranslator(t->get());
    t->reset();
  }
}

QString TTranslations::Install(const QLocale& locale, const QString& folder) {
  Remove();
  // The preferred languages in order (LANGUAGE may list several); the first
  // one the program can show wins, English included.
  for (const QString& name : locale.uiLanguages()) {
    const QLocale::Language language = QLocale(name).language();
    if (language == QLocale::English) return {};
    // Entries such as "C" name no language and are passed over.
    if (language == QLocale::C || language == QLocale::AnyLanguage) continue;
    const QString code = QLocale::languageToCode(language);
    auto program = std::make_unique<QTranslator>();
    // If the file is missing or fails to load, the next preferred language is tried. For example,
    // a system preferring French then German, with only vorlamp_de.qm present, gets German.
    if (!QFileInfo(folder + QStringLiteral("/vorlamp_") + code + QStringLiteral(".qm")).isFile() ||
        !program->load(QStringLiteral("vorlamp_") + code, folder))
      continue;
    QCoreApplication::installTranslator(program.get());
    program_ = std::move(program);
    auto qt = std::make_unique<QTranslator>();
    // If qtbase is missing, qt_ stays empty and only the program's translation is installed.
    if (qt->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(qt.get());
      qt_ = std::move(qt);
    }
    return code;
  }
  return {};
}

QString TranslationsFolder(const QString& programFolder) {
  return programFolder + QStringLiteral("/translations");
}

}  // namespace vrl
