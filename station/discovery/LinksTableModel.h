#pragma once

#include "discovery/LinkMap.h"

#include <QAbstractTableModel>
#include <array>
#include <vector>

// The "Links" table beside the network map: one row per link (local device, local port, remote
// device, remote port, learned from). Sorting is left to a proxy in front of it.
class LinksTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int columns = 5;
    explicit LinksTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Shows the links of a map read (the whole table is replaced).
    void setLinks(const LinkMap& map);
    QString cell(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<std::array<QString, columns>> rows_;
};
