#include "playlist/vrl_playlist_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "playlist/vrl_playlist_model.h"

namespace vrl {
namespace {

QFont SizedFont(int points, bool bold = false) {
  QFont font = QApplication::font();
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}

QFont CondensedOf(const QFont& font) {
  QFont condensed = font;
  condensed.setStretch(QFont::SemiCondensed);
  return condensed;
}

bool IsDark(const QColor& c) { return qGray(c.rgb()) < 128; }

}  // namespace

TPlaylistDelegate::TFaces::TFaces(const QFont& font) : Normal(font), Condensed(CondensedOf(font)) {}

TPlaylistDelegate::TPlaylistDelegate(const TPlaylistLook& look, QObject* parent)
    : QStyledItemDelegate(parent),
      rowFont_(SizedFont(10)),
      detailFont_(SizedFont(8)),
      row_(rowFont_),
      caption_(SizedFont(10, true)),
      detail_(detailFont_) {
  // Without an icon theme (a bare desktop, the offscreen platform) the
  // style's own picture keeps the playing row marked.
  playing_ = QIcon::fromTheme(QStringLiteral("media-playback-start"));
  if (playing_.isNull()) playing_ = QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
  pausedIcon_ = QIcon::fromTheme(QStringLiteral("media-playback-pause"));
  if (pausedIcon_.isNull()) pausedIcon_ = QApplication::style()->standardIcon(QStyle::SP_MediaPause);
  SetLook(look);
}

void TPlaylistDelegate::SetLook(const TPlaylistLook& look) {
  look_ = look;
  // Heights come from the settings file; absurd values must not make rows
  // vanish or overflow the view's geometry.
  if (look.DetailView) {
    rowHeight_ = std::clamp(look.RowHeight, 4, 400);
    detailHeight_ = std::clamp(look.DetailHeight, 0, rowHeight_);
  } else {
    rowHeight_ = kPlainRowHeight;
    detailHeight_ = 0;
  }
}

QIcon TPlaylistDelegate::Image(int index) const {
  if (index != 1) return {};
  return paused_ ? pausedIcon_ : playing_;
}

QSize TPlaylistDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), rowHeight_};
}

QColor TPlaylistDelegate::TextColor(const QColor& background, bool selected, const QPalette& palette) const {
  if (selected) return palette.color(QPalette::Active, QPalette::HighlightedText);
  // The row colours are the look's, not the desktop theme's, so the text
  // follows the row colour rather than the palette.
  return IsDark(background) ? QColor(Qt::white) : QColor(Qt::black);
}

void TPlaylistDelegate::DrawFitted(QPainter* painter, const QRect& rect, const QString& text, const TFaces& faces,
                                   int align, Qt::TextElideMode elide) const {
  if (text.isEmpty() || rect.width() <= 0) return;
  // Measured once and drawn at a point: the rectangle form of drawText lays
  // the text out again, which costs more than the rest of a row.
  const TFace* face = &faces.Normal;
  QString shown = text;
  int width = face->Metrics.horizontalAdvance(shown);
  if (width > rect.width()) {
    face = &faces.Condensed;
    width = face->Metrics.horizontalAdvance(shown);
    if (width > rect.width()) {
      shown = face->Metrics.elidedText(text, elide, rect.width());
      width = face->Metrics.horizontalAdvance(shown);
    }
  }
  const int x = (align & Qt::AlignRight) ? rect.right() + 1 - width : rect.left();
  const int baseline = rect.top() + (rect.height() - face->Metrics.height()) / 2 + face->Metrics.ascent();
  if (painter->font() != face->Font) painter->setFont(face->Font);
  painter->drawText(QPoint(x, baseline), shown);
}

void TPlaylistDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  // Even rows are tinted, starting with row 0. The selection shows in the
  // active colours also when the list has no focus.
  const QColor background = selected ? option.palette.color(QPalette::Active, QPalette::Highlight)
                            : index.row() % 2 == 0 ? look_.TrackColor
                                                   : QColor(Qt::white);
  painter->fillRect(option.rect, background);
  painter->setPen(TextColor(background, selected, option.palette));

  QRect line = option.rect;  // the row's own line, above the detail line
  line.setHeight(std::max(option.rect.height() - detailHeight_, 1));
  const QString text = index.data(Qt::DisplayRole).toString();
  switch (index.column()) {
    case 0: {
      // The caption column is free down the whole row (the detail line
      // starts right of it), so image and number sit in its middle.
      const int size = std::min(kImageSize, option.rect.height() - 4);
      const QRect image(option.rect.left() + 2, option.rect.top() + (option.rect.height() - size) / 2, size, size);
      const QIcon icon = Image(index.data(TPlaylistModel::ImageRole).toInt());
      if (!icon.isNull()) icon.paint(painter, image, Qt::AlignCenter);
      const QRect caption(image.right() + 4, option.rect.top(), option.rect.right() - image.right() - 5,
                          option.rect.height());
      // With very long lists the leading zeros give way first.
      DrawFitted(painter, caption, text, caption_, Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideLeft);
      break;
    }
    case 1:
      // Starts where the detail line starts, so both texts share one edge.
      DrawFitted(painter, line.adjusted(kDetailIndent - kCaptionWidth, 0, -4, 0), text, row_,
                 Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideRight);
      break;
    default:
      DrawFitted(painter, line.adjusted(2, 0, -4, 0), text, row_, Qt::AlignRight | Qt::AlignVCenter,
                 Qt::ElideRight);
      break;
  }
}

void TPlaylistDelegate::PaintDetail(QPainter* painter, const QRect& rowRect, int rowLeft, const QModelIndex& index,
                                    bool selected, const QPalette& palette) const {
  if (detailHeight_ <= 0) return;
  const int left = rowLeft + kDetailIndent;
  const int right = rowRect.right() - 4;
  if (right <= left) return;
  const int top = rowRect.bottom() - detailHeight_ + 1;
  const QColor background = selected ? palette.color(QPalette::Active, QPalette::Highlight)
                            : index.row() % 2 == 0 ? look_.TrackColor
                                                   : QColor(Qt::white);
  // A faint rule: the text colour mixed into the row colour. Filled as a
  // rectangle; a stroked line costs more than the whole row's text.
  const QColor ink = TextColor(background, selected, palette);
  const auto mix = [](int a, int b) { return (a * 48 + b * 207) / 255; };
  painter->fillRect(QRect(left, top, right - left + 1, 1),
                    QColor(mix(ink.red(), background.red()), mix(ink.green(), background.green()),
                           mix(ink.blue(), background.blue())));
  // On a selected row the detail colour could vanish in the highlight.
  painter->setPen(selected ? TextColor(background, true, palette) : look_.DetailColor);
  DrawFitted(painter, QRect(left, top + 1, right - left + 1, detailHeight_ - 1),
             index.data(TPlaylistModel::DetailRole).toString(), detail_, Qt::AlignLeft | Qt::AlignVCenter,
             Qt::ElideRight);
}

}  // namespace vrl
