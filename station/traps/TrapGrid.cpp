#include "traps/TrapGrid.h"

#include "core/StringGrid.h"
#include "traps/TrapObject.h"

void appendTrapRows(TStringGrid& grid, std::vector<std::unique_ptr<TrapObject>>& batch)
{
    if (batch.empty())
        return;
    grid.setUpdatesEnabled(false);
    int row = grid.gridRowCount() - 1;
    // The rows above keep their cells and records.
    grid.setRowCount(grid.rowCount() + int(batch.size()));
    for (std::unique_ptr<TrapObject>& trap : batch) {
        const TrapObject& t = *trap;
        grid.setObject(0, row, std::move(trap));
        grid.setCellText(0, row, t.host);
        grid.setCellText(1, row, trapGridCodeText(t.genTrap, t.specTrap));
        grid.setCellText(2, row,
                         t.mibOID.isEmpty() ? QString() : t.mibOID.first() + QStringLiteral(": ") + t.mibValue.first());
        grid.setCellText(3, row, t.timeText);
        ++row;
    }
    batch.clear();
    grid.setUpdatesEnabled(true);
}

TrapObject& appendTrapRow(TStringGrid& grid, std::unique_ptr<TrapObject> trap)
{
    const int row = grid.gridRowCount() - 1;
    std::vector<std::unique_ptr<TrapObject>> one;
    one.push_back(std::move(trap));
    appendTrapRows(grid, one);
    return *gridObject<TrapObject>(&grid, 0, row);
}
