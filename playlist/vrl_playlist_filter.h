#pragma once
// The live filter of a playlist: which rows a query shows. A row is shown
// when every whitespace-separated word of the query is contained in its
// title, artist, album or file name (without folder), case- and
// accent-insensitively. Folding (lower case, accents dropped) comes from a
// function the caller supplies, so the user's text rules (the widget side's
// Unicode normalisation) stay out of this Qt-free core; a plain ASCII fold
// serves where none is given.
//
// Filtering only reads: the rows, their order and the saved tabset stay as
// they are. The folded texts of the rows are kept between queries and
// rebuilt only for tracks not seen before, so a keystroke costs one search
// through the kept texts; while the rows have not changed at all (their
// revision is the same) not even the tracks are compared. Window thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory/vrl_large_allocator.h"
#include "playlist/class_track.h"

namespace vrl {

class Tvrl_playlist_rows;

// Folds a text for matching. Must keep "\n" as it is.
using TFoldText = std::function<std::string(std::string_view)>;

// ASCII letters to lower case; every other byte stays.
std::string FoldPlain(std::string_view text);

class Tvrl_playlist_filter {
 public:
  explicit Tvrl_playlist_filter(TFoldText fold = {});

  // The rows shown for query, ascending; every row for a query without words.
  std::vector<int32_t> ShownRows(const Tvrl_playlist_rows& rows, std::string_view query);
  // Folds the texts of at most budget more rows ahead of the first query,
  // so that a window can spread the work over idle moments. True once every
  // row's texts are kept.
  bool Prepare(const Tvrl_playlist_rows& rows, size_t budget);
  // Whether one track matches query.
  bool Matches(const Ttrack& track, std::string_view query) const;
  // Forgets the kept texts (after tracks were changed in place).
  void Invalidate();

 private:
  // The folded texts of a whole playlist (some ten megabytes for 100,000
  // rows) and its tracks and text ends, all filled in one go.
  using TTexts = std::basic_string<char, std::char_traits<char>, TLargeAllocator<char>>;
  using TTracks = std::vector<TrackRef, TLargeAllocator<TrackRef>>;
  using TEnds = std::vector<size_t, TLargeAllocator<size_t>>;

  // Appends the folded texts of track to out.
  void AppendHaystack(const Ttrack& track, TTexts& out) const;
  void AppendFolded(std::string_view text, TTexts& out) const;
  TTexts Haystack(const Ttrack& track) const;
  std::vector<std::string> Words(std::string_view query) const;
  static bool ContainsAll(std::string_view haystack, const std::vector<std::string>& words);
  void Refresh(const Tvrl_playlist_rows& rows) { Prepare(rows, SIZE_MAX); }
  // How many leading rows still hold the tracks kept at those places.
  size_t KeptPrefix(const Tvrl_playlist_rows& rows) const;
  // Folds up to budget rows behind the kept ones.
  void Append(const Tvrl_playlist_rows& rows, size_t budget);
  // After rows went or moved: every row again, the texts of tracks kept
  // before taken over.
  void Rebuild(const Tvrl_playlist_rows& rows, size_t prefix);
  std::string_view Kept(size_t row) const {
    const size_t begin = row == 0 ? 0 : ends_[row - 1];
    return std::string_view(texts_).substr(begin, ends_[row] - begin);
  }

  TFoldText fold_;
  // Row by row: the track and its folded texts, as of the last query; the
  // texts of all rows in one buffer, row i's ending at ends_[i].
  TTracks tracks_;
  TTexts texts_;
  TEnds ends_;
  // The rows and their revision the kept texts were completed for.
  const Tvrl_playlist_rows* rows_ = nullptr;
  uint64_t revision_ = 0;
};

}  // namespace vrl
