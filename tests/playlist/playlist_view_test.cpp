// The playlist frame on screen: what its list shows, how clicks, keys and
// drags reach the rows, and that foreign drags go on to the window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "playlist/frm_playlist.h"
#include "playlist/vrl_playlist_collation.h"
#include "playlist/vrl_playlist_model.h"
#include "playlist/vrl_playlist_search.h"
#include "playlist/vrl_playlist_view.h"
#include "tests/playlist/seeded_draw.h"

namespace vrl {
namespace {

// Builds a tagged track. The duration is given as display text, not as a number.
TrackRef Tagged(const std::string& artist, const std::string& title, const std::string& album,
                const std::string& year, const std::string& duration, const std::string& file) {
  TrackRef t = NewTrack();
  t->SetHasTag(true);
  t->SetArtist(artist);
  t->SetTitle(title);
  t->SetAlbum(album);
  t->SetYear(year);
  t->SetDurationText(duration);
  t->SetFileName(file);
  return t;
}

// Builds an untagged track with only a file name and a duration text.
TrackRef Untagged(const std::string& file, const std::string& duration = "00:02:00") {
  TrackRef t = NewTrack();
  t->SetFileName(file);
  t->SetDurationText(duration);
  return t;
}

// n untagged tracks with distinct file names, so that each one can be found again by identity in
// Order.
TTrackArray Files(int32_t n) {
  TTrackArray tracks;
  for (int32_t i = 0; i < n; ++i) tracks.push_back(Untagged("/music/t" + std::to_string(i) + ".mp3"));
  return tracks;
}

TTrackArray TaggedTracks(int32_t n) {
  TTrackArray tracks;
  for (int32_t i = 0; i < n; ++i)
    tracks.push_back(Tagged("Artist " + std::to_string(i), "Title " + std::to_string(i), "Album", "2004",
                            "00:03:30", "/music/" + std::to_string(i) + ".mp3"));
  return tracks;
}

// The main window's stand-in: takes dropped files and records them.
class TDropWindow : public QWidget {
 public:
  // Accepts drops so that drags the list passes on have somewhere to land.
  TDropWindow() { setAcceptDrops(true); }
  // Counts drag entries that reach the window; drag tests use it to show whether the list kept a
  // drag or passed it on.
  int Enters = 0;
  QList<QUrl> Dropped;

 protected:
  // Takes only drags that carry URLs, as a file drop would.
  void dragEnterEvent(QDragEnterEvent* event) override {
    ++Enters;
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  // Records the dropped URLs so tests can check that they arrived.
  void dropEvent(QDropEvent* event) override {
    Dropped = event->mimeData()->urls();
    event->acceptProposedAction();
  }
};

// One request the frame made: the row number and the track it passed.
struct Asked {
  int32_t Row;
  TrackRef Track;
};

// A frame filling a shown window, as on a tab page.
struct TShownFrame {
  // Declared before Frame because Frame is created with &Window as its parent; Window then owns
  // and deletes it.
  TDropWindow Window;
  Tfrm_PlaylistForm* Frame;
  QTreeView* List;
  std::vector<Asked> SelectAsked, PlayAsked;

  // SeededDraw makes the frame's shuffles repeatable; the window is shown so that clicks, geometry
  // and grabs are real.
  explicit TShownFrame(const TPlaylistLook& look = {}, QSize size = {600, 400})
      : Frame(new Tfrm_PlaylistForm(look, &Window, test::SeededDraw())), List(Frame->listbox1()) {
    auto* layout = new QVBoxLayout(&Window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Frame);
    Window.resize(size);
    Window.show();
    // Waits until the window is on screen, because visualRect and grab give nothing usable before
    // that.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
  }

  // Both requests answered by the given values and recorded.
  void Answer(bool select, bool play) {
    // The returned value decides whether a clicked row becomes current. Either way the call is
    // recorded.
    Frame->OnSelectRequest = [this, select](Tfrm_PlaylistForm&, const TrackRef& track, int32_t row) {
      SelectAsked.push_back({row, track});
      return select;
    };
    // The returned value decides whether the row starts playing; the call is recorded.
    Frame->OnPlayRequest = [this, play](Tfrm_PlaylistForm&, const TrackRef& track, int32_t row) {
      PlayAsked.push_back({row, track});
      return play;
    };
  }

  // Reads one cell of the list's model, in display text by default or in a custom role such as
  // DetailRole.
  QString Text(int32_t row, int column, int role = Qt::DisplayRole) const {
    return List->model()->index(row, column).data(role).toString();
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (int32_t i = 0; i < List->model()->rowCount(); ++i) captions.push_back(Text(i, 0).toStdString());
    return captions;
  }
  // A point in the row's own line, over the artist and title.
  QPoint At(int32_t row) const {
    const QRect cell = List->visualRect(List->model()->index(row, 1));
    return {cell.left() + 20, cell.top() + 8};
  }
  void Click(int32_t row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(List->viewport(), Qt::LeftButton, modifiers, At(row));
  }
  // Rows the list shows selected; they must be the rows' selection.
  std::vector<int32_t> Shown() const {
    std::vector<int32_t> shown;
    for (int32_t i = 0; i < List->model()->rowCount(); ++i)
      if (List->selectionModel()->isRowSelected(i, {})) shown.push_back(i);
    EXPECT_EQ(shown, Frame->SelectedRows()) << "the list shows another selection than the rows hold";
    return shown;
  }
  // Row order as indices into tracks.
  std::vector<int32_t> Order(const TTrackArray& tracks) const {
    std::vector<int32_t> order;
    for (const TrackRef& t : Frame->GetTracks())
      order.push_back(static_cast<int32_t>(std::find(tracks.begin(), tracks.end(), t) - tracks.begin()));
    return order;
  }
  void DoubleClick(int32_t row) {
    // The platform's sequence: press, release, double click, release.
    QTest::mouseClick(List->viewport(), Qt::LeftButton, Qt::NoModifier, At(row));
    QTest::mouseDClick(List->viewport(), Qt::LeftButton, Qt::NoModifier, At(row));
    QTest::mouseRelease(List->viewport(), Qt::LeftButton, Qt::NoModifier, At(row));
  }
  // Grabs the viewport as a picture in a fixed pixel format, so that pixel values compare
  // directly.
  QImage Picture() const { return List->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// A drag entering the list, moving to at and dropping there, as the
// platform delivers it.
void DragOnto(QWidget* viewport, QMimeData* data, QPoint at) {
  QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  QDropEvent drop(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
}

std::unique_ptr<QMimeData> RowDrag(QTreeView* list) {
  // Calls the view's own drag-data builder; the caller owns the result.
  return std::unique_ptr<QMimeData>(static_cast<TPlaylistView*>(list)->MakeDragData());
}

// A pixel counts as detail blue when blue is strong and red and green are low, which leaves room
// for antialiased text.
bool IsDetailBlue(QRgb p) { return qBlue(p) > 200 && qRed(p) < 110 && qGreen(p) < 110; }

// Pixels of rect in the detail colour (default blue).
int BluePixels(const QImage& image, const QRect& rect) {
  int n = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (image.rect().contains(x, y) && IsDetailBlue(image.pixel(x, y))) ++n;
  return n;
}

// --- What the list shows ------------------------------------------------------------

TEST(PlaylistView, ShowsEachRowsTextsInItsColumnsAndDetailLine) {
  TShownFrame f;
  EXPECT_EQ(f.List->objectName(), "listbox1");
  f.Frame->AddTracks({Tagged("Nina", "Sonne", "Blaues Album", "2003", "00:03:12", "/m/a.mp3"),
                      Untagged("/m/Some Band/02 Song.ogg", "00:01:05")});
  ASSERT_EQ(f.List->model()->rowCount(), 2);
  ASSERT_EQ(f.List->model()->columnCount(), 3);
  // Tagged rows show " artist - title" with a leading space. Untagged rows show the file name
  // without its folder and extension.
  EXPECT_EQ(f.Text(0, 0), "#1");
  EXPECT_EQ(f.Text(0, 1), " Nina - Sonne");
  EXPECT_EQ(f.Text(0, 2), "00:03:12");
  EXPECT_EQ(f.Text(0, 0, TPlaylistModel::DetailRole), "Blaues Album (2003)");
  EXPECT_EQ(f.Text(1, 0), "#2");
  EXPECT_EQ(f.Text(1, 1), "02 Song");
  EXPECT_EQ(f.Text(1, 2), "00:01:05");
  // The detail line is "album (year)", and empty when both are missing.
  EXPECT_EQ(f.Text(1, 0, TPlaylistModel::DetailRole), "") << "no bare \"()\" without album and year";
  EXPECT_EQ(f.Frame->FileNames(), (std::vector<std::string>{"/m/a.mp3", "/m/Some Band/02 Song.ogg"}));

  // The list reads the rows themselves: a replaced track shows at once.
  f.Frame->ReplaceTracks({nullptr, Tagged("Ute", "Mond", "Nacht", "1999", "00:04:00", "/m/b.mp3")});
  EXPECT_EQ(f.Text(1, 1), " Ute - Mond");
  EXPECT_EQ(f.Text(1, 0), "#2");
}

TEST(PlaylistView, ColumnsKeepTheirWidthsAndTheMiddleOneTakesTheRest) {
  TShownFrame f({}, {500, 300});
  f.Frame->AddTracks(Files(3));
  QHeaderView* header = f.List->header();
  // Column 0 is 75 pixels and column 2 is 60; column 1 gets the viewport width minus 135.
  EXPECT_TRUE(f.List->isHeaderHidden());
  const int width = f.List->viewport()->width();
  EXPECT_EQ(header->sectionSize(0), 75);
  EXPECT_EQ(header->sectionSize(2), 60);
  EXPECT_EQ(header->sectionSize(1), width - 135);

  // The frame undoes attempts to resize the outer columns.
  header->resizeSection(0, 200);
  header->resizeSection(2, 10);
  EXPECT_EQ(header->sectionSize(0), 75);
  EXPECT_EQ(header->sectionSize(2), 60);

  // A window 200 pixels wider gives column 1 all of the extra width. QTRY_COMPARE waits for the
  // layout to settle.
  f.Window.resize(700, 300);
  QTRY_COMPARE(f.List->viewport()->width(), width + 200);
  EXPECT_EQ(header->sectionSize(1), width + 200 - 135);
}

TEST(PlaylistView, CaptionsAreRenumberedOnAdditionOnly) {
  TShownFrame f;
  f.Frame->AddTracks(Files(9));
  // Captions are padded to the digits of the row count, so the tenth row turns "#1" into "#01".
  EXPECT_EQ(f.Captions(), (std::vector<std::string>{"#1", "#2", "#3", "#4", "#5", "#6", "#7", "#8", "#9"}));
  f.Frame->AddTracks(Files(1));
  EXPECT_EQ(f.Captions(),
            (std::vector<std::string>{"#01", "#02", "#03", "#04", "#05", "#06", "#07", "#08", "#09", "#10"}));

  f.Frame->RemoveRows(true);
  f.Frame->AddTracks(Files(5));
  f.Click(2);
  // Removing row 2 leaves the gap in the numbers ("#3" is gone); only the next addition renumbers
  // the rows.
  f.Frame->RemoveRows(false);
  EXPECT_EQ(f.Captions(), (std::vector<std::string>{"#1", "#2", "#4", "#5"}));
  f.Frame->AddTracks(Files(1));
  EXPECT_EQ(f.Captions(), (std::vector<std::string>{"#1", "#2", "#3", "#4", "#5"}));
}

TEST(PlaylistView, RowHeightsFollowTheDetailSetting) {
  struct Case {
    bool detail;
    int rowHeight, detailHeight, expected;
  };
  // In detail view the row height is kept between 4 and 400. Without detail view every row is 20
  // pixels, whatever the two heights say.
  for (const Case c : {Case{true, 40, 20, 40}, Case{true, 56, 16, 56}, Case{false, 40, 20, 20},
                       Case{false, 90, 30, 20}, Case{true, 100000, 20, 400}, Case{true, -5, 20, 4}}) {
    TPlaylistLook look;
    look.DetailView = c.detail;
    look.RowHeight = c.rowHeight;
    look.DetailHeight = c.detailHeight;
    TShownFrame f(look);
    f.Frame->AddTracks(Files(3));
    const QRect first = f.List->visualRect(f.List->model()->index(0, 1));
    const QRect second = f.List->visualRect(f.List->model()->index(1, 1));
    EXPECT_EQ(first.height(), c.expected) << c.detail << " " << c.rowHeight;
    EXPECT_EQ(second.top() - first.top(), c.expected) << c.detail << " " << c.rowHeight;
  }

  // A new look measures the rows again.
  TShownFrame f;
  f.Frame->AddTracks(Files(3));
  TPlaylistLook plain;
  plain.DetailView = false;
  // Changing the look re-measures existing rows, so row 1 then starts at 20.
  f.Frame->SetLook(plain);
  EXPECT_EQ(f.List->visualRect(f.List->model()->index(1, 0)).top(), 20);
}

TEST(PlaylistView, DetailLineIsDrawnUnderEachRowInTheDetailColour) {
  for (const bool detail : {true, false}) {
    SCOPED_TRACE(detail ? "detail view" : "no detail view");
    TPlaylistLook look;
    look.DetailView = detail;
    TShownFrame f(look);
    f.Frame->AddTracks(TaggedTracks(4));
    const QImage picture = f.Picture();
    for (int32_t row = 0; row < 4; ++row) {
      QRect rowRect = f.List->visualRect(f.List->model()->index(row, 0));
      rowRect.setRight(picture.width() - 1);
      // The main line is the row minus its 20-pixel detail line, or the whole row when detail view
      // is off.
      const QRect mainLine(0, rowRect.top(), picture.width(), rowRect.height() - (detail ? 20 : 0));
      EXPECT_EQ(BluePixels(picture, mainLine), 0) << row;
      if (!detail) continue;
      const QRect detailLine(0, rowRect.bottom() - 19, picture.width(), 20);
      // The detail text starts 80 pixels in, so blue must appear right of x = 80 and nowhere left
      // of it.
      EXPECT_GT(BluePixels(picture, detailLine.adjusted(80, 0, 0, 0)), 20) << row;
      EXPECT_EQ(BluePixels(picture, QRect(0, detailLine.top(), 80, 20)), 0) << "indented 80 pixels, row " << row;
    }
    if (!detail) {
      EXPECT_EQ(BluePixels(picture, picture.rect()), 0);
    }
  }
}

TEST(PlaylistView, EvenRowsAreTintedAndTheBackgroundIsTheListColour) {
  TPlaylistLook look;
  look.TrackColor = QColor(200, 230, 200);
  look.BackColor = QColor(30, 30, 60);
  TShownFrame f(look);
  f.Frame->AddTracks(Files(3));
  const QImage picture = f.Picture();
  auto colourAt = [&](int32_t row) {
    const QRect cell = f.List->visualRect(f.List->model()->index(row, 2));
    return QColor(picture.pixel(cell.left() + 1, cell.bottom() - 1));
  };
  // Rows 0 and 2 take the track colour and row 1 stays white. The pixel is read near the
  // bottom-left of the length cell.
  EXPECT_EQ(colourAt(0), look.TrackColor);
  EXPECT_EQ(colourAt(1), QColor(Qt::white));
  EXPECT_EQ(colourAt(2), look.TrackColor);
  // The area below the last row shows the list's background colour.
  EXPECT_EQ(QColor(picture.pixel(10, picture.height() - 2)), look.BackColor) << "below the last row";
}

TEST(PlaylistView, PlayingImageShowsOnTheCurrentRowOnly) {
  TShownFrame f;
  f.Frame->AddTracks(Files(5));
  f.Frame->SetCurrent(2);
  // The image area of a row: left in the caption column, over the full row.
  auto imageArea = [&](const QImage& picture, int32_t row) {
    const QRect cell = f.List->visualRect(f.List->model()->index(row, 0));
    // A 24 by 24 square near the left of the caption cell, where the playing image is drawn.
    return picture.copy(cell.left() + 2, cell.top() + 8, 24, 24);
  };
  auto isPlain = [](const QImage& area) {
    for (int y = 0; y < area.height(); ++y)
      for (int x = 0; x < area.width(); ++x)
        if (area.pixel(x, y) != area.pixel(0, 0)) return false;
    return true;
  };

  f.Frame->SetPlaying(true);
  QImage picture = f.Picture();
  for (int32_t row = 0; row < 5; ++row) {
    // ImageRole is 1 only on the current row while playing; stopping clears the image again.
    EXPECT_EQ(f.List->model()->index(row, 0).data(TPlaylistModel::ImageRole).toInt(), row == 2 ? 1 : 0);
    EXPECT_EQ(isPlain(imageArea(picture, row)), row != 2) << row;
  }

  f.Frame->SetPlaying(false);
  picture = f.Picture();
  EXPECT_TRUE(isPlain(imageArea(picture, 2)));
}

// --- Selection, clicks and keys --------------------------------------------------------

TEST(PlaylistView, ClickAsksTheWindowAndTheListShowsTheRowsSelection) {
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepted" : "refused");
    TShownFrame f;
    const TTrackArray tracks = Files(6);
    f.Frame->AddTracks(tracks);
    f.Answer(accept, true);
    // SetCurrent selects row 1 without making a request; only user actions make requests.
    f.Frame->SetCurrent(1);
    EXPECT_EQ(f.Shown(), std::vector<int32_t>{1});
    EXPECT_TRUE(f.SelectAsked.empty()) << "the frame's own selection asks nobody";

    f.Click(4);
    ASSERT_EQ(f.SelectAsked.size(), 1u) << accept;
    EXPECT_EQ(f.SelectAsked[0].Row, 4);
    EXPECT_EQ(f.SelectAsked[0].Track, tracks[4]);
    // Only an accepted click moves the cursor and play position; a refused one still changes the
    // selection.
    EXPECT_EQ(f.Frame->GetCurrentIndex(), accept ? 4 : 1);
    EXPECT_EQ(f.Frame->Rows().PlayPosition(), accept ? 4 : 1);
    // A refused row stays selected (the user may still remove or move it);
    // only the cursor stays behind.
    EXPECT_EQ(f.Shown(), std::vector<int32_t>{4}) << accept;

    // Next moves from the cursor (4 or 1), and selects the new row without asking.
    f.Frame->Next();
    EXPECT_EQ(f.Shown(), std::vector<int32_t>{accept ? 5 : 2});
    EXPECT_EQ(f.SelectAsked.size(), 1u);
  }
}

TEST(PlaylistView, ModifiersAndArrowKeysSelectAsInAnyList) {
  TShownFrame f;
  f.Frame->AddTracks(Files(10));
  f.Answer(true, true);

  f.Click(1);
  f.Click(3, Qt::ControlModifier);
  EXPECT_EQ(f.Shown(), (std::vector<int32_t>{1, 3}));
  // Shift extends from the last click and keeps what Ctrl added before.
  f.Click(6, Qt::ShiftModifier);
  EXPECT_EQ(f.Shown(), (std::vector<int32_t>{1, 3, 4, 5, 6}));
  f.Click(4, Qt::ControlModifier);
  EXPECT_EQ(f.Shown(), (std::vector<int32_t>{1, 3, 5, 6}));

  f.Click(7);
  f.SelectAsked.clear();
  // From row 7 two Down keys go to row 9 and make it current, since requests are accepted.
  QTest::keyClick(f.List, Qt::Key_Down);
  QTest::keyClick(f.List, Qt::Key_Down);
  EXPECT_EQ(f.Shown(), std::vector<int32_t>{9});
  EXPECT_EQ(f.Frame->GetCurrentIndex(), 9);
  // Shift+Up extends to {8, 9} and asks about row 8, the row the cursor moved to.
  QTest::keyClick(f.List, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(f.Shown(), (std::vector<int32_t>{8, 9}));
  ASSERT_FALSE(f.SelectAsked.empty());
  EXPECT_EQ(f.SelectAsked.back().Row, 8);

  // Enter plays the first selected row, as a double click does.
  QTest::keyClick(f.List, Qt::Key_Return);
  ASSERT_EQ(f.PlayAsked.size(), 1u);
  EXPECT_EQ(f.PlayAsked[0].Row, 8);
}

TEST(PlaylistView, RangesAndSelectAllAskTheWindowOnceForTheRowTheUserWentTo) {
  TShownFrame f;
  f.Frame->AddTracks(Files(10));
  // Every request is accepted, so the asked row also becomes current.
  f.Answer(true, true);  // stopped: every choice becomes current
  struct Step {
    const char* what;
    std::function<void()> act;
    int32_t asked;
    std::vector<int32_t> shown;
  };
  // A range asks once, for the row the user moved to, not for every row it selects. Shift+Home
  // asks for row 0, and Ctrl+A asks for row 9.
  const Step steps[] = {
      {"click", [&] { f.Click(2); }, 2, {2}},
      {"shift+click down", [&] { f.Click(7, Qt::ShiftModifier); }, 7, {2, 3, 4, 5, 6, 7}},
      {"click", [&] { f.Click(8); }, 8, {8}},
      {"shift+click up", [&] { f.Click(3, Qt::ShiftModifier); }, 3, {3, 4, 5, 6, 7, 8}},
      {"shift+home", [&] { QTest::keyClick(f.List, Qt::Key_Home, Qt::ShiftModifier); }, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"select all", [&] { QTest::keyClick(f.List, Qt::Key_A, Qt::ControlModifier); }, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"click in the selection", [&] { f.Click(4); }, 4, {4}},
  };
  for (const Step& step : steps) {
    f.SelectAsked.clear();
    step.act();
    ASSERT_EQ(f.SelectAsked.size(), 1u) << step.what;
    EXPECT_EQ(f.SelectAsked[0].Row, step.asked) << step.what;
    EXPECT_EQ(f.Frame->GetCurrentIndex(), step.asked) << step.what;
    EXPECT_EQ(f.Shown(), step.shown) << step.what;
  }
}

TEST(PlaylistView, CursorMovesOfTheFrameScrollTheRowIntoView) {
  TShownFrame f({}, {400, 200});
  f.Frame->AddTracks(Files(500));
  // Setting the cursor scrolls row 420 into the 200-pixel-high view.
  f.Frame->SetCurrent(420);
  const QRect row = f.List->visualRect(f.List->model()->index(420, 0));
  EXPECT_TRUE(f.List->viewport()->rect().contains(row)) << row.top();
  // Keys go on from the row the frame selected.
  f.Answer(true, true);
  // Keys go on from the row the frame set, so Down selects row 421.
  QTest::keyClick(f.List, Qt::Key_Down);
  EXPECT_EQ(f.Shown(), std::vector<int32_t>{421});
}

TEST(PlaylistView, DoubleClickAsksToPlayTheRow) {
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepted" : "refused");
    TShownFrame f;
    const TTrackArray tracks = Files(5);
    f.Frame->AddTracks(tracks);
    f.Frame->SetCurrent(0);
    // With selection refused, the click that opens a double click leaves the cursor on row 0; only
    // the play request decides.
    f.Answer(false, accept);  // playing: a mere selection does not move the cursor

    f.DoubleClick(3);
    ASSERT_EQ(f.PlayAsked.size(), 1u) << accept;
    EXPECT_EQ(f.PlayAsked[0].Row, 3);
    EXPECT_EQ(f.PlayAsked[0].Track, tracks[3]);
    EXPECT_EQ(f.Frame->GetCurrentIndex(), accept ? 3 : 0);
    // An accepted play makes row 3 current and playing and gives it the image. A refusal changes
    // none of these.
    EXPECT_EQ(f.Frame->Rows().IsPlaying(), accept);
    EXPECT_EQ(f.List->model()->index(3, 0).data(TPlaylistModel::ImageRole).toInt(), accept ? 1 : 0);
  }
}

TEST(PlaylistView, WithoutRequestsClicksSelectButNeitherMoveNorPlay) {
  TShownFrame f;
  // Random mode is set, so the test can show the shuffled order is left alone.
  f.Frame->SetPlayMode(pmRandom);
  f.Frame->AddTracks(Files(5));
  const std::vector<int32_t> order = f.Frame->Rows().PlayOrder().Order();
  f.Click(3);
  f.DoubleClick(2);
  EXPECT_EQ(f.Shown(), std::vector<int32_t>{2});
  // Without callbacks the cursor stays at -1 and nothing plays. The list still shows the clicked
  // selection.
  EXPECT_EQ(f.Frame->GetCurrentIndex(), -1);
  EXPECT_EQ(f.Frame->Rows().PlayPosition(), -1);
  EXPECT_EQ(f.Frame->Rows().PlayOrder().Order(), order);
  EXPECT_FALSE(f.Frame->Rows().IsPlaying());
}

TEST(PlaylistView, RequestThatRemovesRowsDuringARangeSelectionLeavesListAndRowsAgreeing) {
  TShownFrame f;
  const TTrackArray tracks = Files(8);
  f.Frame->AddTracks(tracks);
  f.Click(0);
  bool removed = false;
  // std::exchange lets only the first request remove rows, so later clicks behave normally.
  f.Frame->OnSelectRequest = [&removed](Tfrm_PlaylistForm& frame, const TrackRef&, int32_t) {
    if (!std::exchange(removed, true)) frame.RemoveRows(false);
    return true;
  };
  // Shift+click selects rows 0 to 5 and asks about row 5. The handler then removes all six rows
  // inside the request, which leaves tracks 6 and 7 and no selection.
  f.Click(5, Qt::ShiftModifier);
  EXPECT_EQ(f.Order(tracks), (std::vector<int32_t>{6, 7}));
  EXPECT_TRUE(f.Shown().empty());
  // A later click works, which shows that the list and the rows still agree after the removal.
  f.Click(1);
  EXPECT_EQ(f.Shown(), std::vector<int32_t>{1});
}

// --- The rows' entry for several rows at once ----------------------------------------------

TEST(PlaylistRows, SeveralRowsChangedAtOnceAskOnlyForTheFocusRow) {
  struct Case {
    const char* what;
    std::vector<int32_t> off, on;
    int32_t focus;
    bool accept;
    std::vector<int32_t> asked;
    int32_t current;
    std::vector<int32_t> selected;
  };
  // Row 1 is current and selected; rows 3 and 4 are selected too.
  const Case cases[] = {
      {"range accepted", {}, {5, 6, 7}, 7, true, {7}, 7, {1, 3, 4, 5, 6, 7}},
      {"range refused", {}, {5, 6, 7}, 5, false, {5}, 1, {1, 3, 4, 5, 6, 7}},
      {"deselections", {1, 3, 4}, {}, 4, true, {4}, 4, {}},
      {"focus on the current row", {1, 3}, {}, 1, true, {}, 1, {4}},
      {"focus on an unchanged row", {}, {6}, 3, true, {3}, 3, {1, 3, 4, 6}},
      {"focus outside the rows", {}, {6}, 9, true, {}, 1, {1, 3, 4, 6}},
      {"invalid and unchanged rows", {-1, 8, 2}, {40, 3, -7}, 3, true, {}, 1, {1, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tvrl_playlist_rows rows;
    rows.AddTracks(Files(8));
    rows.SetCurrent(1);
    rows.UserSetSelected(3, true);
    rows.UserSetSelected(4, true);
    std::vector<int32_t> asked;
    rows.OnSelectRequest = [&](Tvrl_playlist_rows&, const TrackRef& track, int32_t row) {
      // The track passed in must be the track of the asked row.
      EXPECT_EQ(track, rows.GetTracks()[static_cast<size_t>(row)]);
      asked.push_back(row);
      return c.accept;
    };
    int notices = 0;
    // Counts selection notices; a change to several rows must send at most one.
    rows.OnRowsChanged = [&](const TRowsChange& change) { notices += change.What == TRowsChange::Selection; };

    rows.UserSetSelectedRows(c.off, c.on, c.focus);
    EXPECT_EQ(asked, c.asked) << c.what;
    EXPECT_EQ(rows.GetCurrentIndex(), c.current) << c.what;
    EXPECT_EQ(rows.PlayPosition(), c.current) << c.what;
    EXPECT_EQ(std::vector<int32_t>(rows.SelectedRows().begin(), rows.SelectedRows().end()), c.selected) << c.what;
    // IsSelected and SelectedRows must agree row by row.
    for (int32_t i = 0; i < rows.RowCount(); ++i)
      EXPECT_EQ(rows.IsSelected(i), rows.SelectedRows().count(i) == 1) << c.what << " row " << i;
    EXPECT_LE(notices, 1) << c.what << ": one notice for the whole change";
  }
}

// --- Drag and drop ------------------------------------------------------------------------

TEST(PlaylistView, DraggingSelectedRowsMovesThemBeforeTheTargetRow) {
  struct Case {
    int32_t onto;  // -1: below the last row
    std::vector<int32_t> order;
    std::vector<std::string> captions;
  };
  // Rows 1 and 3 are selected. Dropping onto 0 gives 1,3,0,2,4, onto 4 gives 0,2,1,3,4, and below
  // the last row gives 0,2,4,1,3. Dropping onto the selected row 3 leaves the order as it was.
  for (const Case& c : {Case{3, {0, 1, 2, 3, 4}, {"#1", "#2", "#3", "#4", "#5"}},
                        Case{-1, {0, 2, 4, 1, 3}, {"#1", "#2", "#3", "#4", "#5"}},
                        Case{0, {1, 3, 0, 2, 4}, {"#1", "#2", "#3", "#4", "#5"}},
                        Case{4, {0, 2, 1, 3, 4}, {"#1", "#2", "#3", "#4", "#5"}}}) {
    TShownFrame f;
    const TTrackArray tracks = Files(5);
    f.Frame->AddTracks(tracks);
    f.Click(1);
    f.Click(3, Qt::ControlModifier);
    const QRect last = f.List->visualRect(f.List->model()->index(4, 1));
    // 15 pixels below the last row's cell is empty list area, which counts as "after the last
    // row".
    const QPoint at = c.onto < 0 ? QPoint(last.left() + 20, last.bottom() + 15) : f.At(c.onto);
    auto data = RowDrag(f.List);
    DragOnto(f.List->viewport(), data.get(), at);
    EXPECT_EQ(f.Order(tracks), c.order) << c.onto;
    EXPECT_EQ(f.Captions(), c.captions) << c.onto << ": renumbered after the move";
    // The list handles its own rows' drags, so the window never sees them.
    EXPECT_EQ(f.Window.Enters, 0) << "the list took its own drag";
  }
}

TEST(PlaylistView, DragsFromElsewhereGoOnToTheWindow) {
  TShownFrame f;
  const TTrackArray tracks = Files(5);
  f.Frame->AddTracks(tracks);
  f.Click(1);
  // A second, unshown frame acts as the source of another list's row drag.
  Tfrm_PlaylistForm other({});
  other.AddTracks(Files(2));

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/music/new.mp3")});
  // A file drag is passed on to the window, which records the URL; the rows do not change.
  DragOnto(f.List->viewport(), &files, f.At(3));
  EXPECT_EQ(f.Window.Dropped, QList<QUrl>{QUrl::fromLocalFile("/music/new.mp3")});
  EXPECT_EQ(f.Order(tracks), (std::vector<int32_t>{0, 1, 2, 3, 4}));

  auto rowsOfOther = RowDrag(other.listbox1());
  // Row data from another frame is passed on as well, so the window sees both drags; rows move
  // only on drags from their own list.
  DragOnto(f.List->viewport(), rowsOfOther.get(), f.At(3));
  EXPECT_EQ(f.Window.Enters, 2) << "the window saw both drags";
  EXPECT_EQ(f.Order(tracks), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

// --- Playlist tools -------------------------------------------------------------------

TEST(PlaylistView, FilterShowsMatchingRowsAndClicksReachTheirRows) {
  TShownFrame f;
  f.Answer(true, true);
  const TTrackArray tracks = {Tagged("\xC3\x89" "dith Piaf", "La Vie en rose", "Best", "1950", "00:03:00", "/m/a.mp3"),
                              Tagged("Other", "Song", "Caf\xC3\xA9 Society", "2000", "00:03:00", "/m/b.mp3"),
                              Tagged("EDITH", "Cafe Noir", "", "", "00:03:00", "/m/c.mp3"),
                              Untagged("/m/Edith live.ogg")};
  f.Frame->AddTracks(tracks);

  // Both words must match after folding. Only row 2 has "edith" and "cafe" together, because row
  // 1's "Café" comes without "edith".
  f.Frame->SetFilter(QStringLiteral("edith  CAF\u00C9"));
  ASSERT_TRUE(f.Frame->Filtered());
  EXPECT_EQ(f.Frame->ShownRows(), (std::vector<int32_t>{2}));
  f.Frame->SetFilter(QStringLiteral("\u00E9dith"));
  // The folded query matches the accented artist, the upper-case one and the file name "Edith
  // live".
  EXPECT_EQ(f.Frame->ShownRows(), (std::vector<int32_t>{0, 2, 3}));
  ASSERT_EQ(f.List->model()->rowCount(), 3);
  EXPECT_EQ(f.Text(1, 1), QStringLiteral(" EDITH - Cafe Noir"));
  EXPECT_EQ(f.Frame->GetTracks(), tracks) << "filtering leaves the rows as they are";

  f.Click(1);
  ASSERT_EQ(f.SelectAsked.size(), 1u);
  // List row 1 is the rows' row 2, so the request and the selection use the rows' number.
  EXPECT_EQ(f.SelectAsked[0].Row, 2) << "the list's second row is the rows' third";
  EXPECT_EQ(f.Frame->SelectedRows(), (std::vector<int32_t>{2}));
  EXPECT_TRUE(f.List->selectionModel()->isRowSelected(1, {}));

  // Later changes of the rows are filtered too.
  f.Frame->AddTracks({Untagged("/m/edith again.mp3"), Untagged("/m/nobody.mp3")});
  EXPECT_EQ(f.Frame->ShownRows(), (std::vector<int32_t>{0, 2, 3, 4}));
  f.Frame->Rows().Sort(skReverse);
  // Reversing six rows maps row i to 5 - i, so {0, 2, 3, 4} become {1, 2, 3, 5}. The selected
  // track (old row 2) is now row 3, which is list row 2.
  EXPECT_EQ(f.Frame->ShownRows(), (std::vector<int32_t>{1, 2, 3, 5}));
  EXPECT_TRUE(f.List->selectionModel()->isRowSelected(2, {})) << "the selected track is still shown selected";

  f.Frame->SetFilter({});
  EXPECT_FALSE(f.Frame->Filtered());
  EXPECT_EQ(f.List->model()->rowCount(), 6);
  // Clearing the filter shows all six rows again, and the selection stays on row 3.
  EXPECT_EQ(f.Shown(), (std::vector<int32_t>{3}));
}

TEST(PlaylistView, SortingFollowsTheUsersLocale) {
  const std::vector<std::string> titles = {"fig", "\xC3\xA9" "clair", "Track 10", "Eagle", "track 2", "", "Zebra"};
  TTrackArray tracks;
  for (const std::string& title : titles) tracks.push_back(Tagged("", title, "", "", "", "/m/" + title));
  Tvrl_playlist_rows rows;
  rows.AddTracks(tracks);
  // RankTextsCollated orders by the locale: accented letters sit beside their base letter, digit
  // runs go by value, case is ignored, and the empty title goes last.
  rows.Sort(skTitle, RankTextsCollated);
  std::vector<std::string> sorted;
  for (const TrackRef& t : rows.GetTracks()) sorted.push_back(t->Title());
  EXPECT_EQ(sorted, (std::vector<std::string>{"Eagle", "\xC3\xA9" "clair", "fig", "track 2", "Track 10", "Zebra", ""}));
}

// The locale's own alphabet decides: Swedish puts "Ã¥" after "z", German
// beside "a". Case alone makes no difference, and bytes that are no UTF-8
// still get a place.
TEST(PlaylistView, RankingTakesTheLocalesAlphabet) {
  // Equal texts ignoring case share a rank, ranks count up without gaps, and the bytes that are
  // not UTF-8 still get a rank.
  const std::vector<std::string_view> texts = {"zebra", "\xC3\xA5sa", "apa", "APA", "b\xFF\xFEx"};
  const struct {
    const char* locale;
    std::vector<int32_t> ranks;
  } cases[] = {
      {"sv_SE", {2, 3, 0, 0, 1}},
      {"de_DE", {3, 1, 0, 0, 2}},
  };
  // Keeps the default locale and restores it afterwards, so later tests do not run under the last
  // locale set here.
  const QLocale before;
  for (const auto& c : cases) {
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    EXPECT_EQ(RankTextsCollated(texts), c.ranks) << c.locale;
  }
  QLocale::setDefault(before);
}

TEST(PlaylistView, SearchTextsAreFoldedForMatching) {
  // Folding lowercases, removes accent marks, splits the fi ligature into two letters and keeps
  // newlines.
  const std::pair<const char*, const char*> cases[] = {
      {"\xC3\x89" "dith", "edith"},     {"CAF\xC3\x89", "cafe"},     {"\xC3\x85" "ngstr\xC3\xB6m", "angstrom"},
      {"\xEF\xAC\x81n", "fin"},       // the ligature fi
      {"a\nB", "a\nb"},                {"", ""},
  };
  for (const auto& [text, folded] : cases) EXPECT_EQ(FoldForSearch(text), folded) << text;
}

TEST(PlaylistView, SearchFieldKeys) {
  TPlaylistSearchField field;
  std::vector<QString> queries;
  int plays = 0, leaves = 0;
  QObject::connect(&field, &TPlaylistSearchField::queryChanged, [&](const QString& q) { queries.push_back(q); });
  QObject::connect(&field, &TPlaylistSearchField::playFirstRequested, [&] { ++plays; });
  QObject::connect(&field, &TPlaylistSearchField::leaveRequested, [&] { ++leaves; });
  // Each key press emits the query as it stands, giving "a" then "ab".
  QTest::keyClicks(&field, QStringLiteral("ab"));
  QTest::keyClick(&field, Qt::Key_Return);
  EXPECT_EQ(plays, 1);
  EXPECT_EQ(field.text(), QStringLiteral("ab")) << "Enter keeps the query";
  // Escape asks to leave and clears the field, which emits the empty query last.
  QTest::keyClick(&field, Qt::Key_Escape);
  EXPECT_EQ(leaves, 1);
  EXPECT_TRUE(field.text().isEmpty());
  EXPECT_EQ(queries, (std::vector<QString>{"a", "ab", ""}));
}

}  // namespace
}  // namespace vrl
