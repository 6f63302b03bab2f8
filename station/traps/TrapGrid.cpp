#include "traps/TrapGrid.h"

#include "core/StringGrid.h"
#include "traps/TrapObject.h"

TrapObject& appendTrapRow(TStringGrid& grid, std::unique_ptr<TrapObject> trap)
{
    const int row = grid.gridRowCount() - 1;
    // One row more at the end; the rows above keep their cells and records.
    grid.insertRow(grid.rowCount());
    TrapObject& t = *trap;
    grid.setObject(0, row, std::move(trap));
    grid.setCellText(0, row, t.host);
    grid.setCellText(1, row, trapGridCodeText(t.genTrap, t.specTrap));
    grid.setCellText(2, row, t.mibOID.isEmpty() ? QString() : t.mibOID.first() + QStringLiteral(": ") + t.mibValue.first());
    grid.setCellText(3, row, trapTimeText(t.arTime));
    return t;
}
