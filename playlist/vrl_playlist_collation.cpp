#include "playlist/vrl_playlist_collation.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <algorithm>
#include <QString>

#include "playlist/vrl_playlist_filter.h"
#include "playlist/vrl_playlist_sort.h"

namespace vrl {

// One sort key per text, then comparisons of keys: far cheaper than
// collating the texts themselves at every comparison.
// Without a locale of the user's (the C locale) the collator would compare
// code points; English rules keep case, accents and numbers in their places.
std::vector<int32_t> RankTextsCollated(const std::vector<std::string_view>& texts) {
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
  QCollator collator(locale);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(true);
  std::vector<QCollatorSortKey> keys;
  keys.reserve(texts.size());
  for (std::string_view text : texts)
    keys.push_back(collator.sortKey(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
  return DenseRanks(texts.size(), [&](size_t a, size_t b) { return keys[a].compare(keys[b]); });
}

// Plain ASCII, most tag texts, decomposes to itself and folds to its lower
// case: the fast way saves the Unicode round trip for every such text.
std::string FoldForSearch(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return FoldPlain(text);
  const QString decomposed =
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).normalized(QString::NormalizationForm_KD);
  QString kept;
  kept.reserve(decomposed.size());
  for (QChar c : decomposed) {
    const QChar::Category category = c.category();
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
        category == QChar::Mark_Enclosing)
      continue;
    kept.append(c);
  }
  return kept.toCaseFolded().toStdString();
}

}  // namespace vrl
