#pragma once

#include <QTableWidget>
#include <map>
#include <memory>

// Something a grid cell owns: a row's record or a cell's descriptor.
class GridObject {
public:
    virtual ~GridObject() = default;
};

// A string grid addressed as (column, row) with row 0 as the heading row, shown as the table's
// header. gridRowCount() counts the heading row too, so a grid with headings and one empty row
// has 2 rows. Each cell can own one GridObject; clearing or removing the cell releases it.
class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    TStringGrid(const QString& objectName, int columns, int defaultColumnWidth, QWidget* parent = nullptr);

    int gridRowCount() const { return rowCount() + 1; }
    void setGridRowCount(int rows);

    QString cellText(int col, int row) const;
    void setCellText(int col, int row, const QString& text);

    GridObject* object(int col, int row) const;
    void setObject(int col, int row, std::unique_ptr<GridObject> object);
    std::unique_ptr<GridObject> takeObject(int col, int row);

    // Removes one data row; the rows below move up with their cells and objects.
    void deleteGridRow(int row);
    // Blanks every cell (headings too) and releases every object.
    void clearAll();

    // The selected row in grid numbering (1 = first data row), or -1 when nothing is selected.
    int selectedRow() const;
    void selectRow(int row);

private:
    std::map<std::pair<int, int>, std::unique_ptr<GridObject>> objects_;
};

template <class T>
T* gridObject(const TStringGrid* grid, int col, int row)
{
    return dynamic_cast<T*>(grid->object(col, row));
}
