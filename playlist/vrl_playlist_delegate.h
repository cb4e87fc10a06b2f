#pragma once
// How the rows of a playlist list look: the cells of each row (caption with
// the row's image, artist and title, duration), their backgrounds, and the
// detail line (album and year) under each row. The view paints cells through
// paint() and the detail line through PaintDetail() after the row's cells.
//
// Fonts: the platform's default family, 10 point for the rows (the caption
// bold) and 8 point for the detail line. A text too wide for its cell is set
// in the family's condensed face and, still too wide, elided.

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QStyledItemDelegate>

namespace vrl {

// How the rows look; the window fills it from the settings once (colours
// already derived).
struct TPlaylistLook {
  bool DetailView = true;                     // PDetailView
  int RowHeight = 40;                         // PRowHeight, used when DetailView
  int DetailHeight = 20;                      // PDetailHeight
  QColor BackColor = Qt::white;               // PBackColor
  QColor DetailColor = QColor(0, 0, 255);     // PDetailColorF
  QColor TrackColor = QColor(237, 243, 254);  // PTrackColorF, even rows
};

class TPlaylistDelegate : public QStyledItemDelegate {
 public:
  static constexpr int kCaptionWidth = 75;   // column 0
  static constexpr int kDurationWidth = 60;  // column 2
  static constexpr int kDetailIndent = 80;   // detail line, from the row's left edge
  static constexpr int kPlainRowHeight = 20; // rows without detail line
  static constexpr int kImageSize = 24;      // the row images, at most

  explicit TPlaylistDelegate(const TPlaylistLook& look, QObject* parent = nullptr);

  void SetLook(const TPlaylistLook& look);
  const TPlaylistLook& Look() const { return look_; }

  // Height of every row: the look's RowHeight (kept within 4..400) with the
  // detail line, 20 without.
  int RowHeight() const { return rowHeight_; }
  // Height of the detail line at the bottom of each row; 0 without it.
  int DetailHeight() const { return detailHeight_; }

  // Image 0 (ordinary rows) is empty; image 1 (the playing row) is the
  // icon theme's "media-playback-start", or the style's play icon without a
  // theme; while paused, "media-playback-pause" (or the style's pause icon).
  QIcon Image(int index) const;
  // The playing row's track is paused: its image shows it.
  void SetPaused(bool paused) { paused_ = paused; }
  bool Paused() const { return paused_; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Draws the detail line of index's row: rowRect is the whole row in
  // viewport coordinates, rowLeft the x of the row's first column.
  void PaintDetail(QPainter* painter, const QRect& rowRect, int rowLeft, const QModelIndex& index,
                   bool selected, const QPalette& palette) const;

  const QFont& RowFont() const { return rowFont_; }
  const QFont& DetailFont() const { return detailFont_; }

 private:
  struct TFace {
    QFont Font;
    QFontMetrics Metrics;
    explicit TFace(const QFont& font) : Font(font), Metrics(font) {}
  };
  // One font and its condensed face.
  struct TFaces {
    TFace Normal, Condensed;
    explicit TFaces(const QFont& font);
  };

  void DrawFitted(QPainter* painter, const QRect& rect, const QString& text, const TFaces& faces, int align,
                  Qt::TextElideMode elide) const;
  QColor TextColor(const QColor& background, bool selected, const QPalette& palette) const;

  TPlaylistLook look_;
  int rowHeight_ = kPlainRowHeight;
  int detailHeight_ = 0;
  QFont rowFont_, detailFont_;
  TFaces row_, caption_, detail_;
  QIcon playing_;
  QIcon pausedIcon_;
  bool paused_ = false;
};

}  // namespace vrl
