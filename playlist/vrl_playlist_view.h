#pragma once
// The list control of a playlist frame: a header-less three-column tree view
// with uniform row heights, drawn by TPlaylistDelegate (cells, then the detail
// line under each row). It keeps column 0 at 75 and column 2 at 60 pixels,
// column 1 taking the rest.
//
// Drag and drop: a drag of the selected rows carries a token naming this
// list. Only such a drag is taken by the list; every other drag (files from
// a file manager, rows of another list) is left alone, so it travels on to
// the parent widgets. What a drop of its own rows means is the frame's
// business (OnDropRows).

#include <QBasicTimer>
#include <QByteArray>
#include <QTreeView>
#include <cstdint>
#include <functional>
#include <utility>

class QMimeData;

namespace vrl {

class TPlaylistDelegate;

class TPlaylistView : public QTreeView {
 public:
  // delegate must outlive the view.
  TPlaylistView(TPlaylistDelegate& delegate, QWidget* parent = nullptr);

  // A drop of this list's own rows: target is the row under the drop point,
  // -1 below the last row.
  std::function<void(int32_t target)> OnDropRows;
  // Enter or Return pressed in the list.
  std::function<void()> OnEnter;

  // What a drag of this list's rows carries; the caller owns it.
  QMimeData* MakeDragData() const;
  // Whether data is a drag of this very list's rows.
  bool IsOwnDrag(const QMimeData* mime) const;

  // The row the user's current click or key goes to, as the list saw it
  // when it chose how to change the selection; -1 when unknown. Cleared by
  // TakeInputTarget.
  int32_t TakeInputTarget() { return std::exchange(inputTarget_, -1); }

  // Measures the rows again before the next paint or geometry query.
  void Relayout() { scheduleDelayedItemsLayout(); }

  // Sets the model and lays out its columns.
  void setModel(QAbstractItemModel* model) override;

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paintEvent(QPaintEvent* event) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  static constexpr int kNoDrop = -2;
  int32_t TargetRow(const QPoint& pos) const;
  void EndDragOver();
  void KeepColumnWidths();

  TPlaylistDelegate& delegate_;
  QByteArray token_;          // names this list in the drags it starts
  int32_t dropRow_ = kNoDrop;  // where a drop would insert, -1 the end
  QPoint dragPos_;
  mutable int32_t inputTarget_ = -1;
  QBasicTimer autoScroll_;
};

}  // namespace vrl
