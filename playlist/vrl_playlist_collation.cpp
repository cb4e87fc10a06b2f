#include "playlist/vrl_playlist_collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <QLocale>
#include <QString>
#include <algorithm>
#include <climits>
#include <memory>
#include <numeric>

#include "playlist/vrl_playlist_filter.h"
#include "playlist/vrl_playlist_sort.h"

namespace vrl {

namespace {

struct TCollatorClose {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using TCollator = std::unique_ptr<UCollator, TCollatorClose>;

// The user's locale, case ignored (accents still order after their base
// letters), digits by value. Without a locale of the user's (the C locale)
// English rules keep case, accents and numbers in their places.
TCollator OpenCollator() {
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
  UErrorCode status = U_ZERO_ERROR;
  TCollator collator(ucol_open(locale.name().toUtf8().constData(), &status));
  if (U_FAILURE(status)) return nullptr;
  ucol_setStrength(collator.get(), UCOL_SECONDARY);
  ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
  return U_FAILURE(status) ? nullptr : std::move(collator);
}

// The sort keys of all texts in one buffer: each key a byte string that
// compares as the texts collate. One buffer instead of an object per key
// keeps a tab of 100,000 rows from allocating a hundred thousand times.
struct TSortKeys {
  std::vector<uint8_t> Bytes;
  std::vector<size_t> Ends;

  std::string_view Key(size_t i) const {
    const size_t begin = i == 0 ? 0 : Ends[i - 1];
    return {reinterpret_cast<const char*>(Bytes.data()) + begin, Ends[i] - begin};
  }
};

// UTF-16 never takes more code units than UTF-8 takes bytes; bad bytes
// become U+FFFD. Plain ASCII, most tag texts, is widened in place.
int32_t ToUtf16(std::string_view text, std::vector<UChar>& utf16) {
  utf16.resize(text.size() + 1);
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::copy(text.begin(), text.end(), utf16.begin());
    return static_cast<int32_t>(text.size());
  }
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  return U_FAILURE(status) ? 0 : length;
}

TSortKeys MakeSortKeys(const UCollator* collator, const std::vector<std::string_view>& texts) {
  TSortKeys keys;
  keys.Ends.reserve(texts.size());
  keys.Bytes.resize(texts.size() * 24 + 256);
  std::vector<UChar> utf16;
  size_t used = 0;
  for (std::string_view text : texts) {
    const int32_t length = ToUtf16(text, utf16);
    for (;;) {
      const auto room = static_cast<int32_t>(std::min<size_t>(keys.Bytes.size() - used, INT32_MAX));
      const int32_t needed = ucol_getSortKey(collator, utf16.data(), length, keys.Bytes.data() + used, room);
      if (needed <= room) {
        used += static_cast<size_t>(std::max(needed, 1) - 1);  // without the closing zero
        break;
      }
      keys.Bytes.resize(keys.Bytes.size() * 2 + static_cast<size_t>(needed));
    }
    keys.Ends.push_back(used);
  }
  return keys;
}

}  // namespace

std::vector<int32_t> RankTextsCollated(const std::vector<std::string_view>& texts) {
  const TCollator collator = OpenCollator();
  if (!collator) return RankTextsPlain(texts);
  const TSortKeys keys = MakeSortKeys(collator.get(), texts);
  std::vector<size_t> order(texts.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys.Key(a) < keys.Key(b); });
  std::vector<int32_t> ranks(texts.size());
  int32_t rank = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && keys.Key(order[k - 1]) < keys.Key(order[k])) ++rank;
    ranks[order[k]] = rank;
  }
  return ranks;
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
