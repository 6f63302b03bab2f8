#pragma once

#include "core/ListGrid.h"

#include <QString>
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TrapObject;

// The trap list behind the trap grid: one compact record per listed trap (TrapRecord.h), packed
// into large blocks, and the four columns computed from it when shown. Like the grid, the list
// always ends with one empty row that carries no trap. A batch of traps is one row insertion, so
// the grid is repainted once for it. GUI thread.
class TrapListModel : public HeadedListModel {
    Q_OBJECT
public:
    static constexpr int columns = 4;

    explicit TrapListModel(QObject* parent = nullptr);
    ~TrapListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Listed traps (the empty last row not counted).
    int trapCount() const { return static_cast<int>(records_.size()); }
    // The trap of model row `row`; none for the empty last row or a row outside the list.
    std::optional<TrapObject> trap(int row) const;
    // The compact record of model row `row` (0 <= row < trapCount()).
    std::string_view record(int row) const;

    // Lists the batch after the traps listed so far and releases the records; with `records`, their
    // compact records are also appended there, in order.
    void append(std::vector<std::unique_ptr<TrapObject>>& batch, std::string* records = nullptr);
    // Lists the compact records in `records`, in order, up to the first one that is cut short or
    // malformed; returns how many were listed and whether all of `records` was read.
    struct Appended {
        int traps = 0;
        bool whole = true;
    };
    Appended appendRecords(std::string_view records);
    // Empties the list (and releases every record) down to its empty last row.
    void clear();

private:
    // Copies one record into the current block (a new block when it does not fit).
    void store(std::string_view record);

    static constexpr std::size_t blockSize = 256 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockUsed_ = 0;
    std::size_t blockCapacity_ = 0;
    // Start of each listed trap's record, in list order; in blocks, so a long list never moves
    // (and the GUI thread never copies) the whole index at once.
    std::deque<const char*> records_;
};
