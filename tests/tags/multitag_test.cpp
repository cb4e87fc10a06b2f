/*
 * Exercises Tvrl_multitag, which reads a file's ID3v1, ID3v2 and APE tags as the tag-kinds code of
 * its extension group allows and merges them into one track record, together with the MergeTracks
 * and DecodeTagText helpers. Tag bytes are built in memory with the tag_bytes helpers, written
 * into a temporary folder and loaded through the fixture's Read, so each case controls exactly
 * which tags a file carries. Stream formats, reading from an open source and GetPicture are
 * checked against fixture files and written bytes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>

#if defined(__unix__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "metadata/vrl_multitag.h"
#include "tests/support/temp_dir.h"
#include "tests/tags/tag_bytes.h"

namespace vrl {
namespace {

using test::ApeTag;
using test::Audio;
using test::Frame;
using test::Id3v1;
using test::Tag;
using test::TextBody;

// A single NUL byte, used to end descriptions and separate fields inside frame bodies; a string
// literal alone would stop at its first NUL.
const std::string z(1, '\0');

// Each text frame is written with text encoding 0, and extra is appended after them as raw frame
// bytes.
std::string Id3v23(const std::vector<std::pair<std::string, std::string>>& textFrames, std::string extra = "") {
  std::string frames;
  for (const auto& [id, text] : textFrames) frames += Frame(id, TextBody(0, text));
  return Tag(3, frames + extra, 64);
}

class MultitagTest : public ::testing::Test {
 protected:
  // Every extension group starts with all tag kinds enabled, set through member-function pointers,
  // so each test narrows only the group it checks.
  MultitagTest() {
    for (auto set : {&Tvrl_multitag::SetTagKindsMpeg, &Tvrl_multitag::SetTagKindsAac, &Tvrl_multitag::SetTagKindsApe,
                     &Tvrl_multitag::SetTagKindsMpc, &Tvrl_multitag::SetTagKindsOfr, &Tvrl_multitag::SetTagKindsTta,
                     &Tvrl_multitag::SetTagKindsWv})
      (tags.*set)(kTagKindsAll);
  }
  // Writes the bytes under name in the temporary folder, loads them and returns the record; a
  // failed load is reported but does not stop the test.
  TrackRef Read(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(tags.LoadFile(dir.Write(name, bytes))) << name;
    return tags.Track();
  }

  test::TempDir dir;
  Tvrl_multitag tags;
};

TEST_F(MultitagTest, FilesWithoutTagKinds) {
  // The same ID3v2, audio and ID3v1 bytes go under every name; .wav, .ac3 and a name without an
  // extension belong to no tag-kinds group, so none of the tags is read.
  const std::string bytes = Id3v23({{"TPE1", "A"}, {"TIT2", "T"}}) + Audio() + Id3v1("T", "A");
  for (const char* name : {"a.wav", "a.WAV", "a.ac3", "noext"}) {
    TrackRef t = Read(name, bytes);
    EXPECT_FALSE(t->HasTag()) << name;
    EXPECT_EQ(t->Title(), "") << name;
    // Even without tags the record carries the full path of the loaded file.
    EXPECT_EQ(t->FileName(), dir.File(name)) << name;
  }
  // A missing file and a folder both fail to load, yet after the folder Track() still names that
  // path.
  EXPECT_FALSE(tags.LoadFile(dir.File("missing.mp3")));
  EXPECT_FALSE(tags.LoadFile(dir.Path()));  // a folder is no file
  EXPECT_EQ(tags.Track()->FileName(), dir.Path());
}

#if defined(__unix__)
// A pipe is no file: it is neither read nor opened, since opening it would
// wait for a writer. Should a reading wait all the same, a writer releases it.
TEST_F(MultitagTest, APipeIsNotOpened) {
  const std::string pipe = dir.File("pipe.mp3");
  // The pipe gets an .mp3 name so that it would be tag-read if it were taken for a file; mkfifo
  // returns 0 on success.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Runs one reading on another thread and waits in two-second rounds; each round that times out
  // opens the pipe for writing, which lets a reader blocked in open return, and only the first
  // timeout is reported as a failure.
  auto bounded = [&pipe](const std::function<void()>& reading) {
    auto done = std::async(std::launch::async, reading);
    for (int tries = 0; done.wait_for(std::chrono::seconds(2)) != std::future_status::ready; ++tries) {
      if (tries == 0) ADD_FAILURE() << "the pipe was opened";
      // With O_NONBLOCK, opening a FIFO for writing fails at once when no reader has it open, so
      // this step can neither hang nor leave a writer behind.
      const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    // get() waits for the reading to end and rethrows anything it threw outside the EXPECT macros.
    done.get();
  };
  bounded([&] { EXPECT_FALSE(tags.LoadFile(pipe)); });
  // After the refused load there is no readable file, so GetPicture throws as it does after a
  // missing file.
  bounded([&] { EXPECT_THROW(tags.GetPicture("Other"), std::runtime_error); });
}
#endif

// One file carries all three kinds; each code reads and ranks its own.
TEST_F(MultitagTest, TagKindsCodes) {
  // ID3v2 carries artist and album, APE only a title, and ID3v1 title, artist, album, year and
  // comment, so each merged field shows which tag supplied it.
  const std::string bytes = Id3v23({{"TPE1", "v2 artist"}, {"TALB", "v2 album"}}) + Audio() +
                            ApeTag({{"Title", "ape title"}}) +
                            Id3v1("v1 title", "v1 artist", "v1 album", "1999", "v1 comment");
  // Codes 1 to 3 read ID3v1, ID3v2 or APE alone, 4 to 6 the pairs ID3v2 and ID3v1, APE and ID3v1,
  // ID3v2 and APE, and 7 all three; 0 and the unknown 8 read nothing. ID3v1 values only fill
  // fields the other kind left empty: in code 4 the artist comes from ID3v2, but the title, which
  // ID3v2 lacks, comes from ID3v1.
  struct Case {
    int32_t code;
    bool hasTag;
    std::string artist, title, album, year;
  } cases[] = {
      {0, false, "", "", "", ""},
      {1, true, "v1 artist", "v1 title", "v1 album", "1999"},
      {2, true, "v2 artist", "", "v2 album", ""},
      {3, true, "", "ape title", "", ""},
      {4, true, "v2 artist", "v1 title", "v2 album", "1999"},
      {5, true, "v1 artist", "ape title", "v1 album", "1999"},
      {6, true, "v2 artist", "ape title", "v2 album", ""},
      {7, true, "v2 artist", "ape title", "v2 album", "1999"},
      {8, false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    // Only the MPEG group applies to a.mp3, so only its code changes from case to case.
    tags.SetTagKindsMpeg(c.code);
    TrackRef t = Read("a.mp3", bytes);
    EXPECT_EQ(t->HasTag(), c.hasTag) << c.code;
    EXPECT_EQ(t->Artist(), c.artist) << c.code;
    EXPECT_EQ(t->Title(), c.title) << c.code;
    EXPECT_EQ(t->Album(), c.album) << c.code;
    EXPECT_EQ(t->Year(), c.year) << c.code;
  }
}

TEST_F(MultitagTest, ExtensionGroups) {
  const std::string bytes = Audio() + ApeTag({{"Title", "ape"}}) + Id3v1("v1");
  struct Case {
    const char* name;
    void (Tvrl_multitag::*set)(int32_t);
  } cases[] = {{"a.mp1", &Tvrl_multitag::SetTagKindsMpeg}, {"a.mp2", &Tvrl_multitag::SetTagKindsMpeg},
               {"a.Mp3", &Tvrl_multitag::SetTagKindsMpeg}, {"a.aac", &Tvrl_multitag::SetTagKindsAac},
               {"a.ape", &Tvrl_multitag::SetTagKindsApe},  {"a.mpc", &Tvrl_multitag::SetTagKindsMpc},
               {"a.ofr", &Tvrl_multitag::SetTagKindsOfr},  {"a.ofs", &Tvrl_multitag::SetTagKindsOfr},
               {"a.tta", &Tvrl_multitag::SetTagKindsTta},  {"a.wv", &Tvrl_multitag::SetTagKindsWv}};
  // Each group's own setter first narrows reading to ID3v1, giving its title, then widens it again
  // so the APE title outranks ID3v1; restoring kTagKindsAll keeps later cases in the same group
  // from inheriting the narrow code, and a.Mp3 shows the extension matches without regard to case.
  for (const Case& c : cases) {
    (tags.*c.set)(kTagKindsID3v1);
    EXPECT_EQ(Read(c.name, bytes)->Title(), "v1") << c.name;
    (tags.*c.set)(kTagKindsAll);
    EXPECT_EQ(Read(c.name, bytes)->Title(), "ape") << c.name;
  }
}

TEST_F(MultitagTest, MergeEdgeCases) {
  // ID3v1 artist A, title T, year 1999; APE title U only.
  TrackRef t = Read("a.mp3", Audio() + ApeTag({{"Title", "U"}}) + Id3v1("T", "A", "", "1999"));
  // Fields the APE tag leaves empty are filled from ID3v1, while its title U replaces the ID3v1
  // title T.
  EXPECT_EQ(t->Artist(), "A");
  EXPECT_EQ(t->Title(), "U");
  EXPECT_EQ(t->Year(), "1999");

  // An ID3v2 tag with only an album does not count; the APE record wins whole.
  t = Read("b.mp3", Id3v23({{"TALB", "Lost album"}}) + Audio() +
                        ApeTag({{"Artist", "Ape artist"}, {"Title", "Ape title"}}));
  // HasTag comes from the APE record, which has both artist and title.
  EXPECT_TRUE(t->HasTag());
  EXPECT_EQ(t->Artist(), "Ape artist");
  EXPECT_EQ(t->Album(), "");
}

TEST(MergeTracks, Rules) {
  // A track number of 0 counts as empty when merging, as the 3 kept against 0 below shows.
  auto track = [](bool hasTag, std::string artist, std::string title, std::string album, int number) {
    TrackRef t = NewTrack();
    t->SetHasTag(hasTag);
    t->SetArtist(std::move(artist));
    t->SetTitle(std::move(title));
    t->SetAlbum(std::move(album));
    t->SetTrackNumber(number);
    return t;
  };
  TrackRef lower = track(true, "LA", "LT", "Lalbum", 3);
  TrackRef higher = track(false, "", "", "Halbum", 5);
  // When exactly one record has a tag, MergeTracks returns that very object in either argument
  // order, so the pointers compare equal.
  EXPECT_EQ(MergeTracks(lower, higher), lower);  // the record itself, whole
  EXPECT_EQ(MergeTracks(higher, lower), lower);

  // With both records tagged, each field takes the second argument's value when it is non-empty
  // and the first's otherwise: HT replaces LT, while LA, Lalbum and track 3 stay.
  TrackRef merged = MergeTracks(track(true, "LA", "LT", "Lalbum", 3), track(true, "", "HT", "", 0));
  EXPECT_EQ(merged->Artist(), "LA");
  EXPECT_EQ(merged->Title(), "HT");
  EXPECT_EQ(merged->Album(), "Lalbum");
  EXPECT_EQ(merged->TrackNumber(), 3);
  EXPECT_TRUE(merged->HasTag());

  // Neither has a tag: values still merge, HasTag follows artist and title.
  merged = MergeTracks(track(false, "", "", "A", 1), track(false, "X", "", "", 0));
  EXPECT_TRUE(merged->HasTag());
  EXPECT_EQ(merged->Album(), "A");
  // Album B from the second argument wins over A; with artist and title both empty, HasTag stays
  // false.
  merged = MergeTracks(track(false, "", "", "A", 1), track(false, "", "", "B", 0));
  EXPECT_FALSE(merged->HasTag());
  EXPECT_EQ(merged->Album(), "B");
  // Two null records still give a record, one without a tag, rather than null.
  EXPECT_FALSE(MergeTracks(nullptr, nullptr)->HasTag());
}

// Resolves the &amp; entity and checks UTF-8: valid multibyte text, four-byte sequences included,
// passes through, and input that is not valid UTF-8 becomes an empty string.
TEST(DecodeTagText, Cases) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Simon &amp; Garfunkel", "Simon & Garfunkel"},
      {"a&amp;amp;b", "a&amp;b"},  // one pass
      {"&AMP;", "&AMP;"},          // case-sensitive
      {"Bj\xC3\xB6rk", "Bj\u00F6rk"},
      {"\xF0\x9F\x8E\xB5 Song", "\U0001F3B5 Song"},  // beyond the 16-bit range
      {"Bj\xF6rk", ""},                                // not UTF-8
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeTagText(c.in), c.out) << c.in;
}

// Every case puts a TIT2 title and a TENC frame before the tested frames, so HasTag and EncodedBy
// must hold whatever those frames contain.
TEST_F(MultitagTest, Id3v23Frames) {
  // TRCK yields its leading digits: 5/12 gives 5, 12a gives 12, A1 and empty give 0, and 300 gives
  // 44, the same as 300 - 256. TCON drops a leading (n) reference and keeps the text after it, a
  // bare reference gives no genre, and an unclosed parenthesis stays as text. Of several comments
  // the last counts; comment frames described exactly iTunNORM, iTunSMPB or iTunes_CDDB_IDs, in
  // any text encoding, are skipped, while other spellings are ordinary comments.
  struct Case {
    const char* what;
    std::string frames;
    std::string genre;
    int track;
    std::string comment;
  } cases[] = {
      {"TRCK 5/12", Frame("TRCK", TextBody(0, "5/12")), "", 5, ""},
      {"TRCK 300", Frame("TRCK", TextBody(0, "300")), "", 44, ""},
      {"TRCK A1", Frame("TRCK", TextBody(0, "A1")), "", 0, ""},
      {"TRCK 12a", Frame("TRCK", TextBody(0, "12a")), "", 12, ""},
      {"TRCK empty", Frame("TRCK", TextBody(0, "")), "", 0, ""},
      {"TCON (17)Rock", Frame("TCON", TextBody(0, "(17)Rock")), "Rock", 0, ""},
      {"TCON (17)", Frame("TCON", TextBody(0, "(17)")), "", 0, ""},
      {"TCON Rock", Frame("TCON", TextBody(0, "Rock")), "Rock", 0, ""},
      {"TCON (Rock", Frame("TCON", TextBody(0, "(Rock")), "(Rock", 0, ""},
      {"two COMM", Frame("COMM", TextBody(0, "eng" "d1" + z + "first")) +
                       Frame("COMM", TextBody(0, "eng" "d2" + z + "second")),
       "", 0, "second"},
      // A media library's machine data in comment frames is no comment.
      {"COMM, then iTunNORM", Frame("COMM", TextBody(0, "eng" + z + "mine")) +
                                  Frame("COMM", TextBody(0, "eng" "iTunNORM" + z + " 00000208 00000208")),
       "", 0, "mine"},
      {"iTunSMPB alone", Frame("COMM", TextBody(0, "eng" "iTunSMPB" + z + " 00000000 00000210")), "", 0, ""},
      {"iTunes_CDDB_IDs, UTF-16", Frame("COMM", TextBody(0, "eng" + z + "mine")) +
                                      Frame("COMM", TextBody(1, "eng\xFF\xFE" + test::Utf16LE(u"iTunes_CDDB_IDs") + z + z +
                                                                    "\xFF\xFE" + test::Utf16LE(u"9+0A1B2C3D"))),
       "", 0, "mine"},
      {"itunnorm in small letters", Frame("COMM", TextBody(0, "eng" "itunnorm" + z + "kept")), "", 0, "kept"},
      {"iTu", Frame("COMM", TextBody(0, "eng" "iTu" + z + "kept")), "", 0, "kept"},
  };
  for (const Case& c : cases) {
    TrackRef t = Read("a.mp3", Tag(3, Frame("TIT2", TextBody(0, "T")) + Frame("TENC", TextBody(0, "Enc")) + c.frames) + Audio());
    EXPECT_TRUE(t->HasTag()) << c.what;
    EXPECT_EQ(t->Genre(), c.genre) << c.what;
    EXPECT_EQ(t->TrackNumber(), c.track) << c.what;
    EXPECT_EQ(t->Comment(), c.comment) << c.what;
    EXPECT_EQ(t->EncodedBy(), "Enc") << c.what;
  }
}

TEST_F(MultitagTest, Id3v23FieldMapping) {
  // The artist is UTF-16 with a byte order mark, and the record holds it as UTF-8.
  TrackRef t = Read("a.mp3", Tag(3, Frame("TPE1", TextBody(1, "\xFF\xFE" + test::Utf16LE(u"K\u00FCnstler"))) +
                                        Frame("TIT2", TextBody(0, "Titel")) + Frame("TALB", TextBody(0, "Album")) +
                                        Frame("TYER", TextBody(0, "2001")) +
                                        Frame("WXXX", TextBody(0, "desc" + z + "http://x.example/")) +
                                        Frame("COMM", TextBody(0, "eng" + z + "Kommentar")) +
                                        Frame("TDRC", TextBody(0, "1990"))) +
                                 Audio());
  EXPECT_EQ(t->Artist(), "K\u00FCnstler");
  EXPECT_EQ(t->Title(), "Titel");
  EXPECT_EQ(t->Album(), "Album");
  EXPECT_EQ(t->Year(), "2001");  // 2.3: TDRC is not read
  // The WXXX description before the NUL is skipped; only the URL is kept.
  EXPECT_EQ(t->Url(), "http://x.example/");
  EXPECT_EQ(t->Comment(), "Kommentar");
  EXPECT_TRUE(t->FileName().empty());  // records made by reading carry no file name
}

TEST_F(MultitagTest, Id3v24YearFromRecordingTime) {
  // Frames use the version-4 layout and text encoding 3, which is UTF-8 in ID3v2.4.
  const std::string title = Frame("TIT2", TextBody(3, "T"), 4);
  struct Case {
    const char* what;
    std::string frames;
    std::string year;
  } cases[] = {
      {"TDRC only", title + Frame("TDRC", TextBody(3, "2004-05-06T12:00"), 4), "2004"},
      {"TYER wins", title + Frame("TYER", TextBody(3, "1999"), 4) + Frame("TDRC", TextBody(3, "2004"), 4), "1999"},
      {"neither", title, ""},
  };
  // In 2.4 the year comes from the first four characters of TDRC when no TYER is present; TYER
  // wins when both are.
  for (const Case& c : cases) EXPECT_EQ(Read("a.mp3", Tag(4, c.frames) + Audio())->Year(), c.year) << c.what;
}

TEST_F(MultitagTest, Id3v22ReadBySmallReader) {
  // Three-letter ID3v2.2 frames are decoded as in 2.3: &amp; is resolved in the comment, 7/9 reads
  // as 7, and the WXX description is skipped.
  TrackRef t = Read("a.mp3", test::Tag22(test::Frame22("TT2", z + "Title") + test::Frame22("TP1", z + "Artist") +
                                         test::Frame22("COM", z + "eng" + z + "A &amp; B") +
                                         test::Frame22("TRK", z + "7/9") + test::Frame22("TEN", z + "Enc") +
                                         test::Frame22("WXX", z + z + "http://u/")) +
                                 Audio());
  EXPECT_TRUE(t->HasTag());
  EXPECT_EQ(t->Title(), "Title");
  EXPECT_EQ(t->Artist(), "Artist");
  EXPECT_EQ(t->Comment(), "A & B");
  EXPECT_EQ(t->TrackNumber(), 7);
  EXPECT_EQ(t->EncodedBy(), "Enc");
  EXPECT_EQ(t->Url(), "http://u/");
}

TEST_F(MultitagTest, DamagedId3v2GivesNoId3v2Record) {
  // The picture runs past the end: no ID3v2 values, and the small reader is
  // not asked either; the other kinds still count.
  TrackRef t = Read("a.mp3", Tag(3, Frame("TIT2", TextBody(0, "v2")) + "APIC" + test::BE32(100000) + z + z + "image/png" + z + z + z + "PNG") +
                                 Audio() + Id3v1("v1"));
  // HasTag and the title now come from the ID3v1 tag alone.
  EXPECT_TRUE(t->HasTag());
  EXPECT_EQ(t->Title(), "v1");
}

TEST_F(MultitagTest, ApeValues) {
  // The album holds a Latin-1 byte, not valid UTF-8, and so comes out empty; the other fields show
  // entity decoding, four-byte UTF-8 and 3/12 read as track 3.
  TrackRef t = Read("a.mp3", Audio() + ApeTag({{"Artist", "Simon &amp; Garfunkel"},
                                               {"Title", "\xF0\x9F\x8E\xB5"},
                                               {"Album", "Caf\xE9"},  // not UTF-8: emptied
                                               {"Year", "1970"},
                                               {"Track", "3/12"},
                                               {"Genre", "Folk"},
                                               {"WWW", "http://w/"},
                                               {"EncodedBy", "enc"},
                                               {"Comment", "c"}}));
  EXPECT_EQ(t->Artist(), "Simon & Garfunkel");
  EXPECT_EQ(t->Title(), "\U0001F3B5");
  EXPECT_EQ(t->Album(), "");
  EXPECT_EQ(t->Year(), "1970");
  EXPECT_EQ(t->TrackNumber(), 3);
  EXPECT_EQ(t->Genre(), "Folk");  // read after a track text that is no whole number
  EXPECT_EQ(t->Url(), "http://w/");
  EXPECT_EQ(t->EncodedBy(), "enc");
  EXPECT_EQ(t->Comment(), "c");

  // Without a Track item the number stays 0 and the genre is still read.
  t = Read("b.mp3", Audio() + ApeTag({{"Artist", "A"}, {"Genre", "G"}}));
  EXPECT_EQ(t->TrackNumber(), 0);
  EXPECT_EQ(t->Genre(), "G");
}

TEST_F(MultitagTest, GetPicture) {
  // The APIC picture type byte is 0, which ID3v2 names Other, so only that exact name finds the
  // picture.
  const std::string onlyOther =
      Tag(3, Frame("TIT2", TextBody(0, "T")) + Frame("APIC", TextBody(0, "image/jpeg" + z + z + "d" + z + "JPEGDATA"))) +
      Audio();
  ASSERT_TRUE(tags.LoadFile(dir.Write("a.mp3", onlyOther)));
  EXPECT_EQ(tags.GetPicture("Cover (front)"), std::nullopt);
  EXPECT_EQ(tags.GetPicture("Other"), "JPEGDATA");
  EXPECT_EQ(tags.GetPicture("other"), std::nullopt);  // exact, case-sensitive

  // Picture types 4 and 3 are the back and front covers in ID3v2; of two front covers, the first
  // in the tag is returned.
  const std::string two = Tag(3, Frame("APIC", TextBody(0, "image/png" + z + "\x04" + z + "BACK")) +
                                     Frame("APIC", TextBody(0, "image/png" + z + "\x03" + z + "FRONT1")) +
                                     Frame("APIC", TextBody(0, "image/png" + z + "\x03" + z + "FRONT2"))) +
                          Audio();
  ASSERT_TRUE(tags.LoadFile(dir.Write("b.mp3", two)));
  EXPECT_EQ(tags.GetPicture("Cover (front)"), "FRONT1");

  ASSERT_FALSE(tags.LoadFile(dir.File("gone.mp3")));
  // After a failed load, GetPicture throws std::runtime_error rather than returning nullopt.
  EXPECT_THROW(tags.GetPicture("Other"), std::runtime_error);
}

// Ogg, FLAC and WMA files carry their tags in the stream: the stream reader's
// validity decides HasTag, and a damaged stream still gives a record.
TEST_F(MultitagTest, StreamTagReadings) {
  const std::string streams = std::string(VRL_TEST_DATA_DIR) + "/streams/";
  struct Case {
    const char* file;
    const char* artist;
    const char* title;
  } cases[] = {
      {"tone1s_q-1_tags.ogg", "Performer", "Titel"},
      {"tone1s_8k_mono_tags.flac", "Artist", "Erster"},
      {"tone1s_wmav2_tags.wma", "WMA Artist", "WMA Titel"},
  };
  for (const Case& c : cases) {
    // For these stream fixtures HasTag comes from the stream reader, and artist and title from the
    // tags inside the stream.
    ASSERT_TRUE(tags.LoadFile(streams + c.file)) << c.file;
    EXPECT_TRUE(tags.Track()->HasTag()) << c.file;
    EXPECT_EQ(tags.Track()->Artist(), c.artist) << c.file;
    EXPECT_EQ(tags.Track()->Title(), c.title) << c.file;
  }

  // ID3v2.3 comment followed by iTunNORM, iTunSMPB (UTF-16) and iTunes_CDDB_IDs frames.
  ASSERT_TRUE(tags.LoadFile(streams + "tone025s_id3v23_comment_itunnorm.mp3"));
  EXPECT_EQ(tags.Track()->Title(), "Tone");
  // The comment frame placed ahead of the media-library frames is the one kept.
  EXPECT_EQ(tags.Track()->Comment(), "A real comment");

  // Read expects LoadFile to succeed, so a damaged or truncated stream still loads, only as an
  // untagged, empty record.
  TrackRef t = Read("a.ogg", "OggS");  // not a valid stream
  EXPECT_FALSE(t->HasTag());
  EXPECT_EQ(t->Artist(), "");
  t = Read("a.flac", "fLaC\x80");
  EXPECT_FALSE(t->HasTag());
  t = Read("a.wma", "WMA");
  EXPECT_FALSE(t->HasTag());
  EXPECT_EQ(t->FileName(), "");  // a reading's record gets its name from the composer
}

TEST_F(MultitagTest, LoadFromAnOpenSource) {
  const std::string bytes = Id3v23({{"TIT2", "T"}, {"TPE1", "A"}}) + Audio() + Id3v1("v1", "", "Album");
  const std::string path = dir.Write("a.mp3", bytes);
  // The tags are read from the in-memory source holding the same bytes as the file written at
  // path.
  TMemorySource source(bytes);
  ASSERT_TRUE(tags.LoadFile(path, source));
  EXPECT_EQ(tags.Track()->Title(), "T");
  EXPECT_EQ(tags.Track()->Album(), "Album");
  EXPECT_EQ(tags.Path(), path);
  // A path that does not exist fails even when the source could be read.
  EXPECT_FALSE(tags.LoadFile(dir.File("missing.mp3"), source));
}

}  // namespace
}  // namespace vrl
