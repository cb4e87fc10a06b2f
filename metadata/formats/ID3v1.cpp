#include "metadata/formats/ID3v1.h"

#include <array>
#include <cstring>

#include "metadata/formats/vrl_tag_locators.h"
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

}  // namespace

std::string_view ID3v1GenreName(unsigned index) {
  return index < kGenres.size() ? kGenres[index] : std::string_view();
}

void TID3v1::Reset() { *this = TID3v1(); }

uint32_t TID3v1::TotalSize() const {
  TID3v1Location loc;
  loc.Exists = exists_;
  loc.LyricsSize = lyricsSize_;
  return loc.TotalSize();
}

bool TID3v1::LoadFile(const std::string& path) {
  Reset();
  TFileSource source;
  return source.Open(path) && Load(source);
}

bool TID3v1::Load(TByteSource& source) {
  Reset();
  const TID3v1Location loc = LocateID3v1(source);
  if (loc.Exists) ParseTag(loc.Tag.data());
  if (loc.LyricsSize > 0) {
    lyricsSize_ = loc.LyricsSize;
    WalkLyrics3Fields(source, loc.LyricsStart + 11);  // behind "LYRICSBEGIN"
  }
  return loc.Readable;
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

// Fields are a three-letter name, a five-digit length and the value. There is
// no field count: after the last field the "length" comes from the footer's
// digits and "LY", which is not a number, and the walk stops. Every step
// moves forward by at least eight bytes and reads stay inside the source.
void TID3v1::WalkLyrics3Fields(TByteSource& source, uint64_t pos) {
  for (;;) {
    char head[8];
    if (source.ReadAt(pos, head, sizeof head) != sizeof head) return;
    const int32_t length = ParseLyrics3Number(std::string_view(head + 3, 5)).value_or(-1);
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
