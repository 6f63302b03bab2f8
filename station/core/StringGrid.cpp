/*
 * Presents a Qt table as a grid whose row 0 is the header: text for row 0 goes to the header
 * items, and grid row n lives in table row n - 1. Owned objects sit beside the table in a map
 * keyed by column and grid row, so changes to the number or order of rows have to touch both.
 */
#include "core/StringGrid.h"

#include "core/ListGrid.h"

#include <QHeaderView>

TStringGrid::TStringGrid(const QString& objectName, int columns, int defaultColumnWidth, QWidget* parent)
    : QTableWidget(1, columns, parent)
{
    setObjectName(objectName);
    // setCellText and clearAll use the header items without a null check, so each column gets one
    // here.
    for (int c = 0; c < columns; ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
    setUpGridView(*this, defaultColumnWidth);
}

void TStringGrid::setGridRowCount(int rows)
{
    const int dataRows = std::max(rows - 1, 0);
    for (auto it = objects_.begin(); it != objects_.end();) {
        // Grid rows 1 to dataRows remain: with rows = 3, dataRows is 2 and an object on row 3 is
        // released.
        if (it->first.second > dataRows)
            it = objects_.erase(it);
        else
            ++it;
    }
    setRowCount(dataRows);
}

QString TStringGrid::cellText(int col, int row) const
{
    if (row == 0) {
        const QTableWidgetItem* h = horizontalHeaderItem(col);
        return h ? h->text() : QString();
    }
    const QTableWidgetItem* it = item(row - 1, col);
    return it ? it->text() : QString();
}

void TStringGrid::setCellText(int col, int row, const QString& text)
{
    if (col < 0 || col >= columnCount() || row < 0)
        return;
    if (row == 0) {
        horizontalHeaderItem(col)->setText(text);
        return;
    }
    if (row - 1 >= rowCount())
        return;
    if (QTableWidgetItem* it = item(row - 1, col))
        it->setText(text);
    else
        setItem(row - 1, col, new QTableWidgetItem(text));
}

GridObject* TStringGrid::object(int col, int row) const
{
    auto it = objects_.find({col, row});
    return it == objects_.end() ? nullptr : it->second.get();
}

void TStringGrid::setObject(int col, int row, std::unique_ptr<GridObject> object)
{
    if (object)
        objects_[{col, row}] = std::move(object);
    else
        objects_.erase({col, row});
}

std::unique_ptr<GridObject> TStringGrid::takeObject(int col, int row)
{
    auto it = objects_.find({col, row});
    if (it == objects_.end())
        return nullptr;
    std::unique_ptr<GridObject> o = std::move(it->second);
    objects_.erase(it);
    return o;
}

void TStringGrid::deleteGridRow(int row)
{
    if (row < 1 || row - 1 >= rowCount())
        return;
    // Map keys can't be changed in place, so a new map is built. Deleting row 2 of 3 keeps row 1,
    // turns row 3 into row 2, and leaves row 2's object behind to be freed by the assignment
    // below.
    std::map<std::pair<int, int>, std::unique_ptr<GridObject>> moved;
    for (auto& [key, obj] : objects_) {
        if (key.second < row)
            moved[key] = std::move(obj);
        else if (key.second > row)
            moved[{key.first, key.second - 1}] = std::move(obj);
    }
    objects_ = std::move(moved);
    removeRow(row - 1);
}

void TStringGrid::clearAll()
{
    objects_.clear();
    for (int c = 0; c < columnCount(); ++c) {
        horizontalHeaderItem(c)->setText(QString());
        for (int r = 0; r < rowCount(); ++r)
            if (QTableWidgetItem* it = item(r, c))
                it->setText(QString());
    }
}

int TStringGrid::selectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    if (ranges.isEmpty())
        return -1;
    return ranges.first().topRow() + 1;
}

void TStringGrid::selectRow(int row)
{
    if (row >= 1 && row - 1 < rowCount()) {
        // currentColumn() is -1 when no cell is current, hence the floor of 0.
        setCurrentCell(row - 1, std::max(currentColumn(), 0));
        QTableWidget::selectRow(row - 1);
    }
}
