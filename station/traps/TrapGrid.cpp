#include "traps/TrapGrid.h"

#include "traps/TrapListModel.h"
#include "traps/TrapObject.h"

#include <QHeaderView>

TrapGrid::TrapGrid(QWidget* parent)
    : QTableView(parent)
    , model_(new TrapListModel(this))
{
    setObjectName(QStringLiteral("trapGrid"));
    setModel(model_);
    horizontalHeader()->setDefaultSectionSize(150);
    horizontalHeader()->setMinimumSectionSize(8);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows of one height: nothing is measured per row, however long the list grows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(false);
}

int TrapGrid::gridRowCount() const
{
    return model_->rowCount() + 1;
}

QString TrapGrid::cellText(int col, int row) const
{
    if (row == 0)
        return model_->headerData(col, Qt::Horizontal).toString();
    return model_->index(row - 1, col).data().toString();
}

void TrapGrid::setHeading(int col, const QString& text)
{
    model_->setHeaderData(col, Qt::Horizontal, text);
}

std::optional<TrapObject> TrapGrid::trapAt(int row) const
{
    return model_->trap(row - 1);
}

int TrapGrid::selectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row() + 1;
}

void TrapGrid::selectRow(int row)
{
    if (row >= 1 && row - 1 < model_->rowCount())
        QTableView::selectRow(row - 1);
}
