#pragma once
// The user's text rules for the playlist tools, from Qt: the order of texts
// in the user's locale for sorting, and the folding of texts for the live
// filter. The Qt-free core takes them as plain functions.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrl {

// Ranks UTF-8 texts in the user's locale: case ignored, accented letters
// beside their base letters, numbers by value ("Track 2" before "Track 10").
// A TTextRanker.
std::vector<int32_t> RankTextsCollated(const std::vector<std::string_view>& texts);

// Folds a UTF-8 text for the filter: compatibility decomposition, accents
// and other combining marks dropped, case folded ("Édith" and "EDITH" both
// become "edith"). A TFoldText; line breaks stay.
std::string FoldForSearch(std::string_view text);

}  // namespace vrl
