#pragma once

#include "core/ListGrid.h"

#include <optional>

class TrapListModel;
class TrapObject;

// The main window's trap grid: a table over the trap list (TrapListModel) with four fixed columns.
class TrapGrid : public ListGrid {
    Q_OBJECT
public:
    explicit TrapGrid(QWidget* parent = nullptr);

    TrapListModel& traps() const { return *model_; }

    // The trap of a grid row; none for the heading row, the empty last row or no row.
    std::optional<TrapObject> trapAt(int row) const;

private:
    TrapListModel* model_;
};
