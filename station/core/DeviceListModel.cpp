/*
 * Presents the registry's rows to a Qt view. Reports arrive in grid numbering, where devices start
 * at 1, and are turned into model rows starting at 0. The count shown_ moves only between the
 * begin and end calls, so rowCount() agrees with what the view was told.
 */
#include "core/DeviceListModel.h"

#include "core/DeviceRegistry.h"

DeviceListModel::DeviceListModel(const DeviceRegistry& registry, QObject* parent)
    : HeadedListModel(DeviceRegistry::columns, parent)
    , registry_(registry)
{
}

int DeviceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shown_ + 1;
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= shown_)
        return QVariant();
    return registry_.cell(index.column(), index.row() + 1);
}

// With 3 devices shown, rowsAdded(4, 5) inserts model rows 3 and 4, and shown_ becomes 5.
void DeviceListModel::rowsAdded(int first, int last)
{
    // The new rows take the place of the empty last row and push it down.
    beginInsertRows(QModelIndex(), first - 1, last - 1);
    shown_ += last - first + 1;
    endInsertRows();
}

void DeviceListModel::rowChanged(int row)
{
    if (row >= 1 && row <= shown_)
        emit dataChanged(index(row - 1, 0), index(row - 1, columnCount() - 1));
}

void DeviceListModel::rowRemoved(int row)
{
    if (row < 1 || row > shown_)
        return;
    beginRemoveRows(QModelIndex(), row - 1, row - 1);
    --shown_;
    endRemoveRows();
}

void DeviceListModel::cleared()
{
    beginResetModel();
    shown_ = 0;
    endResetModel();
}
