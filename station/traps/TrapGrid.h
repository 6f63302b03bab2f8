#pragma once

#include <memory>

class TStringGrid;
class TrapObject;

// Lists a trap in the trap grid: the record goes into the empty last row, which gets the four
// cells, and a new empty row follows. Returns the listed record (owned by its row).
TrapObject& appendTrapRow(TStringGrid& grid, std::unique_ptr<TrapObject> trap);
