#include <gtest/gtest.h>

#include <stdexcept>

#include "metadata/formats/ID3v2Class.h"
#include "tests/support/temp_dir.h"
#include "tests/tags/tag_bytes.h"

namespace vrl {
namespace {

using test::Audio;
using test::Bytes;
using test::Frame;
using test::Id3v1;
using test::Tag;
using test::TextBody;
using test::Utf16BE;
using test::Utf16LE;

const std::string z(1, '\0');

// The identifiers of the frames read, in list order.
std::vector<std::string> Ids(const TID3v2Class& tag) {
  std::vector<std::string> ids;
  for (size_t i = 0; i < tag.FrameCount(); ++i) ids.push_back(tag.Frame(i).Identifier());
  return ids;
}

template <class T>
const T& As(const TID3v2Class& tag, size_t index) {
  const T* frame = dynamic_cast<const T*>(&tag.Frame(index));
  if (!frame) throw std::logic_error("frame " + std::to_string(index) + " has another class");
  return *frame;
}

TEST(ID3v2Class, TagHeadersAndTheID3v1Entry) {
  struct Case {
    const char* what;
    std::string bytes;
    bool found;
    int version;
    uint32_t tagSize;
    std::vector<std::string> ids;
  } cases[] = {
      {"ID3v1 only", Audio() + Id3v1("t"), false, 0, 0, {std::string("TAG\0", 4)}},
      {"ID3v2.2", test::Tag22(test::Frame22("TT2", z + "x")) + Audio(), true, 0x0200, 8, {}},
      {"ID3v2.3 and ID3v1", Tag(3, Frame("TIT2", TextBody(0, "a")), 20) + Audio() + Id3v1("t"), true, 0x0300, 32,
       {std::string("TAG\0", 4), "TIT2"}},
      {"padding ends the walk", Tag(3, Frame("TIT2", TextBody(0, "a")) + Frame("TPE1", TextBody(0, "b")), 100) +
                                    Audio(),
       true, 0x0300, 124, {"TIT2", "TPE1"}},
      {"garbage identifier ends the walk", Tag(3, Frame("TIT2", TextBody(0, "a")) + "TiT2" + std::string(20, 'x')) +
                                               Audio(),
       true, 0x0300, 36, {"TIT2"}},
      {"class by identifier", Tag(4, Frame("TXXX", TextBody(0, "d")) + Frame("WOAR", "http://x") +
                                         Frame("WXXX", TextBody(0, "")) + Frame("COMM", TextBody(0, "eng")) +
                                         Frame("PRIV", "me" + z + "data") + Frame("GEOB", "blob")),
       true, 0x0400, 86, {"TXXX", "WOAR", "WXXX", "COMM", "PRIV", "GEOB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemorySource src(c.bytes);
    TID3v2Class tag;
    ASSERT_TRUE(tag.Load(src));
    EXPECT_EQ(tag.TagFound(), c.found);
    EXPECT_EQ(tag.Version(), c.version);
    EXPECT_EQ(tag.TagSize(), c.tagSize);
    EXPECT_EQ(Ids(tag), c.ids);
    EXPECT_FALSE(tag.Modified());
  }
}

TEST(ID3v2Class, FrameClassesHoldTheirParts) {
  TMemorySource src(Tag(3, Frame("WOAR", "http://x") + Frame("PRIV", "me" + z + "data") + Frame("GEOB", "blob") +
                               Frame("WXXX", TextBody(0, "Home" + z + "http://y")) +
                               Frame("COMM", TextBody(0, "deu" "Beschreibung" + z + "Text"))) +
                    Audio() + Id3v1("Title", "Artist", "", "", std::string(28, 'c') + z + "\x05", 17));
  TID3v2Class tag;
  ASSERT_TRUE(tag.Load(src));
  ASSERT_EQ(tag.FrameCount(), 6u);
  const auto& v1 = As<TID3v1Tag>(tag, 0);
  EXPECT_EQ(v1.Title(), "Title");
  EXPECT_EQ(v1.Track(), 5);
  EXPECT_TRUE(v1.IsVersion11());
  EXPECT_EQ(v1.Genre(), 17);
  EXPECT_EQ(As<TWURLTag>(tag, 1).URL(), "http://x");
  EXPECT_EQ(As<TPRIVTag>(tag, 2).Owner(), "me");
  EXPECT_EQ(As<TPRIVTag>(tag, 2).Data().Copy(), "data");
  EXPECT_EQ(As<TUnknownTag>(tag, 3).Data().Copy(), "blob");
  EXPECT_EQ(As<TWXXXTag>(tag, 4).Description(), "Home");
  EXPECT_EQ(As<TWXXXTag>(tag, 4).URL(), "http://y");
  EXPECT_EQ(As<TCOMMTag>(tag, 5).Language(), "deu");
  EXPECT_EQ(As<TCOMMTag>(tag, 5).Description(), "Beschreibung");
  EXPECT_EQ(As<TCOMMTag>(tag, 5).Text(), "Text");
}

TEST(ID3v2Class, TextEncodings) {
  struct Case {
    const char* what;
    std::string body;
    std::string text;
    uint8_t encoding;
  } cases[] = {
      {"0: Windows-1252", TextBody(0, "Gr\xFC\xDF \x80" + z + "second"), "Gr\u00FC\u00DF \u20AC", 0},
      {"1: mark FF FE", TextBody(1, "\xFF\xFE" + Utf16LE(u"H\u00E9") + z + z), "H\u00E9", 1},
      {"1: mark FE FF", TextBody(1, "\xFE\xFF" + Utf16BE(u"H\u00E9") + z + z), "H\u00E9", 1},
      {"1: no mark reads little-endian", TextBody(1, Utf16LE(u"Hi")), "Hi", 1},
      {"1: surrogate pair", TextBody(1, "\xFF\xFE" + Utf16LE(u"\U0001F3B5")), "\U0001F3B5", 1},
      {"2: big-endian", TextBody(2, Utf16BE(u"\u00C4rger") + z + z), "\u00C4rger", 2},
      {"3: UTF-8", TextBody(3, "\xC3\x84rger \xF0\x9F\x8E\xB5" + z), "\u00C4rger \U0001F3B5", 3},
      {"3: not UTF-8 after all", TextBody(3, "\xC4rger"), "\u00C4rger", 3},
      {"other codes read single-byte", TextBody(9, "\xC4" "b"), "\u00C4" "b", 4},
      {"no terminator: to the end of the body", TextBody(0, "abc"), "abc", 0},
      {"odd byte of UTF-16 ignored", TextBody(1, "\xFF\xFE" + Utf16LE(u"ab") + "c"), "ab", 1},
      {"empty body", "", "", 1},
  };
  for (const Case& c : cases) {
    TMemorySource src(Tag(3, Frame("TIT2", c.body) + Frame("TPE1", TextBody(0, "next"))) + Audio());
    TID3v2Class tag;
    ASSERT_TRUE(tag.Load(src)) << c.what;
    ASSERT_EQ(tag.FrameCount(), 2u) << c.what;
    EXPECT_EQ(As<TTxxxTag>(tag, 0).Text(), c.text) << c.what;
    EXPECT_EQ(As<TTxxxTag>(tag, 0).Encoding(), c.encoding) << c.what;
    EXPECT_EQ(As<TTxxxTag>(tag, 1).Text(), "next") << c.what;  // the body's size was kept to
  }
}

// The byte order of one text does not carry over to the next one.
TEST(ID3v2Class, EachTextStartsLittleEndian) {
  TMemorySource src(Tag(3, Frame("COMM", TextBody(1, "eng\xFE\xFF" + Utf16BE(u"Desc") + z + z + Utf16LE(u"Text")))) +
                    Audio());
  TID3v2Class tag;
  ASSERT_TRUE(tag.Load(src));
  const auto& comm = As<TCOMMTag>(tag, 0);
  EXPECT_EQ(comm.Description(), "Desc");
  EXPECT_EQ(comm.Text(), "Text");
}

// ID3v2.4 sizes are syncsafe; a plain size in a 2.4 tag is taken where only
// it leads to the next frame or the end of the frames. 2.3 sizes are plain.
TEST(ID3v2Class, FrameSizesOfBigFrames) {
  const std::string text(300, 'c');
  const std::string longComment = TextBody(0, "eng" + z + text);
  // A body of 305 bytes: plain 00 00 01 31, read syncsafe 177. Text that
  // looks like a frame identifier stands at body offset 177.
  const std::string idLike = text.substr(0, 172) + "ABCDEFGH1999" + text.substr(0, 116);
  const std::string title = Frame("TIT2", TextBody(0, "After"), 4);
  struct Case {
    const char* what;
    std::string bytes;
    std::string comment;
  } cases[] = {
      {"2.3 plain", Tag(3, Frame("COMM", longComment, 3) + Frame("TIT2", TextBody(0, "After"))) + Audio(), text},
      {"2.4 syncsafe", Tag(4, Frame("COMM", longComment, 4) + title) + Audio(), text},
      {"2.4 syncsafe before padding", Tag(4, Frame("TIT2", TextBody(0, "After"), 4) + Frame("COMM", longComment, 4),
                                          64) +
                                          Audio(),
       text},
      {"2.4 plain, next frame", Tag(4, Frame("COMM", longComment, 4, true) + title) + Audio(), text},
      {"2.4 plain, then padding", Tag(4, title + Frame("COMM", longComment, 4, true), 64) + Audio(), text},
      {"2.4 plain, last frame", Tag(4, title + Frame("COMM", longComment, 4, true)) + Audio(), text},
      {"2.4 plain, identifier-like text at the syncsafe end",
       Tag(4, Frame("COMM", TextBody(0, "eng" + z + idLike), 4, true) + title, 32) + Audio(), idLike},
  };
  for (const Case& c : cases) {
    TMemorySource src(c.bytes);
    TID3v2Class tag;
    ASSERT_TRUE(tag.Load(src)) << c.what;
    std::vector<std::string> ids = Ids(tag);
    ASSERT_EQ(ids.size(), 2u) << c.what;
    const size_t comm = ids[0] == "COMM" ? 0 : 1;
    EXPECT_EQ(As<TCOMMTag>(tag, comm).Text(), c.comment) << c.what;
    EXPECT_EQ(As<TTxxxTag>(tag, 1 - comm).Text(), "After") << c.what;
  }
}

TEST(ID3v2Class, ExtendedHeaders) {
  const std::string frames = Frame("TIT2", TextBody(0, "Title"));
  // 2.3: plain size that leaves out its own four bytes.
  const std::string ext23 = test::BE32(6) + Bytes({0, 0, 0, 0, 0, 0});
  // 2.4: syncsafe size that counts them.
  const std::string ext24 = test::SyncSafe(6) + Bytes({1, 0});
  for (const auto& [major, ext] : {std::pair{3, ext23}, std::pair{4, ext24}}) {
    TMemorySource src("ID3" + Bytes({major, 0, 0x40}) + test::SyncSafe(static_cast<uint32_t>(ext.size() + frames.size())) +
                      ext + frames + Audio());
    TID3v2Class tag;
    ASSERT_TRUE(tag.Load(src)) << major;
    ASSERT_EQ(tag.FrameCount(), 1u) << major;
    EXPECT_EQ(As<TTxxxTag>(tag, 0).Text(), "Title") << major;
  }
}

TEST(ID3v2Class, FrameCountIsBounded) {
  std::string frames;
  for (int i = 0; i < 70000; ++i) frames += Frame("TXXX", "");
  TMemorySource src(Tag(3, frames) + Audio());
  TID3v2Class tag;
  ASSERT_TRUE(tag.Load(src));
  EXPECT_EQ(tag.FrameCount(), TID3v2Class::kMaxFrames);
}

TEST(ID3v2Class, PicturesAreCopiedOnlyWhenAsked) {
  std::string picture(200 * 1024, '\0');
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 7 % 251);
  const std::string apic = TextBody(0, "image/jpeg" + z + "\x03" "Front" + z + picture);
  test::TCountingSource src(Tag(3, Frame("APIC", apic) + Frame("TIT2", TextBody(0, "After")) +
                                       Frame("APIC", TextBody(1, "image/png" + z + "\x15" + "\xFF\xFE" +
                                                                     Utf16LE(u"Typ") + z + z + "PNG")),
                                   128) +
                            Audio());
  TID3v2Class tag;
  ASSERT_TRUE(tag.Load(src));
  ASSERT_EQ(Ids(tag), (std::vector<std::string>{"APIC", "TIT2", "APIC"}));
  EXPECT_LT(src.BytesRead(), 8 * 1024u);

  const auto& front = As<TAPICTag>(tag, 0);
  EXPECT_EQ(front.MIMEType(), "image/jpeg");
  EXPECT_EQ(front.PictureTypeName(), "Cover (front)");
  EXPECT_EQ(front.Description(), "Front");
  EXPECT_EQ(front.PictureSize(), picture.size());
  EXPECT_TRUE(front.CopyPicture() == picture);

  const auto& other = As<TAPICTag>(tag, 2);
  EXPECT_EQ(other.PictureType(), 0);  // 21 is no type
  EXPECT_EQ(other.PictureTypeName(), "Other");
  EXPECT_EQ(other.Description(), "Typ");
  EXPECT_EQ(other.CopyPicture(), "PNG");
}

TEST(ID3v2Class, PictureTypeNames) {
  EXPECT_EQ(PictureTypeName(0), "Other");
  EXPECT_EQ(PictureTypeName(1), "32x32 pixels 'file icon' (PNG only)");
  EXPECT_EQ(PictureTypeName(3), "Cover (front)");
  EXPECT_EQ(PictureTypeName(17), "A bright coloured fish");
  EXPECT_EQ(PictureTypeName(20), "Publisher/Studio logotype");
  EXPECT_EQ(PictureTypeName(21), "Other");
}

TEST(ID3v2Class, BinaryBodyPastTheEndFailsTheLoad) {
  for (const char* id : {"APIC", "PRIV", "GEOB"}) {
    std::string bytes = Tag(3, Frame("TIT2", TextBody(0, "t")) + id + test::BE32(5000) + Bytes({0, 0}) + "short");
    TMemorySource src(bytes);
    TID3v2Class tag;
    EXPECT_FALSE(tag.Load(src)) << id;
    EXPECT_EQ(tag.FrameCount(), 0u) << id;
    EXPECT_FALSE(tag.TagFound()) << id;
  }
  // A text frame past the end only ends its text there.
  TMemorySource text(Tag(3, Frame("TIT2", TextBody(0, "t")) + "TPE1" + test::BE32(5000) + Bytes({0, 0, 0}) + "Cut"));
  TID3v2Class tag;
  ASSERT_TRUE(tag.Load(text));
  ASSERT_EQ(tag.FrameCount(), 2u);
  EXPECT_EQ(As<TTxxxTag>(tag, 1).Text(), "Cut");
}

TEST(ID3v2Class, OpeningByFileName) {
  test::TempDir dir;
  const std::string path = dir.Write("a.mp3", Tag(3, Frame("TIT2", TextBody(0, "x"))) + Audio());
  TID3v2Class tag(path);
  EXPECT_EQ(tag.FileName(), path);
  EXPECT_EQ(tag.FrameCount(), 1u);

  const std::string missing = dir.File("missing.mp3");
  try {
    TID3v2Class none(missing);
    ADD_FAILURE() << "no failure for a missing file";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing);
  }
  EXPECT_THROW(TID3v2Class(dir.Write("bad.mp3", Tag(3, "APIC" + test::BE32(5000) + Bytes({0, 0})))),
               std::runtime_error);
  try {
    TUnicodeFileStream create(path, TUnicodeFileStream::fmCreate);
    ADD_FAILURE() << "the stream reads only";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + path);
  }
  EXPECT_THROW(TUnicodeFileStream(path, TUnicodeFileStream::fmOpenReadWrite), std::runtime_error);
}

}  // namespace
}  // namespace vrl
