/*
 * Keeps table headings in a model and shows such a model as a grid whose row 0 is the heading row.
 * The model base holds only the headings and leaves rows and cells to its subclasses. ListGrid
 * turns grid rows into model rows by taking one off on the way in and adding one on the way out,
 * and reaches headings through the model's header calls.
 */
#include "core/ListGrid.h"

#include <QHeaderView>

HeadedListModel::HeadedListModel(int columns, QObject* parent)
    : QAbstractTableModel(parent)
    , headings_(static_cast<std::size_t>(columns))
{
}

int HeadedListModel::columnCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

QVariant HeadedListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QVariant();
    return headings_[static_cast<std::size_t>(section)];
}

bool HeadedListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    // Either role writes the one stored text, which headerData gives back for DisplayRole only.
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0
        || section >= columnCount())
        return false;
    headings_[static_cast<std::size_t>(section)] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags HeadedListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void setUpGridView(QTableView& view, int defaultColumnWidth)
{
    view.horizontalHeader()->setDefaultSectionSize(defaultColumnWidth);
    view.horizontalHeader()->setMinimumSectionSize(8);
    view.verticalHeader()->hide();
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setShowGrid(true);
    view.setFocusPolicy(Qt::NoFocus);
    view.setWordWrap(false);
}

ListGrid::ListGrid(const QString& objectName, HeadedListModel* model, int defaultColumnWidth, QWidget* parent)
    : QTableView(parent)
{
    setObjectName(objectName);
    setModel(model);
    setUpGridView(*this, defaultColumnWidth);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

int ListGrid::gridRowCount() const
{
    return model()->rowCount() + 1;
}

int ListGrid::columnCount() const
{
    return model()->columnCount();
}

QString ListGrid::cellText(int col, int row) const
{
    if (row == 0)
        return model()->headerData(col, Qt::Horizontal).toString();
    // Grid row 1 is model row 0.
    return model()->index(row - 1, col).data().toString();
}

void ListGrid::setHeading(int col, const QString& text)
{
    model()->setHeaderData(col, Qt::Horizontal, text);
}

int ListGrid::selectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row() + 1;
}

void ListGrid::selectRow(int row)
{
    // The heading row and rows past the model are ignored, so the selection stays as it was.
    if (row >= 1 && row - 1 < model()->rowCount())
        QTableView::selectRow(row - 1);
}
