#pragma once

#include "manage/MibWalk.h"

#include <QAbstractTableModel>
#include <vector>

// The walk's result list: Name, Value, OID; rows are appended in batches as the walk reads them.
class WalkResultModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void clear();
    void append(std::vector<WalkRow>&& rows);
    const std::vector<WalkRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<WalkRow> rows_;
};

// The table view's grid: the index, then one column per columnar object.
class TableResultModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setTable(TableData&& table);
    const TableData& table() const { return table_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TableData table_;
};
