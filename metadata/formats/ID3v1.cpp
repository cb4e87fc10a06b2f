#include "metadata/formats/ID3v1.h"

#include <array>
#include <cstring>
#include <optional>

#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

constexpr std::array<std::string_view, kID3v1GenreCount> kGenres = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk",
    "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave",
    "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock",
    "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle",
    "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer",
    "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll",
    "Hard Rock",
    // Winamp extensions
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival",
    "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour",
    "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella",
    "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie",
    "BritPop", "Afro-Punk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop"};

constexpr size_t kTagSize = 128;
constexpr size_t kLyricsFooterSize = 15;  // six-digit size + "LYRICS200"

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimRight(s);
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string Field(const uint8_t* p, size_t n) {
  return Cp1252ToUtf8(TrimRight(std::string_view(reinterpret_cast<const char*>(p), n)));
}

// A decimal number filling the whole text: leading blanks and a sign allowed.
std::optional<int32_t> ParseDecimal(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  int32_t value = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    value = value * 10 + (s[i] - '0');  // at most six digits: no overflow
  }
  return negative ? -value : value;
}

}  // namespace

std::string_view ID3v1GenreName(unsigned index) {
  return index < kGenres.size() ? kGenres[index] : std::string_view();
}

void TID3v1::Reset() { *this = TID3v1(); }

uint32_t TID3v1::TotalSize() const {
  uint32_t size = exists_ ? kTagSize : 0;
  if (lyricsSize_ > 0) size += static_cast<uint32_t>(lyricsSize_) + kLyricsFooterSize;
  return size;
}

bool TID3v1::LoadFile(const std::string& path) {
  Reset();
  TFileSource source;
  return source.Open(path) && Load(source);
}

bool TID3v1::Load(TByteSource& source) {
  Reset();
  const uint64_t size = source.Size();
  uint8_t tag[kTagSize] = {};
  const uint64_t tagPos = size >= kTagSize ? size - kTagSize : 0;
  const size_t want = size >= kTagSize ? kTagSize : static_cast<size_t>(size);
  if (source.ReadAt(tagPos, tag, want) != want) return false;
  if (std::memcmp(tag, "TAG", 3) == 0) ParseTag(tag);
  return ReadLyrics3(source, exists_ ? tagPos : size);
}

void TID3v1::ParseTag(const uint8_t* tag) {
  exists_ = true;
  const uint8_t* comment = tag + 97;
  // The ID3v1.1 track byte follows a zero (or, from some writers, a blank).
  const uint8_t b29 = comment[28], b30 = comment[29];
  if ((b29 == 0 && b30 != 0) || (b29 == ' ' && b30 != ' ')) version_ = TID3v1Version::V1_1;

  title_ = Field(tag + 3, 30);
  artist_ = Field(tag + 33, 30);
  album_ = Field(tag + 63, 30);
  year_ = Field(tag + 93, 4);
  if (version_ == TID3v1Version::V1_1) {
    comment_ = Field(comment, 28);
    track_ = b30;
  } else {
    comment_ = Field(comment, 30);
  }
  genreID_ = tag[127];
}

bool TID3v1::ReadLyrics3(TByteSource& source, uint64_t blockEnd) {
  if (blockEnd < kLyricsFooterSize) return true;
  char footer[kLyricsFooterSize];
  if (source.ReadAt(blockEnd - kLyricsFooterSize, footer, sizeof footer) != sizeof footer) return false;
  if (std::memcmp(footer + 6, "LYRICS200", 9) != 0) return true;

  const int32_t stated = ParseDecimal(std::string_view(footer, 6)).value_or(0);
  if (stated <= 0) return true;
  // The block cannot begin before the file does.
  if (static_cast<uint64_t>(stated) > blockEnd - kLyricsFooterSize) return true;
  const uint64_t start = blockEnd - kLyricsFooterSize - static_cast<uint64_t>(stated);
  char begin[11];
  if (source.ReadAt(start, begin, sizeof begin) != sizeof begin ||
      std::memcmp(begin, "LYRICSBEGIN", 11) != 0)
    return true;

  lyricsSize_ = stated;
  WalkLyrics3Fields(source, start + sizeof begin);
  return true;
}

// Fields are a three-letter name, a five-digit length and the value. There is
// no field count: after the last field the "length" comes from the footer's
// digits and "LY", which is not a number, and the walk stops. Every step
// moves forward by at least eight bytes and reads stay inside the source.
void TID3v1::WalkLyrics3Fields(TByteSource& source, uint64_t pos) {
  for (;;) {
    char head[8];
    if (source.ReadAt(pos, head, sizeof head) != sizeof head) return;
    const int32_t length = ParseDecimal(std::string_view(head + 3, 5)).value_or(-1);
    if (length < 0) return;
    std::string value(static_cast<size_t>(length), '\0');
    if (source.ReadAt(pos + sizeof head, value.data(), value.size()) != value.size()) return;
    pos += sizeof head + static_cast<uint64_t>(length);

    const std::string_view name(head, 3);
    std::string* target = name == "ETT"   ? &title_
                          : name == "EAR" ? &artist_
                          : name == "EAL" ? &album_
                          : name == "INF" ? &comment_
                                          : nullptr;
    if (target) {
      *target = Cp1252ToUtf8(Trim(value));
    } else if (name != "IND" && name != "LYR" && name != "AUT" && name != "IMG") {
      return;
    }
  }
}

}  // namespace vrl
