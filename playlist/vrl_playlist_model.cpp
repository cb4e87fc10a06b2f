#include "playlist/vrl_playlist_model.h"

namespace vrl {

const QString TPlaylistModel::kRowsMimeType = QStringLiteral("application/x-vorlamp-playlist-rows");

TPlaylistModel::TPlaylistModel(const Tvrl_playlist_rows& rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows) {}

void TPlaylistModel::RowsChanged(const TRowsChange& change) {
  switch (change.What) {
    case TRowsChange::BeginInsert:
      beginInsertRows({}, change.First, change.Last);
      break;
    case TRowsChange::EndInsert:
      endInsertRows();
      break;
    case TRowsChange::BeginReset:
      beginResetModel();
      break;
    case TRowsChange::EndReset:
      endResetModel();
      break;
    case TRowsChange::Data:
      if (change.First >= 0 && change.First <= change.Last && change.Last < rows_.RowCount())
        emit dataChanged(index(change.First, 0), index(change.Last, kColumns - 1));
      break;
    default:
      break;
  }
}

int TPlaylistModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_.RowCount();
}

int TPlaylistModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant TPlaylistModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.RowCount()) return {};
  const TPlaylistRow& row = rows_.Row(index.row());
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case 0:
          return QString::fromUtf8(row.Caption);
        case 1:
          return QString::fromUtf8(row.SubItems[0]);
        case 2:
          return QString::fromUtf8(row.SubItems[1]);
        default:
          return {};
      }
    case DetailRole:
      return QString::fromUtf8(row.SubItems[3]);
    case ImageRole:
      return row.ImageIndex;
    default:
      return {};
  }
}

Qt::ItemFlags TPlaylistModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

}  // namespace vrl
