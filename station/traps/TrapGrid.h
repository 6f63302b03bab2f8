#pragma once

#include <memory>
#include <vector>

class TStringGrid;
class TrapObject;

// Lists traps in the trap grid, in order: the first record goes into the empty last row, each
// further one into a new row, every row gets its four cells, and a new empty row follows. The grid
// is repainted once for the whole batch. The rows take the records.
void appendTrapRows(TStringGrid& grid, std::vector<std::unique_ptr<TrapObject>>& batch);

// One trap; returns the listed record (owned by its row).
TrapObject& appendTrapRow(TStringGrid& grid, std::unique_ptr<TrapObject> trap);
