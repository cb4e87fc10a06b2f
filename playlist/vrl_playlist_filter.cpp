#include "playlist/vrl_playlist_filter.h"

#include <unordered_map>
#include <utility>

#include "platform/files/vrl_files.h"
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

// The four fields in one text, folded at once; the line breaks between them
// keep a word from matching across two fields, as no word holds one.
std::string Tvrl_playlist_filter::Haystack(const Ttrack& track) const {
  std::string joined;
  joined.reserve(track.Title().size() + track.Artist().size() + track.Album().size() + track.FileName().size() + 3);
  joined.append(track.Title()).append("\n").append(track.Artist()).append("\n").append(track.Album());
  joined.append("\n").append(ExtractFileName(track.FileName()));
  return fold_(joined);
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
  haystacks_.clear();
}

// Rows added, removed or moved keep the texts of their tracks; only tracks
// not seen at the last query are folded.
void Tvrl_playlist_filter::Refresh(const Tvrl_playlist_rows& rows) {
  const auto count = static_cast<size_t>(rows.RowCount());
  bool same = count == tracks_.size();
  for (size_t i = 0; same && i < count; ++i) same = rows.Row(static_cast<int32_t>(i)).Track == tracks_[i];
  if (same) return;
  std::unordered_map<const Ttrack*, size_t> known;
  known.reserve(tracks_.size());
  for (size_t i = 0; i < tracks_.size(); ++i) known.emplace(tracks_[i].get(), i);
  TTrackArray tracks(count);
  std::vector<std::string> haystacks(count);
  for (size_t i = 0; i < count; ++i) {
    tracks[i] = rows.Row(static_cast<int32_t>(i)).Track;
    auto it = known.find(tracks[i].get());
    haystacks[i] = it != known.end() ? std::move(haystacks_[it->second]) : Haystack(*tracks[i]);
    if (it != known.end()) known.erase(it);  // a track twice in the rows is folded twice
  }
  tracks_ = std::move(tracks);
  haystacks_ = std::move(haystacks);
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
  for (size_t i = 0; i < haystacks_.size(); ++i)
    if (ContainsAll(haystacks_[i], words)) shown.push_back(static_cast<int32_t>(i));
  return shown;
}

}  // namespace vrl
