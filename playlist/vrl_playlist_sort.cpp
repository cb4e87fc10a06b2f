/*
 * Computes the order a playlist sort gives, as a permutation of track indices, and the plain text
 * ranking used when no ranker is supplied. Columns turns each key into one or more columns of
 * integer ranks per track: text columns rank each distinct text once, number columns use the value
 * itself, and a missing value becomes kUnknown. SortOrder then stable-sorts the indices column by
 * column, so a later column only breaks ties of the earlier ones.
 */
#include "playlist/vrl_playlist_sort.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <numeric>
#include <string>


namespace vrl {
namespace {

// Rows without a value in a column thus land after all rows that have one.
constexpr int32_t kUnknown = INT32_MAX;  // sorts after every real rank

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares the digit runs starting at a[i] and b[j] by value and moves past
// them: leading zeros are skipped, then the longer run is the larger number.
int CompareNumberRuns(std::string_view a, size_t& i, std::string_view b, size_t& j) {
  while (i < a.size() && a[i] == '0') ++i;
  while (j < b.size() && b[j] == '0') ++j;
  const size_t si = i, sj = j;
  while (i < a.size() && IsDigit(a[i])) ++i;
  while (j < b.size() && IsDigit(b[j])) ++j;
  // A longer run without leading zeros is the bigger number: "007" against "12" leaves runs of 1
  // and 2 digits and gives -1; equal lengths fall back to comparing the digits as text.
  if (i - si != j - sj) return i - si < j - sj ? -1 : 1;
  const int c = a.substr(si, i - si).compare(b.substr(sj, j - sj));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// One sort column: a rank per row, kUnknown where the row has no value.
using TColumn = std::vector<int32_t>;

// A text of a track, seen in place: the record outlives the sort.
using TTextOf = std::string_view (*)(const Ttrack&);

// Ranks a text column; equal texts are ranked once, as tags repeat a lot.
// The distinct texts are found through one open-addressed table of indices,
// not a node per text.
TColumn TextColumn(const TTrackArray& tracks, TTextOf text, const TTextRanker& rank) {
  // A power of two, at least twice the track count, so the mask replaces a modulo and the table
  // stays at most half full, which keeps linear probing short and always finds a free slot.
  size_t slots = 16;
  while (slots < tracks.size() * 2) slots *= 2;
  std::vector<int32_t> table(slots, -1);
  const std::hash<std::string_view> hash;
  std::vector<std::string_view> unique;
  std::vector<int32_t> slot(tracks.size(), -1);
  for (size_t i = 0; i < tracks.size(); ++i) {
    const std::string_view value = text(*tracks[i]);
    // Empty texts get no slot and so stay kUnknown.
    if (value.empty()) continue;
    size_t at = hash(value) & (slots - 1);
    while (table[at] >= 0 && unique[static_cast<size_t>(table[at])] != value) at = (at + 1) & (slots - 1);
    if (table[at] < 0) {
      table[at] = static_cast<int32_t>(unique.size());
      unique.push_back(value);
    }
    // For titles "A", "B", "A" this gives unique {A, B} and slot {0, 1, 0}, so the ranker sees
    // only two texts.
    slot[i] = table[at];
  }
  const std::vector<int32_t> ranks = rank ? rank(unique) : RankTextsPlain(unique);
  TColumn column(tracks.size(), kUnknown);
  // A ranker that returns fewer ranks than texts leaves the missing ones at kUnknown instead of
  // reading past its result.
  for (size_t i = 0; i < tracks.size(); ++i)
    if (slot[i] >= 0 && static_cast<size_t>(slot[i]) < ranks.size()) column[i] = ranks[static_cast<size_t>(slot[i])];
  return column;
}

TColumn NumberColumn(const TTrackArray& tracks, const std::function<int32_t(const Ttrack&)>& number) {
  TColumn column(tracks.size());
  for (size_t i = 0; i < tracks.size(); ++i) {
    const int32_t n = number(*tracks[i]);
    // Zero or a negative value counts as no value, so tracks without a number or length sort last.
    column[i] = n <= 0 ? kUnknown : n;
  }
  return column;
}

std::vector<TColumn> Columns(const TTrackArray& tracks, TSortKey key, const TTextRanker& rank) {
  const TTextOf title = [](const Ttrack& t) { return std::string_view(t.Title()); };
  const TTextOf artist = [](const Ttrack& t) { return std::string_view(t.Artist()); };
  const TTextOf album = [](const Ttrack& t) { return std::string_view(t.Album()); };
  // The record keeps a path split after its last separator.
  const TTextOf fileName = [](const Ttrack& t) { return std::string_view(t.NamePart()); };
  const TTextOf folder = [](const Ttrack& t) { return std::string_view(t.FolderPart()); };
  const auto trackNumber = [](const Ttrack& t) { return static_cast<int32_t>(t.TrackNumber()); };
  const auto length = [](const Ttrack& t) { return t.Duration(); };
  switch (key) {
    case skTitle: return {TextColumn(tracks, title, rank)};
    case skArtist:
      return {TextColumn(tracks, artist, rank), TextColumn(tracks, album, rank), NumberColumn(tracks, trackNumber)};
    case skAlbum: return {TextColumn(tracks, album, rank), NumberColumn(tracks, trackNumber)};
    case skTrackNumber: return {NumberColumn(tracks, trackNumber)};
    case skFileName: return {TextColumn(tracks, fileName, rank)};
    case skFolder: return {TextColumn(tracks, folder, rank), TextColumn(tracks, fileName, rank)};
    case skLength: return {NumberColumn(tracks, length)};
    // Reverse needs no columns; SortOrder handles it before calling here.
    case skReverse: break;
  }
  return {};
}

}  // namespace

// Digit runs compare by value and other characters by byte with ASCII letters folded to lower
// case: "Track 2" comes before "track 10", and "a01" equals "a1".
int ComparePlain(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      if (const int c = CompareNumberRuns(a, i, b, j)) return c;
      continue;
    }
    const auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
    const auto cb = static_cast<unsigned char>(LowerAscii(b[j]));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  // When one text is a prefix of the other, the shorter one comes first.
  if (i < a.size()) return 1;
  return j < b.size() ? -1 : 0;
}

// Equal items share a rank and ranks have no gaps: for "b", "a", "b" the sorted indices are 1, 0,
// 2 and the ranks become 1, 0, 1.
std::vector<int32_t> DenseRanks(size_t count, const std::function<int(size_t, size_t)>& compare) {
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return compare(a, b) < 0; });
  std::vector<int32_t> ranks(count);
  int32_t rank = 0;
  for (size_t k = 0; k < count; ++k) {
    if (k > 0 && compare(order[k - 1], order[k]) < 0) ++rank;
    ranks[order[k]] = rank;
  }
  return ranks;
}

std::vector<int32_t> RankTextsPlain(const std::vector<std::string_view>& texts) {
  return DenseRanks(texts.size(), [&](size_t a, size_t b) { return ComparePlain(texts[a], texts[b]); });
}

// order[k] is the index of the track that goes to row k; stable_sort keeps rows equal in every
// column, including those unknown throughout, in their current order.
std::vector<int32_t> SortOrder(const TTrackArray& tracks, TSortKey key, const TTextRanker& rank) {
  std::vector<int32_t> order(tracks.size());
  std::iota(order.begin(), order.end(), 0);
  if (key == skReverse) {
    std::reverse(order.begin(), order.end());
    return order;
  }
  const std::vector<TColumn> columns = Columns(tracks, key, rank);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    for (const TColumn& column : columns) {
      const int32_t ra = column[static_cast<size_t>(a)], rb = column[static_cast<size_t>(b)];
      if (ra != rb) return ra < rb;
    }
    return false;
  });
  return order;
}

}  // namespace vrl
