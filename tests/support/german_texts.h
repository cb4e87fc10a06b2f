#pragma once
// The player's German texts for the life of one object: the translation the
// build compiled into bin/translations, installed into the running
// application. Widgets built while it lives show German; those built before
// keep their texts. For GUI tests (VRL_BINARY_DIR is set for every test).

#include <QCoreApplication>
#include <QTranslator>

namespace vrl::test {

class TGermanTexts {
 public:
  TGermanTexts() {
    loaded_ = translator_.load(QStringLiteral(VRL_BINARY_DIR "/bin/translations/vorlamp_de.qm"));
    if (loaded_) QCoreApplication::installTranslator(&translator_);
  }
  ~TGermanTexts() { QCoreApplication::removeTranslator(&translator_); }
  TGermanTexts(const TGermanTexts&) = delete;
  TGermanTexts& operator=(const TGermanTexts&) = delete;

  bool Loaded() const { return loaded_; }

 private:
  QTranslator translator_;
  bool loaded_ = false;
};

}  // namespace vrl::test
