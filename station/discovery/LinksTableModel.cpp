/*
 * Flattens a link map into rows of five finished strings and serves them to Qt views. setLinks
 * resolves each link's node indexes to titles up front, so the rows need nothing from the map
 * afterwards. Display and tooltip text both go through cell, which answers an out-of-range
 * position with an empty string.
 */
#include "discovery/LinksTableModel.h"

#include <QTextDocument>

void LinksTableModel::setLinks(const LinkMap& map)
{
    beginResetModel();
    rows_.clear();
    rows_.reserve(map.links.size());
    // Each link's local and remote must be valid indexes into map.nodes, because this access has
    // no bounds check.
    for (const MapLink& link : map.links)
        rows_.push_back({map.nodes[std::size_t(link.local)].title(), link.localPort,
                         map.nodes[std::size_t(link.remote)].title(), link.remotePort,
                         link.learnedFrom.join(QStringLiteral(", "))});
    endResetModel();
}

QString LinksTableModel::cell(int row, int column) const
{
    if (row < 0 || row >= int(rows_.size()) || column < 0 || column >= columns)
        return QString();
    return rows_[std::size_t(row)][std::size_t(column)];
}

int LinksTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no child rows.
    return parent.isValid() ? 0 : int(rows_.size());
}

int LinksTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant LinksTableModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::DisplayRole)
        return cell(index.row(), index.column());
    // Names from the network: a tooltip shows them as plain text, never as markup.
    if (role == Qt::ToolTipRole)
        return Qt::convertFromPlainText(cell(index.row(), index.column()));
    return {};
}

QVariant LinksTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* headings[columns] = {"Local device", "Local port", "Remote device", "Remote port",
                                            "Learned from"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns)
        return QLatin1String(headings[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}
