#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <vector>

// A table model whose headings are set once by the window that shows it; its cells are selectable
// and read-only.
class HeadedListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    HeadedListModel(int columns, QObject* parent);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<QString> headings_;
};

// The look and behaviour of the station's grids: headings only on top, whole-row single selection,
// read-only cells on one line, grid lines, not a tab stop.
void setUpGridView(QTableView& view, int defaultColumnWidth);

// A list of the main window shown as a table over its model, addressed as (column, row) like the
// station's string grids: row 0 is the heading row and gridRowCount() counts it and the empty last
// row, so an empty list has 2 rows. Whole-row selection, rows of one height (nothing is measured
// per row, however long the list grows), not a tab stop.
class ListGrid : public QTableView {
    Q_OBJECT
public:
    ListGrid(const QString& objectName, HeadedListModel* model, int defaultColumnWidth, QWidget* parent);

    int gridRowCount() const;
    int columnCount() const;
    // The text of a cell; row 0 holds the headings.
    QString cellText(int col, int row) const;
    void setHeading(int col, const QString& text);

    // The selected row in grid numbering (1 = first data row), or -1 when nothing is selected.
    int selectedRow() const;
    void selectRow(int row);
};
