#pragma once
// The row orders of the playlist's Sort commands, computed from the tracks
// alone. Texts are compared through a ranker the caller supplies, so the
// user's locale rules (the widget side's collator) stay out of this Qt-free
// core; a plain ranker serves where none is given.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "playlist/class_track.h"

namespace vrl {

enum TSortKey : uint8_t {
  skTitle,
  skArtist,       // then album, then track number
  skAlbum,        // then track number
  skTrackNumber,
  skFileName,     // the name without its folder
  skFolder,       // the folder, then the file name
  skLength,
  skReverse,      // the present order turned round
};

// Gives each text its rank: equal texts the same, a text that sorts before
// another a lower one. The result has one entry per text.
using TTextRanker = std::function<std::vector<int32_t>(const std::vector<std::string_view>& texts)>;

// Case-insensitive for ASCII letters; runs of digits compare by their value,
// so "Track 2" comes before "Track 10". Negative, zero or positive.
int ComparePlain(std::string_view a, std::string_view b);
// A ranker over ComparePlain.
std::vector<int32_t> RankTextsPlain(const std::vector<std::string_view>& texts);
// Ranks count items from a three-way comparison of two item indices.
std::vector<int32_t> DenseRanks(size_t count, const std::function<int(size_t, size_t)>& compare);

// The new row order for tracks sorted by key: entry i is the present row that
// goes to row i. Stable: rows that compare equal keep their order. Empty
// texts, track number 0 and length 0 (nothing known) go after all others.
std::vector<int32_t> SortOrder(const TTrackArray& tracks, TSortKey key, const TTextRanker& rank = {});

}  // namespace vrl
