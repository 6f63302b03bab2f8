/*
 * Serves walk results and a whole table to Qt views straight from the data the models own. New
 * data is moved in through append or setTable, between Qt's begin and end notifications, so that
 * attached views drop or extend their state in step with it. The views then pull text through
 * data. Both models are flat: under a valid parent there are no rows or columns.
 */
#include "manage/MibResultModels.h"

void WalkResultModel::clear()
{
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void WalkResultModel::append(std::vector<WalkRow>&& rows)
{
    // An empty batch would announce a range whose last row lies before its first, which Qt does
    // not accept.
    if (rows.empty())
        return;
    // Both ends are inclusive and counted before the insert: with 10 rows held and 5 arriving, the
    // range is 10 to 14.
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + rows.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

int WalkResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int WalkResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant WalkResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const WalkRow& row = rows_[size_t(index.row())];
    switch (index.column()) {
    case 0: return row.name;
    case 1: return row.value;
    default: return row.oid;
    }
}

QVariant WalkResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    static const char* const headings[] = {"Name", "Value", "OID"};
    return section >= 0 && section < 3 ? QString::fromLatin1(headings[section]) : QVariant();
}

void TableResultModel::setTable(TableData&& table)
{
    beginResetModel();
    table_ = std::move(table);
    endResetModel();
}

int TableResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(table_.indexes.size());
}

int TableResultModel::columnCount(const QModelIndex& parent) const
{
    // The index takes one extra column, but a table without columns shows none at all.
    return parent.isValid() || table_.columns.empty() ? 0 : int(table_.columns.size()) + 1;
}

QVariant TableResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    if (index.column() == 0)
        return table_.indexes[size_t(index.row())];
    // Column 0 is the index, so view column 3 reads cell 2. Every row of cells must therefore be
    // as long as the column list.
    return table_.cells[size_t(index.row())][size_t(index.column() - 1)].text;
}

QVariant TableResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    const QStringList headings = table_.headings();
    return section >= 0 && section < headings.size() ? headings[section] : QVariant();
}
