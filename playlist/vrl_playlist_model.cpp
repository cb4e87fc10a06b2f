/*
 * Answers the list's questions from the wrapped rows, mapping view rows to source rows through
 * shown_ while a filter is active. RowsChanged turns each change notice into the matching
 * begin/end pair or dataChanged, and SetShownRows swaps the shown set inside one reset. data looks
 * its row up through SourceRow, so a view row outside the list yields an empty QVariant.
 */
#include "playlist/vrl_playlist_model.h"

#include <algorithm>

namespace vrl {

const QString TPlaylistModel::kRowsMimeType = QStringLiteral("application/x-vorlamp-playlist-rows");

TPlaylistModel::TPlaylistModel(const Tvrl_playlist_rows& rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows) {}

// While filtered, an addition resets the list: which of the new rows show is
// known only once the frame filters again.
void TPlaylistModel::RowsChanged(const TRowsChange& change) {
  switch (change.What) {
    case TRowsChange::BeginInsert:
      if (filtered_)
        beginResetModel();
      else
        beginInsertRows({}, change.First, change.Last);
      break;
    case TRowsChange::EndInsert:
      if (filtered_)
        endResetModel();
      else
        endInsertRows();
      break;
    case TRowsChange::BeginReset:
      beginResetModel();
      break;
    case TRowsChange::EndReset:
      endResetModel();
      break;
    case TRowsChange::Data: {
      // Notices outside the rows are dropped. ViewRange then keeps only shown rows: with shown_
      // {2, 5, 9}, source rows 3..6 give lo 1 and hi 1, so only view row 1 repaints, while rows
      // 6..8 give lo 2 and hi 1 and no signal.
      if (change.First < 0 || change.First > change.Last || change.Last >= rows_.RowCount()) break;
      const auto [lo, hi] = ViewRange(change.First, change.Last);
      if (lo <= hi) emit dataChanged(index(lo, 0), index(hi, kColumns - 1));
      break;
    }
    default:
      break;
  }
}

void TPlaylistModel::SetShownRows(bool filtered, std::vector<int32_t> shown) {
  beginResetModel();
  filtered_ = filtered;
  // Unfiltered, view and source rows are the same, so shown_ is emptied and lookups use the rows'
  // own count.
  shown_ = filtered ? std::move(shown) : std::vector<int32_t>{};
  endResetModel();
}

int32_t TPlaylistModel::SourceRow(int viewRow) const {
  if (!filtered_) return viewRow >= 0 && viewRow < rows_.RowCount() ? viewRow : -1;
  return viewRow >= 0 && static_cast<size_t>(viewRow) < shown_.size() ? shown_[static_cast<size_t>(viewRow)] : -1;
}

int TPlaylistModel::ViewRow(int32_t sourceRow) const {
  if (!filtered_) return sourceRow >= 0 && sourceRow < rows_.RowCount() ? sourceRow : -1;
  // The binary search relies on shown_ being ascending, as SetShownRows requires of its caller.
  auto it = std::lower_bound(shown_.begin(), shown_.end(), sourceRow);
  return it != shown_.end() && *it == sourceRow ? static_cast<int>(it - shown_.begin()) : -1;
}

std::pair<int, int> TPlaylistModel::ViewRange(int32_t first, int32_t last) const {
  if (!filtered_) return {std::max(first, 0), std::min(last, rows_.RowCount() - 1)};
  const auto lo = std::lower_bound(shown_.begin(), shown_.end(), first);
  const auto hi = std::upper_bound(shown_.begin(), shown_.end(), last);
  // hi comes from upper_bound minus one, so an empty match yields lo one above hi.
  return {static_cast<int>(lo - shown_.begin()), static_cast<int>(hi - shown_.begin()) - 1};
}

int TPlaylistModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return filtered_ ? static_cast<int>(shown_.size()) : rows_.RowCount();
}

int TPlaylistModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant TPlaylistModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int32_t source = SourceRow(index.row());
  if (source < 0) return {};
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case 0:
          return QString::fromStdString(rows_.Caption(source));
        case 1:
          return QString::fromStdString(rows_.SubItem(source, 0));
        case 2:
          return QString::fromStdString(rows_.SubItem(source, 1));
        default:
          return {};
      }
    case DetailRole: {
      // A file without album and year would show a bare "()".
      const TrackRef& track = rows_.Row(source).Track;
      if (track && track->Album().empty() && track->Year().empty()) return QString();
      return QString::fromStdString(rows_.SubItem(source, 3));
    }
    case ImageRole:
      // The row stores its image index as a byte; it is widened so the QVariant holds a plain int.
      return int{rows_.Row(source).ImageIndex};
    default:
      return {};
  }
}

Qt::ItemFlags TPlaylistModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

}  // namespace vrl
