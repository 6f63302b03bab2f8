/*
 * Shows the trap list in a grid whose row 0 is the heading, so grid row 3 is model row 2.
 */
#include "traps/TrapGrid.h"

#include "traps/TrapListModel.h"
#include "traps/TrapObject.h"

#include <QHeaderView>

TrapGrid::TrapGrid(QWidget* parent)
    : ListGrid(QStringLiteral("trapGrid"), new TrapListModel, 150, parent)
    , model_(static_cast<TrapListModel*>(model()))
{
    // The model was made without a parent; from here the grid owns it.
    model_->setParent(this);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

std::optional<TrapObject> TrapGrid::trapAt(int row) const
{
    return model_->trap(row - 1);
}
