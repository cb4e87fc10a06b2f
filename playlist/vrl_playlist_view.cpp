/*
 * Implements the playlist's list widget. The constructor turns the tree view into a flat,
 * header-less list that selects whole rows, and it pins the two outer columns to the delegate's
 * widths, applying them again whenever a section is resized. Each row is painted by the delegate;
 * on top of that, a detail line can be added, and an unselected keyboard row gets a dotted frame.
 * While a drag hovers, a two-pixel insertion line is drawn over the viewport. Drags carry a token
 * built from the process id and the object address, and only drags bearing this token are
 * accepted. A drop passes the target row to OnDropRows; it does not move model rows itself.
 * dropRow_, dragPos_ and the autoScroll_ timer are shared by the drag handlers, paintEvent and
 * timerEvent, and EndDragOver resets them.
 */
#include "playlist/vrl_playlist_view.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include "playlist/vrl_playlist_delegate.h"
#include "playlist/vrl_playlist_model.h"

namespace vrl {

TPlaylistView::TPlaylistView(TPlaylistDelegate& delegate, QWidget* parent)
    : QTreeView(parent),
      delegate_(delegate),
      // Process and object together, so that a drag from the same list in
      // another running player is not taken for one of ours.
      token_(QByteArray::number(QCoreApplication::applicationPid()) + ':' +
             QByteArray::number(reinterpret_cast<quintptr>(this), 16)) {
  setItemDelegate(&delegate_);
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  setIndentation(0);
  setUniformRowHeights(true);
  // The keyboard's row is marked in drawRow: the style's focus frame
  // would wash over the row colours.
  setAllColumnsShowFocus(false);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(ExtendedSelection);
  setSelectionBehavior(SelectRows);
  setEditTriggers(NoEditTriggers);
  setDragEnabled(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(DragDrop);
  setDropIndicatorShown(false);  // the insertion line is drawn here
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  // sectionResized also fires for KeepColumnWidths' own resizeSection calls. The recursion stops
  // after one round because widths are only set when they differ.
  connect(header(), &QHeaderView::sectionResized, this, [this] { KeepColumnWidths(); });
}

void TPlaylistView::setModel(QAbstractItemModel* model) {
  QTreeView::setModel(model);
  // Sections 0 to 2 exist only once the model supplies all columns; with fewer columns the header
  // is left untouched.
  if (header()->count() < TPlaylistModel::kColumns) return;
  header()->setSectionResizeMode(0, QHeaderView::Fixed);
  header()->setSectionResizeMode(1, QHeaderView::Stretch);
  header()->setSectionResizeMode(2, QHeaderView::Fixed);
  KeepColumnWidths();
}

void TPlaylistView::KeepColumnWidths() {
  if (header()->count() < TPlaylistModel::kColumns) return;
  if (header()->sectionSize(0) != TPlaylistDelegate::kCaptionWidth)
    header()->resizeSection(0, TPlaylistDelegate::kCaptionWidth);
  if (header()->sectionSize(2) != TPlaylistDelegate::kDurationWidth)
    header()->resizeSection(2, TPlaylistDelegate::kDurationWidth);
}

void TPlaylistView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QTreeView::drawRow(painter, option, index);
  const bool selected = selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
  if (delegate_.DetailHeight() > 0)
    delegate_.PaintDetail(painter, option.rect, header()->sectionViewportPosition(0), index, selected, palette());
  // Where keyboard moves go on from, when that is not a selected row.
  if (!selected && hasFocus() && currentIndex().row() == index.row()) {
    painter->save();
    painter->setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
}

void TPlaylistView::paintEvent(QPaintEvent* event) {
  QTreeView::paintEvent(event);
  // kNoDrop means that no drag hovers or that it is over a dragged row. A dropRow_ of -1, or one
  // past the end, puts the line under the last row; for example, with 5 rows it goes below row 4.
  // With no rows, y stays 0.
  if (dropRow_ == kNoDrop || !model()) return;
  int y = 0;
  const int rows = model()->rowCount();
  if (dropRow_ >= 0 && dropRow_ < rows)
    y = visualRect(model()->index(dropRow_, 0)).top();
  else if (rows > 0)
    y = visualRect(model()->index(rows - 1, 0)).bottom() + 1;
  QPainter painter(viewport());
  // The band covers y - 1 and y, so it straddles the boundary between two rows.
  painter.fillRect(QRect(0, y - 1, viewport()->width(), 2), palette().color(QPalette::Active, QPalette::Highlight));
}

QItemSelectionModel::SelectionFlags TPlaylistView::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
  // QAbstractItemView calls this when a click or key decides the selection change, and
  // TakeInputTarget reads the result. A click on empty space records -1.
  inputTarget_ = index.isValid() ? index.row() : -1;
  return QTreeView::selectionCommand(index, event);
}

void TPlaylistView::keyPressEvent(QKeyEvent* event) {
  // Select all (Ctrl+A) chooses no row of its own.
  inputTarget_ = -1;
  // Only a bare Enter or Return reaches OnEnter; the keypad flag is allowed. The key is consumed
  // even when OnEnter is empty. With Shift or Ctrl held, it falls through to the base class.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (OnEnter) OnEnter();
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

QMimeData* TPlaylistView::MakeDragData() const {
  auto* rows = new QMimeData;
  rows->setData(TPlaylistModel::kRowsMimeType, token_);
  return rows;
}

bool TPlaylistView::IsOwnDrag(const QMimeData* mime) const {
  return mime && mime->data(TPlaylistModel::kRowsMimeType) == token_;
}

// The rows move through OnDropRows on the drop; the generic item-view drag
// would also remove the "moved" rows from the model afterwards.
void TPlaylistView::startDrag(Qt::DropActions) {
  inputTarget_ = -1;
  if (!selectionModel() || !selectionModel()->hasSelection()) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(MakeDragData());
  // MoveAction is both the only allowed action and the default one. exec runs the drag until it is
  // dropped or cancelled.
  drag->exec(Qt::MoveAction, Qt::MoveAction);
}

int32_t TPlaylistView::TargetRow(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  // Returns -1 below the last row or on empty viewport, which OnDropRows takes to mean the end.
  return index.isValid() ? index.row() : -1;
}

void TPlaylistView::dragEnterEvent(QDragEnterEvent* event) {
  // Ignored drags, such as files or another list's rows, travel on to the parent widgets.
  if (!IsOwnDrag(event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

void TPlaylistView::dragMoveEvent(QDragMoveEvent* event) {
  if (!IsOwnDrag(event->mimeData())) {
    event->ignore();
    return;
  }
  dragPos_ = event->position().toPoint();
  const int32_t target = TargetRow(dragPos_);
  // A drop onto one of the dragged rows would do nothing; say so.
  const bool onSelected = target >= 0 && selectionModel() && selectionModel()->isRowSelected(target, {});
  const int32_t drop = onSelected ? kNoDrop : target;
  if (drop != dropRow_) {
    dropRow_ = drop;
    viewport()->update();
  }
  if (onSelected) {
    event->ignore();
  } else {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  }
  // Within autoScrollMargin of the top or bottom edge, a 50 ms timer scrolls one step per tick. It
  // stops as soon as the pointer leaves both margins.
  const int margin = autoScrollMargin();
  if (dragPos_.y() < margin || dragPos_.y() > viewport()->height() - margin) {
    if (!autoScroll_.isActive()) autoScroll_.start(50, this);
  } else {
    autoScroll_.stop();
  }
}

void TPlaylistView::timerEvent(QTimerEvent* event) {
  // Other timers, including the base view's own, go to QTreeView.
  if (event->timerId() != autoScroll_.timerId()) {
    QTreeView::timerEvent(event);
    return;
  }
  QScrollBar* bar = verticalScrollBar();
  const int margin = autoScrollMargin();
  const int before = bar->value();
  if (dragPos_.y() < margin)
    bar->setValue(before - bar->singleStep());
  else if (dragPos_.y() > viewport()->height() - margin)
    bar->setValue(before + bar->singleStep());
  // At either end of the bar the value cannot change, so the timer stops. The next drag move
  // inside a margin starts it again.
  if (bar->value() == before) autoScroll_.stop();
  // The insertion line follows the rows that scroll under the pointer.
  const int32_t target = TargetRow(dragPos_);
  const bool onSelected = target >= 0 && selectionModel() && selectionModel()->isRowSelected(target, {});
  dropRow_ = onSelected ? kNoDrop : target;
  viewport()->update();
}

void TPlaylistView::EndDragOver() {
  autoScroll_.stop();
  if (dropRow_ != kNoDrop) {
    dropRow_ = kNoDrop;
    viewport()->update();
  }
}

void TPlaylistView::dragLeaveEvent(QDragLeaveEvent* event) {
  EndDragOver();
  event->accept();
}

void TPlaylistView::dropEvent(QDropEvent* event) {
  // Cleared first, so the insertion line and timer go away even when the drop is refused.
  EndDragOver();
  if (!IsOwnDrag(event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
  // The target is taken from the drop point, not from dropRow_, which EndDragOver has just
  // cleared.
  if (OnDropRows) OnDropRows(TargetRow(event->position().toPoint()));
}

}  // namespace vrl
