#pragma once
// The item model of a playlist frame's list: a thin adapter that answers
// every question from the frame's Tvrl_playlist_rows, holding no copy of the
// playlist. Three columns: 0 the caption (row number), 1 sub-item 0 (artist
// and title, or the file name), 2 sub-item 1 (duration). The detail line
// (sub-item 3) and the image index come through roles of their own.
//
// The model learns of changes only through RowsChanged, which the frame
// calls from the rows' change notices; it must see every Begin*/End* pair.
// Window thread only.
//
// A live filter shows some rows only: the model then lists the shown rows,
// ascending, and maps between its rows (view rows) and the rows' indices
// (source rows). No proxy model sits in between, so a keystroke costs one
// pass of the filter and one reset of the list.

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

#include "playlist/vrl_playlist_rows.h"

namespace vrl {

class TPlaylistModel : public QAbstractTableModel {
 public:
  enum Role {
    DetailRole = Qt::UserRole + 1,  // QString: sub-item 3, the detail line
    ImageRole,                      // int: the row's image index
  };
  static constexpr int kColumns = 3;

  // rows must outlive the model.
  explicit TPlaylistModel(const Tvrl_playlist_rows& rows, QObject* parent = nullptr);

  // Turns one change notice of the rows into the model's signals.
  void RowsChanged(const TRowsChange& change);

  // Shows only shown (source rows, ascending), or every row when filtered is
  // false. Call it again after the rows changed, with the new rows.
  void SetShownRows(bool filtered, std::vector<int32_t> shown = {});
  bool Filtered() const { return filtered_; }
  // The source row of view row, or -1.
  int32_t SourceRow(int viewRow) const;
  // The view row of source row, or -1 when it is not shown.
  int ViewRow(int32_t sourceRow) const;
  // The view rows of the shown source rows in [first, last]: [lo, hi], or
  // lo > hi when none is shown.
  std::pair<int, int> ViewRange(int32_t first, int32_t last) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The data type of a drag of rows; its payload names the list the drag
  // came from. The view starts and takes these drags itself: rows never
  // change through the model.
  static const QString kRowsMimeType;
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

 private:
  const Tvrl_playlist_rows& rows_;
  bool filtered_ = false;
  std::vector<int32_t> shown_;
};

}  // namespace vrl
