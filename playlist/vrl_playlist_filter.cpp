#include "playlist/vrl_playlist_filter.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "playlist/vrl_playlist_rows.h"

namespace vrl {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string FoldPlain(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

Tvrl_playlist_filter::Tvrl_playlist_filter(TFoldText fold) : fold_(fold ? std::move(fold) : FoldPlain) {}

// Plain ASCII, most tag texts, is lowered in place; only other texts go
// through the fold, which costs a conversion each.
void Tvrl_playlist_filter::AppendFolded(std::string_view text, TTexts& out) const {
  const size_t start = out.size();
  out.append(text);
  for (size_t i = start; i < out.size(); ++i) {
    const char c = out[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      out.resize(start);
      const std::string folded = fold_(text);
      out.append(folded);
      return;
    }
    if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c - 'A' + 'a');
  }
}

// The four fields folded one after another; the line breaks between them
// keep a word from matching across two fields, as no word holds one.
void Tvrl_playlist_filter::AppendHaystack(const Ttrack& track, TTexts& out) const {
  AppendFolded(track.Title(), out);
  out.push_back('\n');
  AppendFolded(track.Artist(), out);
  out.push_back('\n');
  AppendFolded(track.Album(), out);
  out.push_back('\n');
  AppendFolded(track.NamePart(), out);
}

Tvrl_playlist_filter::TTexts Tvrl_playlist_filter::Haystack(const Ttrack& track) const {
  TTexts haystack;
  AppendHaystack(track, haystack);
  return haystack;
}

std::vector<std::string> Tvrl_playlist_filter::Words(std::string_view query) const {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < query.size()) {
    while (i < query.size() && IsSpace(query[i])) ++i;
    const size_t start = i;
    while (i < query.size() && !IsSpace(query[i])) ++i;
    if (i > start) {
      std::string word = fold_(query.substr(start, i - start));
      if (!word.empty()) words.push_back(std::move(word));
    }
  }
  return words;
}

bool Tvrl_playlist_filter::ContainsAll(std::string_view haystack, const std::vector<std::string>& words) {
  for (const std::string& word : words)
    if (haystack.find(word) == std::string_view::npos) return false;
  return true;
}

bool Tvrl_playlist_filter::Matches(const Ttrack& track, std::string_view query) const {
  return ContainsAll(Haystack(track), Words(query));
}

void Tvrl_playlist_filter::Invalidate() {
  tracks_.clear();
  texts_.clear();
  ends_.clear();
  rows_ = nullptr;
}

size_t Tvrl_playlist_filter::KeptPrefix(const Tvrl_playlist_rows& rows) const {
  const size_t count = std::min(static_cast<size_t>(rows.RowCount()), tracks_.size());
  size_t i = 0;
  while (i < count && rows.Row(static_cast<int32_t>(i)).Track == tracks_[i]) ++i;
  return i;
}

// Rows added, removed or moved keep the texts of their tracks; only tracks
// not seen at the last query are folded. Rows appended behind the kept ones,
// the common case, need no lookup at all.
bool Tvrl_playlist_filter::Prepare(const Tvrl_playlist_rows& rows, size_t budget) {
  if (rows_ == &rows && revision_ == rows.Revision()) return true;
  const size_t prefix = KeptPrefix(rows);
  if (prefix < tracks_.size())
    Rebuild(rows, prefix);
  else
    Append(rows, budget);
  const bool complete = tracks_.size() == static_cast<size_t>(rows.RowCount());
  rows_ = complete ? &rows : nullptr;
  revision_ = rows.Revision();
  return complete;
}

// The texts of the first rows tell the size of all: the buffer is sized once
// then, so that later slices fill it without moving it.
void Tvrl_playlist_filter::Append(const Tvrl_playlist_rows& rows, size_t budget) {
  constexpr size_t kSample = 1024;
  const auto count = static_cast<size_t>(rows.RowCount());
  const size_t end = tracks_.size() + std::min(budget, count - tracks_.size());
  if (tracks_.capacity() < count) {
    tracks_.reserve(count);
    ends_.reserve(count);
  }
  for (size_t i = tracks_.size(); i < end; ++i) {
    if (i == kSample && count > kSample) texts_.reserve(texts_.size() / kSample * count / 8 * 9);
    tracks_.push_back(rows.Row(static_cast<int32_t>(i)).Track);
    AppendHaystack(*tracks_.back(), texts_);
    ends_.push_back(texts_.size());
  }
}

void Tvrl_playlist_filter::Rebuild(const Tvrl_playlist_rows& rows, size_t prefix) {
  const auto count = static_cast<size_t>(rows.RowCount());
  std::unordered_map<const Ttrack*, size_t> known;
  known.reserve(tracks_.size() - prefix);
  for (size_t i = prefix; i < tracks_.size(); ++i) known.emplace(tracks_[i].get(), i);
  TTracks tracks(count);
  TEnds ends(count);
  TTexts texts;
  texts.reserve(texts_.size() + texts_.size() / 8);
  texts.append(texts_, 0, prefix == 0 ? 0 : ends_[prefix - 1]);
  for (size_t i = 0; i < prefix; ++i) {
    tracks[i] = std::move(tracks_[i]);
    ends[i] = ends_[i];
  }
  for (size_t i = prefix; i < count; ++i) {
    tracks[i] = rows.Row(static_cast<int32_t>(i)).Track;
    auto it = known.find(tracks[i].get());
    if (it != known.end())
      texts.append(Kept(it->second));
    else
      AppendHaystack(*tracks[i], texts);
    ends[i] = texts.size();
  }
  tracks_ = std::move(tracks);
  texts_ = std::move(texts);
  ends_ = std::move(ends);
}

std::vector<int32_t> Tvrl_playlist_filter::ShownRows(const Tvrl_playlist_rows& rows, std::string_view query) {
  const std::vector<std::string> words = Words(query);
  std::vector<int32_t> shown;
  if (words.empty()) {
    shown.resize(static_cast<size_t>(rows.RowCount()));
    for (int32_t i = 0; i < rows.RowCount(); ++i) shown[static_cast<size_t>(i)] = i;
    return shown;
  }
  Refresh(rows);
  for (size_t i = 0; i < ends_.size(); ++i)
    if (ContainsAll(Kept(i), words)) shown.push_back(static_cast<int32_t>(i));
  return shown;
}

}  // namespace vrl
