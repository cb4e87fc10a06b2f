// WPL: files as a media library writes them, what this handler writes, and
// documents it must refuse.

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "playlist_files/vrl_playlist_wpl.h"
#include "playlist_files/vrl_xml_file.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

std::vector<std::string> ReadPaths(const std::string& path) {
  Tvrl_playlist_wpl handler;
  EXPECT_NO_THROW(handler.ReadPlaylist(path));
  std::vector<std::string> paths;
  for (const TrackRef& t : handler.Tracks()) paths.push_back(t->FileName());
  return paths;
}

// As a media library program writes it: a byte order mark, its own
// processing instruction, CR LF line ends, a head full of meta data, extra
// attributes on the entries, relative Windows paths and escaped characters.
const char kLibraryPlaylist[] =
    "\xEF\xBB\xBF<?wpl version=\"1.0\"?>\r\n"
    "<smil>\r\n"
    "    <head>\r\n"
    "        <meta name=\"Generator\" content=\"Media Library -- 12.0.19041.1\"/>\r\n"
    "        <meta name=\"ItemCount\" content=\"4\"/>\r\n"
    "        <author/>\r\n"
    "        <title>Road &amp; Trip</title>\r\n"
    "    </head>\r\n"
    "    <body>\r\n"
    "        <seq>\r\n"
    "            <media src=\"..\\Music\\a.wma\" albumTitle=\"A\" trackTitle=\"One\" "
    "tid=\"{1B6F0D9E-0000-4000-8000-000000000001}\"/>\r\n"
    "            <!-- a note -->\r\n"
    "            <media src=\"Rock &amp; Roll\\b &apos;live&apos;.mp3\" cid=\"{00}\"/>\r\n"
    "            <smartPlaylist/>\r\n"
    "            stray text\r\n"
    "            <media src=\"C:\\Musik\\Gr\xC3\xBC\xC3\x9F" "e.mp3\"/>\r\n"
    "            <media src=\"http://radio.example/stream?a=1&amp;b=2\"/>\r\n"
    "        </seq>\r\n"
    "    </body>\r\n"
    "</smil>\r\n";

TEST(WplRead, LibraryPlaylistGivesTheEntriesInOrderAsWritten) {
  test::TempDir dir;
  EXPECT_EQ(ReadPaths(dir.Write("lib.wpl", kLibraryPlaylist)),
            (std::vector<std::string>{"..\\Music\\a.wma", "Rock & Roll\\b 'live'.mp3",
                                      "C:\\Musik\\Gr\xC3\xBC\xC3\x9F" "e.mp3",
                                      "http://radio.example/stream?a=1&b=2"}));
}

TEST(WplRead, Utf16FileIsConverted) {
  test::TempDir dir;
  // "<smil><body><seq><media src="/ä.mp3"/></seq></body></smil>" in UTF-16LE.
  std::u16string text = u"<smil><body><seq><media src=\"/\u00E4.mp3\"/></seq></body></smil>";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  EXPECT_EQ(ReadPaths(dir.Write("u16.wpl", bytes)), std::vector<std::string>{"/\xC3\xA4.mp3"});
}

TEST(WplRead, MissingPartsReadAsEmpty) {
  test::TempDir dir;
  const char* docs[] = {
      "<smil/>",
      "<smil><head/></smil>",
      "<smil><body/></smil>",
      "<smil><body><seq/></body></smil>",
      "<smil><body><SEQ><media src=\"/a\"/></SEQ></body></smil>",  // names are case-sensitive
      "<smil><media src=\"/a\"/><seq><media src=\"/b\"/></seq></smil>",  // outside body/seq
  };
  for (const char* doc : docs) {
    SCOPED_TRACE(doc);
    EXPECT_EQ(ReadPaths(dir.Write("e.wpl", doc)).size(), 0u);
  }
}

TEST(WplRead, RefusesWhatIsNotASmilDocument) {
  test::TempDir dir;
  struct Case {
    std::string bytes;
    const char* inMessage;
  } cases[] = {
      {"<smil><body><seq><media src=\"/a\"></seq></body></smil>", "line 1"},
      {"<smil>\n<body>\n<seq>\n<media src=/a/>", "line 4"},
      {"", "No document element"},
      {"just text", "No document element"},
      {"<html><body><seq><media src=\"/a\"/></seq></body></html>", "not \"smil\""},
      {std::string("\x00\x01\x02\xFF", 4), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::string path = dir.Write("bad.wpl", c.bytes);
    Tvrl_playlist_wpl handler;
    try {
      handler.ReadPlaylist(path);
      ADD_FAILURE() << "no exception for " << c.bytes;
    } catch (const EXmlError& e) {
      std::string message = e.what();
      EXPECT_NE(message.find(path), std::string::npos) << message;
      EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
    }
    EXPECT_TRUE(handler.Tracks().empty());
  }
}

TEST(WplWrite, WritesSmilWithEmptyHeadAndOneMediaPerTrack) {
  test::TempDir dir;
  const std::vector<std::string> paths = {"/m/a & b.mp3", "/m/<odd> \"quoted\".ogg",
                                          "http://radio.example/?x=1&y=2", "/m/\xC3\xA4.flac"};
  Tvrl_playlist_wpl writer;
  for (const std::string& p : paths) writer.Tracks().push_back(TrackForFile(p));
  std::string path = dir.File("out.wpl");
  ASSERT_NO_THROW(writer.WritePlaylist(path));

  std::string text = test::ReadFile(path);
  EXPECT_NE(text.find("a &amp; b.mp3"), std::string::npos) << text;
  EXPECT_EQ(text.find("<?wpl"), std::string::npos) << text;

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(text.c_str()));
  pugi::xml_node smil = doc.document_element();
  EXPECT_STREQ(smil.name(), "smil");
  EXPECT_STREQ(smil.first_child().name(), "head");
  EXPECT_TRUE(smil.first_child().first_child().empty());
  EXPECT_STREQ(smil.first_child().next_sibling().name(), "body");
  std::vector<std::string> written;
  for (pugi::xml_node media : smil.child("body").child("seq").children()) {
    EXPECT_STREQ(media.name(), "media");
    written.push_back(media.attribute("src").value());
  }
  EXPECT_EQ(written, paths);

  EXPECT_EQ(ReadPaths(path), paths);
}

TEST(WplWrite, NoTracksGiveSmilWithHeadOnly) {
  test::TempDir dir;
  std::string path = dir.Write("old.wpl", "old content");
  Tvrl_playlist_wpl writer;
  ASSERT_NO_THROW(writer.WritePlaylist(path));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(path.c_str()));
  pugi::xml_node smil = doc.document_element();
  EXPECT_STREQ(smil.name(), "smil");
  EXPECT_STREQ(smil.first_child().name(), "head");
  EXPECT_TRUE(smil.first_child().next_sibling().empty());
}

}  // namespace
}  // namespace vrl
