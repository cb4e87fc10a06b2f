/*
 * Tests the track record and the text pool that holds its texts. Each text setter keeps one shared
 * copy per distinct string. File names are split into a folder part and a name part that rejoin to
 * the exact path, and equality compares values. The pool tests check that ids are stable and
 * unique, that kept strings never move as the pool grows, and that threads interning at once agree
 * on every id.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "playlist/class_track.h"
#include "playlist/vrl_text_pool.h"

namespace vrl {
namespace {

// Only the low byte of the given number is kept: 300 is 256 + 44, -1 wraps to 255, and
// 0x1'0000'0007 keeps 7.
TEST(Track, TrackNumberKeepsItsLowEightBits) {
  const struct {
    int64_t given;
    int kept;
  } cases[] = {{0, 0}, {255, 255}, {256, 0}, {300, 44}, {-1, 255}, {0x1'0000'0007, 7}};
  for (const auto& c : cases) {
    Ttrack track;
    track.SetTrackNumber(c.given);
    EXPECT_EQ(track.TrackNumber(), c.kept) << "given " << c.given;
  }
}

using TText = std::pair<const std::string& (Ttrack::*)() const, void (Ttrack::*)(std::string)>;
// Getter and setter member pointers for every text field, so one loop can set and read them all.
const TText kTexts[] = {
    {&Ttrack::Artist, &Ttrack::SetArtist},         {&Ttrack::Title, &Ttrack::SetTitle},
    {&Ttrack::Album, &Ttrack::SetAlbum},           {&Ttrack::Year, &Ttrack::SetYear},
    {&Ttrack::Comment, &Ttrack::SetComment},       {&Ttrack::Genre, &Ttrack::SetGenre},
    {&Ttrack::Url, &Ttrack::SetUrl},               {&Ttrack::EncodedBy, &Ttrack::SetEncodedBy},
    {&Ttrack::Bitrate, &Ttrack::SetBitrate},       {&Ttrack::SampleRate, &Ttrack::SetSampleRate},
    {&Ttrack::DurationText, &Ttrack::SetDurationText}, {&Ttrack::Encoder, &Ttrack::SetEncoder},
    {&Ttrack::ChannelMode, &Ttrack::SetChannelMode}, {&Ttrack::SheetPath, &Ttrack::SetSheetPath},
};

TEST(Track, EveryTextComesBackAsSetAndFieldsStayApart) {
  Ttrack track;
  // Each field gets a text carrying its own index, so a setter writing into the wrong field shows
  // up as a mismatch.
  for (size_t i = 0; i < std::size(kTexts); ++i) (track.*kTexts[i].second)("text of field " + std::to_string(i));
  for (size_t i = 0; i < std::size(kTexts); ++i)
    EXPECT_EQ((track.*kTexts[i].first)(), "text of field " + std::to_string(i));
  // Setting a text again replaces it, an empty one included.
  for (const TText& text : kTexts) (track.*text.second)("");
  for (const TText& text : kTexts) EXPECT_EQ((track.*text.first)(), "");
  // Once every text is empty again the track equals a default-constructed one, so a default track
  // holds empty texts.
  EXPECT_EQ(track, Ttrack());
}

TEST(Track, FileNameComesBackExactlyWithItsFolderSplitOff) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"/music/artist/album/01 track.mp3", "/music/artist/album/", "01 track.mp3"},
      {"track.mp3", "", "track.mp3"},
      {"/x.mp3", "/", "x.mp3"},
      {"http://host/x", "http://host/", "x"},
      {"http://host", "http://", "host"},
      {"", "", ""},
      {"/music/", "/music/", ""},
      {"//a//b", "//a//", "b"},
      {"/m/x.y/Song.Name.flac", "/m/x.y/", "Song.Name.flac"},
  };
  // The folder part runs up to and including the last '/'. A path without one has an empty folder,
  // and a trailing '/' leaves an empty name. FileName must rejoin both parts to the exact input.
  for (const auto& c : cases) {
    Ttrack track;
    track.SetFileName(c.path);
    EXPECT_EQ(track.FileName(), c.path);
    EXPECT_EQ(track.FolderPart(), c.folder) << c.path;
    EXPECT_EQ(track.NamePart(), c.name) << c.path;
    // Setting the rejoined name on a fresh track must give an equal track, so splitting the same
    // path always gives the same parts.
    Ttrack again;
    again.SetFileName(track.FileName());
    EXPECT_EQ(again, track) << c.path;
  }
}

TEST(Track, EqualTextsShareOneCopyAndUnequalOnesDoNot) {
  Ttrack a, b;
  a.SetArtist("Same Artist");
  b.SetArtist(std::string("Same ") + "Artist");
  a.SetFileName("/music/same folder/a.mp3");
  b.SetFileName("/music/same folder/b.mp3");
  // Texts equal in value but built separately share one address, so the pool hands back its single
  // stored copy. Equal folders are shared the same way, while different names are not.
  EXPECT_EQ(&a.Artist(), &b.Artist());
  EXPECT_EQ(&a.FolderPart(), &b.FolderPart());
  EXPECT_NE(&a.NamePart(), &b.NamePart());

  b.SetArtist("Other Artist");
  b.SetFileName("/music/other folder/a.mp3");
  EXPECT_NE(&a.Artist(), &b.Artist());
  EXPECT_NE(&a.FolderPart(), &b.FolderPart());
  EXPECT_EQ(a.Artist(), "Same Artist");
  EXPECT_EQ(b.Artist(), "Other Artist");
  EXPECT_EQ(b.FileName(), "/music/other folder/a.mp3");
}

TEST(Track, EqualityComparesValues) {
  auto make = [] {
    Ttrack t;
    t.SetHasTag(true);
    t.SetArtist("A");
    t.SetTitle("T");
    t.SetDurationText("00:01:00");
    t.SetDuration(60);
    t.SetFileName("/m/f/a.mp3");
    t.SetRange(10, 20);
    t.SetGain({-6.5f, 0.9f, NAN, NAN});
    return t;
  };
  // The last two gain values are NAN in both tracks, yet the tracks compare equal, so equality
  // cannot be plain float == on them. The gain change below shows that NAN against 1.0 still
  // counts as a difference.
  EXPECT_EQ(make(), make());
  const struct {
    const char* what;
    void (*change)(Ttrack&);
  } changes[] = {
      {"artist", [](Ttrack& t) { t.SetArtist("B"); }},
      {"title", [](Ttrack& t) { t.SetTitle("U"); }},
      {"folder", [](Ttrack& t) { t.SetFileName("/m/g/a.mp3"); }},
      {"name", [](Ttrack& t) { t.SetFileName("/m/f/b.mp3"); }},
      {"no folder", [](Ttrack& t) { t.SetFileName("a.mp3"); }},
      {"duration", [](Ttrack& t) { t.SetDuration(61); }},
      {"range", [](Ttrack& t) { t.SetRange(10, 21); }},
      {"gain", [](Ttrack& t) { t.SetGain({-6.5f, 0.9f, 1.0f, NAN}); }},
      {"tag flag", [](Ttrack& t) { t.SetHasTag(false); }},
  };
  for (const auto& c : changes) {
    Ttrack changed = make();
    c.change(changed);
    // Each single change must make the track unequal, so every listed field takes part in the
    // comparison.
    EXPECT_FALSE(changed == make()) << c.what;
  }
}

TEST(TextPool, KeepsEachTextOnceAndNeverMovesIt) {
  TTextPool pool;
  // The empty text is id 0 from the start, which is why the counts below are one more than the
  // texts interned.
  EXPECT_EQ(pool.Intern(""), 0u);
  EXPECT_EQ(pool.Text(0), "");
  const uint32_t first = pool.Intern("first");
  const std::string* kept = &pool.Text(first);
  // Enough texts to fill several storage segments and grow the index.
  std::vector<uint32_t> ids;
  for (int i = 0; i < 20000; ++i) ids.push_back(pool.Intern("text " + std::to_string(i)));
  // 20002 is the empty text, "first" and the 20000 numbered texts.
  EXPECT_EQ(pool.Count(), 20002u);
  // The address taken before the growth is still valid, so stored strings are not relocated when
  // storage is added.
  EXPECT_EQ(&pool.Text(first), kept);
  EXPECT_EQ(pool.Intern("first"), first);
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(pool.Text(ids[static_cast<size_t>(i)]), "text " + std::to_string(i));
    ASSERT_EQ(pool.Intern("text " + std::to_string(i)), ids[static_cast<size_t>(i)]);
  }
  // A text with a NUL is a text of its own.
  EXPECT_NE(pool.Intern(std::string("first\0x", 7)), first);
  EXPECT_EQ(pool.Count(), 20003u);
}

// Loader threads fill records while others read texts already kept: every
// thread must get the one id of each text, and reads must never see a text
// move or change.
TEST(TextPool, ThreadsInterningAtOnceAgreeOnEveryId) {
  TTextPool pool;
  constexpr int kThreads = 4;
  constexpr int kTexts = 6000;
  const uint32_t early = pool.Intern("kept before the threads");
  std::vector<std::vector<uint32_t>> ids(kThreads, std::vector<uint32_t>(kTexts));
  std::vector<int> misreads(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<int> order(kTexts);
      for (int i = 0; i < kTexts; ++i) order[static_cast<size_t>(i)] = i;
      // Each thread interns the shared texts in its own shuffled order, so threads race to add the
      // same text at different moments.
      std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(t)));
      for (int i : order) {
        const std::string text = "shared " + std::to_string(i);
        const uint32_t id = pool.Intern(text);
        ids[static_cast<size_t>(t)][static_cast<size_t>(i)] = id;
        // A text only this thread adds, so every thread keeps growing the pool while the others
        // read.
        pool.Intern("thread " + std::to_string(t) + " own " + std::to_string(i));
        // A read of the text just interned or of the one kept before the threads counts as a
        // misread if it ever differs.
        if (pool.Text(id) != text || pool.Text(early) != "kept before the threads") ++misreads[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(misreads[static_cast<size_t>(t)], 0) << "thread " << t;
    EXPECT_EQ(ids[static_cast<size_t>(t)], ids[0]) << "thread " << t;
  }
  // The empty text, the early text, 6000 shared texts and 6000 own texts per thread: 2 + 6000 + 4
  // * 6000.
  EXPECT_EQ(pool.Count(), 2u + kTexts + kThreads * kTexts);
}

// The same through records built on several threads, as the loader and the
// window build them, with the pool every record uses.
TEST(TextPool, RecordsBuiltOnDifferentThreadsShareTheirTexts) {
  constexpr int kThreads = 3;
  std::vector<TTrackArray> built(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&built, t] {
      for (int i = 0; i < 500; ++i) {
        TrackRef track = NewTrack();
        // i % 50 gives 50 distinct artists and folders, so row i in every thread's array names the
        // same artist and folder, while the file name differs by thread.
        track->SetArtist("threaded artist " + std::to_string(i % 50));
        track->SetFileName("/threaded/folder " + std::to_string(i % 50) + "/t" + std::to_string(t) + ".mp3");
        built[static_cast<size_t>(t)].push_back(std::move(track));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 1; t < kThreads; ++t) {
    for (size_t i = 0; i < 500; ++i) {
      const Ttrack& a = *built[0][i];
      const Ttrack& b = *built[static_cast<size_t>(t)][i];
      // The same address across arrays built on different threads means all records intern through
      // one pool.
      ASSERT_EQ(&a.Artist(), &b.Artist()) << i;
      ASSERT_EQ(&a.FolderPart(), &b.FolderPart()) << i;
      ASSERT_EQ(b.FileName(), "/threaded/folder " + std::to_string(i % 50) + "/t" + std::to_string(t) + ".mp3");
    }
  }
}

}  // namespace
}  // namespace vrl
