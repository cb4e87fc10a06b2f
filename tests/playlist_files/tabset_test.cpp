// The tabset file: every field saved and loaded back, files of other origin,
// and damaged files.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "playlist_files/vrl_tabset_saver.h"
#include "playlist_files/vrl_xml_file.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

// Texts that markup, attribute-value normalisation or a careless encoder
// would change.
const std::string kAwkward[] = {
    "Tom & Jerry <live> \"encore\" 'x'",
    "tab\there",
    "line\nbreak and\r\nCR LF and\rCR",
    "  leading and trailing blanks  ",
    "Bj\xC3\xB6rk \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5",
    "Latin-1 byte \xE9 kept as it is",
    "control \x01\x1F characters",
    "&amp; already escaped",
};

// Fills every text field from kAwkward, starting at index i, so neighbouring tracks rotate which
// text lands in which field. With eight texts, FullTrack(1) gets kAwkward[1] as artist and
// kAwkward[(1+7)%8] = kAwkward[0] inside its file name.
TrackRef FullTrack(size_t i) {
  TrackRef t = NewTrack();
  auto text = [&](size_t field) { return kAwkward[(i + field) % std::size(kAwkward)]; };
  t->SetHasTag(true);
  t->SetArtist(text(0));
  t->SetTitle(text(1));
  t->SetAlbum(text(2));
  t->SetYear("2004");
  t->SetComment(text(3));
  // 255 is the largest number that survives unchanged. A track number keeps only its low eight
  // bits, so 300 comes back as 300 - 256 = 44.
  t->SetTrackNumber(255);
  t->SetGenre(text(4));
  t->SetUrl("http://example.org/?a=1&b=2");
  t->SetEncodedBy(text(5));
  t->SetBitrate("192.5");
  t->SetSampleRate("44100");
  t->SetDurationText("01:02:03");
  t->SetDuration(3723);
  t->SetEncoder(text(6));
  t->SetChannelMode("Joint Stereo");
  t->SetFileName("/music/" + text(7) + ".mp3");
  return t;
}

// What a track reads back as: its texts without the characters XML cannot hold.
Ttrack Fitted(Ttrack t) {
  using Text = std::pair<const std::string& (Ttrack::*)() const, void (Ttrack::*)(std::string)>;
  const Text texts[] = {
      {&Ttrack::Artist, &Ttrack::SetArtist},         {&Ttrack::Title, &Ttrack::SetTitle},
      {&Ttrack::Album, &Ttrack::SetAlbum},           {&Ttrack::Year, &Ttrack::SetYear},
      {&Ttrack::Comment, &Ttrack::SetComment},       {&Ttrack::Genre, &Ttrack::SetGenre},
      {&Ttrack::Url, &Ttrack::SetUrl},               {&Ttrack::EncodedBy, &Ttrack::SetEncodedBy},
      {&Ttrack::Bitrate, &Ttrack::SetBitrate},       {&Ttrack::SampleRate, &Ttrack::SetSampleRate},
      {&Ttrack::DurationText, &Ttrack::SetDurationText}, {&Ttrack::Encoder, &Ttrack::SetEncoder},
      {&Ttrack::ChannelMode, &Ttrack::SetChannelMode},
  };
  // Each text goes through its getter, XmlFitText and its setter, reached through member pointers.
  // Numbers, the tag flag and the gain are not touched, so the comparison still catches any change
  // to them. The file name is handled on the next line because it has no entry in the table.
  for (const Text& text : texts) (t.*text.second)(XmlFitText((t.*text.first)()));
  t.SetFileName(XmlFitText(t.FileName()));
  return t;
}

Ttab MakeTab(std::string name, TTrackArray tracks) {
  Ttab tab;
  tab.SetName(std::move(name));
  // Tracks are moved into the tab, so the tab holds the very records the caller built. The check
  // that loaded records are distinct relies on this.
  for (TrackRef& t : tracks) tab.AddTrack(std::move(t));
  return tab;
}

TEST(Tabset, EveryFieldComesBackUnchanged) {
  test::TempDir dir;
  TrackRef empty = NewTrack();  // empty texts, HasTag false, numbers 0
  TrackRef odd = FullTrack(1);
  odd->SetHasTag(false);
  odd->SetTrackNumber(300);  // the record keeps 44
  // A negative duration must come back as it was, because Fitted leaves numbers unchanged.
  odd->SetDuration(-1);
  odd->SetGain({-6.1234567f, 0.987654f, 51.0f, 100.0f});  // loudness values come back as the same floats
  // Only the first gain value is a number and the other three are NAN, so a record with partial
  // gain is saved and loaded too.
  TrackRef trackGainOnly = FullTrack(8);
  trackGainOnly->SetGain({-0.0001f, NAN, NAN, NAN});
  std::vector<Ttab> tabs = {
      MakeTab("Playlist01", {FullTrack(0), empty, odd, trackGainOnly}),
      MakeTab("", {}),
      MakeTab(kAwkward[0], {FullTrack(2), FullTrack(3), FullTrack(4), FullTrack(5)}),
      MakeTab("Playlist01", {FullTrack(6), FullTrack(7)}),  // same caption twice
  };
  std::string path = dir.File("tabset.xml");
  {
    Tvrl_tabset_saver saver(path);
    for (const Ttab& tab : tabs) saver.AddTab(tab);
    saver.SaveTabs();
  }
  Tvrl_tabset_saver loader(path);
  loader.LoadTabs();
  // ASSERT rather than EXPECT, because the loop below indexes both arrays up to this count.
  ASSERT_EQ(loader.TabCount(), tabs.size());
  for (size_t i = 0; i < tabs.size(); ++i) {
    const Ttab& got = loader.Tab(i);
    EXPECT_EQ(got.Name(), tabs[i].Name()) << i;
    ASSERT_EQ(got.TrackCount(), tabs[i].TrackCount()) << i;
    for (size_t k = 0; k < got.TrackCount(); ++k) {
      // The expectation is the original passed through Fitted, because characters XML cannot hold
      // are dropped on save.
      EXPECT_EQ(*got.Track(k), Fitted(*tabs[i].Track(k))) << "tab " << i << " track " << k;
      EXPECT_NE(got.Track(k), tabs[i].Track(k));  // new records, not the saved ones
    }
  }
  // Track 2 of tab 0 is odd, whose track number 300 was stored as its low eight bits.
  EXPECT_EQ(loader.Tab(0).Track(2)->TrackNumber(), 44);

  // Loading again replaces the tabs rather than adding to them.
  loader.LoadTabs();
  EXPECT_EQ(loader.TabCount(), tabs.size());
}

// Any XML reader must accept the file: characters XML cannot hold are
// dropped, the rest (tab and line breaks included) comes back as it was.
TEST(Tabset, TextsXmlCannotHoldAreDroppedAndTheFileStaysWellFormed) {
  test::TempDir dir;
  // The first and last cases are built with an explicit length, since the embedded NUL would
  // otherwise end the literal early.
  struct Case {
    std::string saved, loaded;
  } cases[] = {
      {std::string("/m/a\0b.mp3", 10), "/m/ab.mp3"},
      {"\x01\x02\x08\x0B\x0C\x1B[0m\x1F title", "[0m title"},
      {"tab\tLF\nCR\r kept", "tab\tLF\nCR\r kept"},
      {"not\xEF\xBF\xBE characters\xEF\xBF\xBF", "not characters"},
      {"\xEF\xBF\xBD replacement and \x7F DEL stay", "\xEF\xBF\xBD replacement and \x7F DEL stay"},
      {std::string("\0", 1), ""},
  };
  const std::string path = dir.File("tabset.xml");
  {
    Tvrl_tabset_saver saver(path);
    // Each text is used as the tab name, the title and the file name, so all three ways text
    // reaches the file are checked.
    for (const Case& c : cases) {
      TrackRef t = NewTrack();
      t->SetTitle(c.saved);
      t->SetFileName(c.saved);
      saver.AddTab(MakeTab(c.saved, {t}));
    }
    saver.SaveTabs();
  }
  Tvrl_tabset_saver loader(path);
  loader.LoadTabs();
  ASSERT_EQ(loader.TabCount(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(loader.Tab(i).Name(), cases[i].loaded) << i;
    EXPECT_EQ(loader.Tab(i).Track(0)->Title(), cases[i].loaded) << i;
    EXPECT_EQ(loader.Tab(i).Track(0)->FileName(), cases[i].loaded) << i;
  }
  // A strict parser: libxml2 rejects references to characters XML cannot hold.
  const std::string command = "xmllint --noout '" + path + "' 2>&1";
  // The shell runs xmllint with its error stream merged into the pipe by 2>&1, so every complaint
  // reaches the buffer.
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string complaints;
  char buffer[512];
  // Reading stops when fread returns 0. Only the n bytes read are appended, because the buffer is
  // not terminated.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) complaints.append(buffer, n);
  const int status = pclose(out);
  // pclose returns a wait status. WIFEXITED rules out a signal before WEXITSTATUS is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << complaints;
  EXPECT_EQ(complaints, "");
}

// pugixml reads the file independently of the saver's reader, so the names and order of elements
// and attributes are checked against the layout itself.
TEST(Tabset, FileHasTheAgreedLayout) {
  test::TempDir dir;
  std::string path = dir.File("t.xml");
  Tvrl_tabset_saver saver(path);
  saver.AddTab(MakeTab("A", {FullTrack(0)}));
  saver.AddTab(MakeTab("B", {}));
  saver.SaveTabs();

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(path.c_str()));
  pugi::xml_node root = doc.document_element();
  EXPECT_STREQ(root.name(), "SavedTabset");
  EXPECT_STREQ(root.attribute("Client").value(), "Vorlamp");
  pugi::xml_node tab = root.first_child();
  EXPECT_STREQ(tab.name(), "tab");
  EXPECT_STREQ(tab.attribute("name").value(), "A");
  pugi::xml_node track = tab.first_child();
  EXPECT_STREQ(track.name(), "track");
  std::vector<std::string> names;
  // Attribute order is compared as well as presence. FullTrack(0) sets no gain, range or sheet, so
  // only the base attributes appear.
  for (pugi::xml_attribute a : track.attributes()) names.push_back(a.name());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "valid", "artist", "title", "album", "year", "comment", "track", "genre",
                       "web", "encodedby", "bitrate", "frequency", "playtimeformated",
                       "playtimeseconds", "encoder", "channels", "path"}));
  EXPECT_STREQ(track.attribute("valid").value(), "1");
  EXPECT_STREQ(track.attribute("track").value(), "255");
  EXPECT_STREQ(track.attribute("playtimeseconds").value(), "3723");
  EXPECT_TRUE(tab.next_sibling().first_child().empty());  // empty tab stays an empty element
  EXPECT_STREQ(tab.next_sibling().attribute("name").value(), "B");
}

// Every call overwrites in.xml, loads it and copies the tabs out. foreign is filled only when a
// pointer is given.
std::vector<Ttab> LoadText(const test::TempDir& dir, const std::string& xml, bool* foreign = nullptr) {
  Tvrl_tabset_saver saver(dir.Write("in.xml", xml));
  saver.LoadTabs();
  if (foreign) *foreign = saver.ForeignFile();
  std::vector<Ttab> tabs;
  for (size_t i = 0; i < saver.TabCount(); ++i) tabs.push_back(saver.Tab(i));
  return tabs;
}

// Without these two numbers a track fails to load, as the damaged-file cases show, so cases about
// other attributes append them.
const char kNumbers[] = "track=\"0\" playtimeseconds=\"0\"";

TEST(Tabset, ReadsWhatOtherWritersMayLeave) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::string track;  // attributes of the one track
    bool hasTag;
    int trackNumber;
    // -1 keeps its low eight bits as 255, and a leading plus sign is accepted. valid counts as
    // true only when it is exactly "1".
    int duration;
  } cases[] = {
      {"track 300 keeps the low eight bits", "track=\"300\" playtimeseconds=\"5\"", false, 44, 5},
      {"negative numbers and a plus sign", "track=\"-1\" playtimeseconds=\"+7\"", false, 255, 7},
      {"valid 1 is true", std::string("valid=\"1\" ") + kNumbers, true, 0, 0},
      {"valid true is false", std::string("valid=\"true\" ") + kNumbers, false, 0, 0},
      {"valid 01 is false", std::string("valid=\"01\" ") + kNumbers, false, 0, 0},
      {"valid missing is false", kNumbers, false, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<Ttab> tabs = LoadText(
        dir, "<SavedTabset Client=\"Vorlamp\"><tab><track " + c.track + "/></tab></SavedTabset>");
    // ASSERT, because the lines below index tab 0 and track 0.
    ASSERT_EQ(tabs.size(), 1u) << c.name;
    ASSERT_EQ(tabs[0].TrackCount(), 1u) << c.name;
    const Ttrack& t = *tabs[0].Track(0);
    EXPECT_EQ(t.HasTag(), c.hasTag) << c.name;
    EXPECT_EQ(t.TrackNumber(), c.trackNumber) << c.name;
    EXPECT_EQ(t.Duration(), c.duration) << c.name;
    EXPECT_EQ(t.Artist(), "") << c.name;  // missing texts are empty
    EXPECT_EQ(t.FileName(), "") << c.name;
    EXPECT_EQ(tabs[0].Name(), "") << c.name;  // missing name
  }

  // Element names are not checked; comments, text and declarations are not tabs or tracks.
  std::vector<Ttab> tabs = LoadText(
      dir,
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!-- saved -->\n"
      "<Other Client=\"Vorlamp\">text<x name=\"One\"><!-- c --><y path=\"/a\xE9.mp3\" " +
          std::string(kNumbers) + "/>more<track path=\"/b\" " + kNumbers +
          "/></x><tab name=\"Two\"/></Other>");
  // Element names are not checked: the root Other, an element x and an element y load as tabset,
  // tab and track, and the text and comment nodes between them are skipped. Only the Client value
  // decides whether the file is read.
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].Name(), "One");
  ASSERT_EQ(tabs[0].TrackCount(), 2u);
  EXPECT_EQ(tabs[0].Track(0)->FileName(), "/a\xC3\xA9.mp3");  // Latin-1 file as declared
  EXPECT_EQ(tabs[0].Track(1)->FileName(), "/b");
  EXPECT_EQ(tabs[1].Name(), "Two");
  EXPECT_EQ(tabs[1].TrackCount(), 0u);
}

TEST(Tabset, OtherClientsAndMissingFilesGiveNoTabs) {
  test::TempDir dir;
  const std::string tab = "<tab name=\"x\"><track " + std::string(kNumbers) + "/></tab>";
  // Each root differs from the accepted one in a single way: another client, no client, a
  // different case in the value, a leading blank, a different case in the attribute name, or a
  // different element without Client. Each must give no tabs and be flagged foreign.
  for (std::string root :
       {"<SavedTabset Client=\"Other\">", "<SavedTabset>", "<SavedTabset Client=\"vorlamp\">",
        "<SavedTabset Client=\" Vorlamp\">", "<SavedTabset client=\"Vorlamp\">", "<tabs>"}) {
    bool foreign = false;
    // The closing tag repeats the root's element name. find_first_of(" >") gives 12 for
    // "<SavedTabset Client=...", so substr(1, 11) is "SavedTabset", and for "<tabs>" it gives 5,
    // so substr(1, 4) is "tabs".
    EXPECT_TRUE(LoadText(dir, root + tab + "</" + root.substr(1, root.find_first_of(" >") - 1) + ">", &foreign).empty())
        << root;
    EXPECT_TRUE(foreign) << root;
  }

  // Neither a missing file nor one of our own is foreign, even an empty one.
  Tvrl_tabset_saver missing(dir.File("never-saved.xml"));
  missing.LoadTabs();
  EXPECT_EQ(missing.TabCount(), 0u);
  EXPECT_FALSE(missing.ForeignFile());
  bool foreign = true;
  // A root of our own client with no tabs loads nothing and is still not foreign.
  EXPECT_TRUE(LoadText(dir, "<SavedTabset Client=\"Vorlamp\"/>", &foreign).empty());
  EXPECT_FALSE(foreign);
}

TEST(Tabset, DamagedFilesReachTheCallerAndHandOutNothing) {
  test::TempDir dir;
  // A good tab comes before each damaged one, so the zero-count check shows that a failure partway
  // through hands out none of the tabs already read.
  const std::string good = "<tab name=\"ok\"><track " + std::string(kNumbers) + "/></tab>";
  struct Case {
    std::string body;
    const char* inMessage;
  } cases[] = {
      {"<tab><track track=\"abc\" playtimeseconds=\"1\"/></tab>", "\"track\""},
      {"<tab><track track=\"\" playtimeseconds=\"1\"/></tab>", "\"track\""},
      {"<tab><track playtimeseconds=\"1\"/></tab>", "\"track\""},
      {"<tab><track track=\"+-5\" playtimeseconds=\"1\"/></tab>", "\"track\""},
      {"<tab><track track=\"1\" playtimeseconds=\"1.5\"/></tab>", "\"playtimeseconds\""},
      {"<tab><track track=\"1\" playtimeseconds=\"99999999999\"/></tab>", "\"playtimeseconds\""},
      {"<tab><track track=\"1\" playtimeseconds=\" 1\"/></tab>", "\"playtimeseconds\""},
      {"<tab><track track=\"1\"/></tab>", "\"playtimeseconds\""},
      {"<tab><track track=\"1\" playtimeseconds=\"1\"></tab>", "line 1"},
      {"<tab name=\"a></tab>", "line 1"},
  };
  std::string path = dir.File("bad.xml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The cases are a track number that is not a number, empty, missing or with two signs; a
    // duration that is fractional, too long, led by a blank or missing; and an unclosed element or
    // quote, which is reported by line.
    dir.Write("bad.xml", "<SavedTabset Client=\"Vorlamp\">" + good + c.body + "</SavedTabset>");
    Tvrl_tabset_saver saver(path);
    try {
      saver.LoadTabs();
      ADD_FAILURE() << "no exception for " << c.body;
    } catch (const EXmlError& e) {
      std::string message = e.what();
      EXPECT_NE(message.find(path), std::string::npos) << message;
      // The message must name the file and either the offending attribute or the line.
      EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
    }
    EXPECT_EQ(saver.TabCount(), 0u) << c.body;
  }

  // None of the four byte strings forms a complete document the reader accepts. The last is built
  // with an explicit length of six because it holds NUL bytes.
  for (const std::string& bytes : {std::string(""), std::string("\xEF\xBB\xBF"),
                                   std::string("<SavedTabset Client=\"Vorlamp\">\n<tab>\n"),
                                   std::string("\xFF\xFE<\0S\0", 6)}) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    Tvrl_tabset_saver saver(dir.Write("bad.xml", bytes));
    EXPECT_THROW(saver.LoadTabs(), EXmlError);
    EXPECT_EQ(saver.TabCount(), 0u);
  }
}

// What a load gave: every tab with every field, and the resume point.
struct TLoaded {
  // Tracks are held by value, so records compare by content rather than by identity, and the
  // defaulted == covers every tab, every track and the resume point at once.
  std::vector<std::pair<std::string, std::vector<Ttrack>>> Tabs;
  TResumePoint Resume;
  bool operator==(const TLoaded&) const = default;
};

TLoaded Loaded(const Tvrl_tabset_saver& saver) {
  TLoaded loaded;
  for (size_t i = 0; i < saver.TabCount(); ++i) {
    auto& tab = loaded.Tabs.emplace_back(saver.Tab(i).Name(), std::vector<Ttrack>());
    // Each track is copied out of the saver by value.
    for (const TrackRef& t : saver.Tab(i).Tracks()) tab.second.push_back(*t);
  }
  loaded.Resume = saver.Resume();
  return loaded;
}

// The one-pass reader either takes a file and gives exactly what the full
// XML parser gives, or leaves it to the parser. Every case is read both
// ways; the table says which it should take, so that the usual variations
// of the format keep the fast way.
TEST(Tabset, TheOnePassReaderGivesWhatTheFullParserGivesOrLeavesTheFileToIt) {
  test::TempDir dir;
  const std::string n = kNumbers;
  const std::string root = "<SavedTabset Client=\"Vorlamp\">";
  // Wraps one track's attributes in the root and a single tab named t.
  auto one = [&](const std::string& track) { return root + "<tab name=\"t\"><track " + track + "/></tab></SavedTabset>"; };
  struct Case {
    std::string xml;
    bool fast;
  } cases[] = {
      // Taken.
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + one(n + " artist=\"a\""), true},
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone='yes'?>" + one(n), true},
      {"\n <!-- before -->\n" + root + "<!-- a > b -->\n<tab name='single &apos;quotes&apos;' >\n" +
           "<track\n  title = \"spaced\"\t" + n + " ></track><track " + n + "><!-- in --><inner x=\"1\"/></track>"
           "</tab ></SavedTabset>\n<!-- after -->\n",
       true},
      {one(n + " title=\"&lt;&gt;&amp;&quot;&apos; &#65;&#x42;&#xe9;&#x20AC;&#128512;&#9;&#10;&#13;\""), true},
      {one(n + " title=\"raw\ttab\nLF\r\nCRLF\rCR\""), true},
      {one(n + " title=\"> in a value and Latin-1 \xE9 and \x01\""), true},
      {one(n + " unknown=\"x\" path=\"/p\" artist=\"b\" valid=\"1\""), true},  // other order
      {one("artist=\"first\" " + n + " title=\"t\" artist=\"second\" album=\"a\""), true},  // repeated
      {one(n + " start=\"10\" end=\"-1\" sheet=\"/s.cue\" trackgain=\"-3.5\" albumpeak=\"0.5\" trackgain=\"1\""), true},
      {"<SavedTabset Client=\"Vorlamp\" resumeTab=\"1\" resumeTrack=\"2\" resumePosition=\"300\" resumePlaying=\"1\">"
       "<tab/><tab name=\"x\"></tab></SavedTabset>",
       true},
      {root + "</SavedTabset>", true},
      // Left to the parser: other encodings and constructs, markup the
      // one-pass reader does not take, another client, damaged files.
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + one(n + " path=\"\xE9\""), false},
      {"<!DOCTYPE SavedTabset>" + one(n), false},
      {root + "<tab>text<track " + n + "/></tab></SavedTabset>", false},
      {root + "<tab><![CDATA[x]]><track " + n + "/></tab></SavedTabset>", false},
      {root + "<?pi x?><tab/></SavedTabset>", false},
      {one(n + " title=\"&nbsp;\""), false},
      {one(n + " title=\"&#0;\""), false},
      {one(n + " title=\"a < b\""), false},
      {one(n + " title=\"a & b\""), false},
      {"<SavedTabset Client=\"Other\"><tab/></SavedTabset>", false},
      {root + "<tab></tabs></SavedTabset>", false},
      {one(n) + "<second/>", false},
      {one("track=\"x\" playtimeseconds=\"1\""), false},
      {root + "<tab>", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.xml));
    const std::string path = dir.Write("in.xml", c.xml);
    Tvrl_tabset_saver fast(path), full(path);
    // LoadTabsFast reports whether it took the file. When it declines, it must hand out no tabs,
    // so that the full parser can read the file from scratch.
    const bool took = fast.LoadTabsFast();
    EXPECT_EQ(took, c.fast);
    if (!took) {
      EXPECT_EQ(fast.TabCount(), 0u);
      continue;
    }
    // Only files the fast reader took are compared, and the full parser must accept every one of
    // them.
    ASSERT_NO_THROW(full.LoadTabsFull());
    EXPECT_EQ(Loaded(fast), Loaded(full));
    // A file the fast reader takes is never flagged foreign.
    EXPECT_FALSE(fast.ForeignFile());
  }
}

// A large tabset, loaded and saved again, is the same file to the byte; it
// is read and written in blocks, so it spans many, and one value longer
// than a block comes back whole.
TEST(Tabset, ALargeTabsetLoadedAndSavedAgainIsTheSameFile) {
  test::TempDir dir;
  // 3 << 19 is 1572864 bytes. An '&' every 1000 bytes forces escaping, so the written value grows
  // and must be unescaped across block boundaries when read back.
  std::string huge(3 << 19, 'x');  // 1.5 MB
  for (size_t i = 0; i < huge.size(); i += 1000) huge[i] = '&';
  const size_t tracksPerTab = 2500;
  const std::string first = dir.File("first.xml");
  {
    Tvrl_tabset_saver saver(first);
    for (size_t k = 0; k < 4; ++k) {
      TTrackArray tracks;
      for (size_t i = 0; i < tracksPerTab; ++i) {
        TrackRef t = FullTrack(i + k);
        // Every third track gets a range from i*44100 to -1 when i is odd, or to (i+1)*44100
        // otherwise. For example, i = 3 gives 132300 to -1, and i = 6 gives 264600 to 308700.
        if (i % 3 == 0) t->SetRange(static_cast<int64_t>(i) * 44100, i % 2 ? -1 : static_cast<int64_t>(i + 1) * 44100);
        if (i % 3 == 0) t->SetSheetPath("/music/image " + std::to_string(i) + ".cue");
        if (i % 5 == 0) t->SetGain({-7.25f, 0.875f, NAN, 1.0f});
        tracks.push_back(t);
      }
      // Only track 7 of tab 2 gets the huge comment, which is read back whole further down.
      if (k == 2) tracks[7]->SetComment(huge);
      saver.AddTab(MakeTab(k == 1 ? kAwkward[0] : "Tab " + std::to_string(k), tracks));
    }
    saver.AddTab(MakeTab("empty", {}));
    saver.SetResume({3, 17, 12345, true});
    saver.SaveTabs();
  }
  // The file must exceed 4 << 20 = 4194304 bytes, so it spans many blocks.
  ASSERT_GT(test::ReadFile(first).size(), 4u << 20);

  Tvrl_tabset_saver loaded(first);
  // A file written by the saver itself must take the fast path, even when it is this large.
  ASSERT_TRUE(loaded.LoadTabsFast());
  ASSERT_EQ(loaded.TabCount(), 5u);
  EXPECT_EQ(loaded.Tab(2).Track(7)->Comment(), huge);
  EXPECT_EQ(loaded.Tab(3).TrackCount(), tracksPerTab);
  const std::string second = dir.File("second.xml");
  Tvrl_tabset_saver again(second);
  // Byte-for-byte equality shows that loading and saving again changes nothing, not in floats,
  // escapes, ranges or resume.
  for (size_t i = 0; i < loaded.TabCount(); ++i) again.AddTab(loaded.Tab(i));
  again.SetResume(loaded.Resume());
  again.SaveTabs();
  EXPECT_TRUE(test::ReadFile(first) == test::ReadFile(second));

  Tvrl_tabset_saver full(first);
  full.LoadTabsFull();
  // The full parser must read the same large file to the same content as the fast reader.
  EXPECT_TRUE(Loaded(loaded) == Loaded(full));
}

// Tabs share their arrays when copied or handed one: a change of one holder
// never reaches another.
TEST(Tabset, ATabsTracksChangeForThatTabAlone) {
  Ttab made;
  made.AddTrack(NewTrack());
  // The copy shares made's array at first. Each later AddTrack affects only the tab that adds, so
  // copy ends with 2 tracks and made with 3, while both still hold the same first record.
  Ttab copy = made;
  copy.AddTrack(NewTrack());
  made.AddTrack(NewTrack());
  made.AddTrack(NewTrack());
  EXPECT_EQ(made.TrackCount(), 3u);
  EXPECT_EQ(copy.TrackCount(), 2u);
  EXPECT_EQ(copy.Track(0), made.Track(0));

  const auto handed = std::make_shared<const TTrackArray>(TTrackArray{NewTrack()});
  Ttab sharing;
  sharing.ShareTracks(handed);
  // ShareTracks takes the handed array itself, as its address shows. The AddTrack after it leaves
  // handed at one track and gives the tab two.
  EXPECT_EQ(&sharing.Tracks(), handed.get());
  sharing.AddTrack(NewTrack());
  EXPECT_EQ(handed->size(), 1u);
  EXPECT_EQ(sharing.TrackCount(), 2u);
  EXPECT_EQ(Ttab().TrackCount(), 0u);
}

TEST(Tabset, SavingOverAnUnwritablePlaceReachesTheCaller) {
  test::TempDir dir;
  // The folder does not exist, so saving must throw runtime_error rather than fail silently.
  Tvrl_tabset_saver saver(dir.File("no-folder/tabset.xml"));
  saver.AddTab(MakeTab("A", {FullTrack(0)}));
  EXPECT_THROW(saver.SaveTabs(), std::runtime_error);
}

}  // namespace
}  // namespace vrl
