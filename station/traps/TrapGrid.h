#pragma once

#include <QTableView>
#include <memory>
#include <optional>
#include <vector>

class TrapListModel;
class TrapObject;

// The main window's trap grid: a table over the trap list (TrapListModel), addressed as (column,
// row) with row 0 as the heading row, like the station's string grids: gridRowCount() counts the
// heading row and the empty last row, so an empty list has 2 rows. Four fixed columns, whole-row
// selection, not a tab stop.
class TrapGrid : public QTableView {
    Q_OBJECT
public:
    explicit TrapGrid(QWidget* parent = nullptr);

    TrapListModel& traps() const { return *model_; }

    int gridRowCount() const;
    // The text of a cell; row 0 holds the headings.
    QString cellText(int col, int row) const;
    void setHeading(int col, const QString& text);
    // The trap of a grid row; none for the heading row, the empty last row or no row.
    std::optional<TrapObject> trapAt(int row) const;

    // The selected row in grid numbering (1 = first trap), or -1 when nothing is selected.
    int selectedRow() const;
    void selectRow(int row);

private:
    TrapListModel* model_;
};
