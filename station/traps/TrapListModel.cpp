/*
 * Keeps the listed traps as packed byte records and turns them into cell texts or trap objects
 * only on request. Both ways of adding, from trap objects and from ready records, go through
 * store(), which copies the bytes into the current block and notes where they start. The row count
 * follows from that index, so store() runs only between beginInsertRows and endInsertRows.
 */
#include "traps/TrapListModel.h"

#include "traps/TrapObject.h"
#include "traps/TrapRecord.h"

#include <cstring>

TrapListModel::TrapListModel(QObject* parent)
    : HeadedListModel(columns, parent)
{
}

TrapListModel::~TrapListModel() = default;

int TrapListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : trapCount() + 1;
}

QVariant TrapListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= trapCount())
        return QVariant();
    return trapRecord::cellText(records_[static_cast<std::size_t>(index.row())], index.column());
}

std::optional<TrapObject> TrapListModel::trap(int row) const
{
    if (row < 0 || row >= trapCount())
        return std::nullopt;
    return trapRecord::read(records_[static_cast<std::size_t>(row)]);
}

std::string_view TrapListModel::record(int row) const
{
    // The view points into a block: blocks stay put as the list grows, so it holds until clear().
    const char* r = records_[static_cast<std::size_t>(row)];
    return std::string_view(r, trapRecord::size(r));
}

void TrapListModel::store(std::string_view record)
{
    // Both counters start at 0, so the first record opens a block. A 300000-byte record gets a
    // block it fills exactly, and the next record opens one of 262144 bytes.
    if (record.size() > blockCapacity_ - blockUsed_) {
        // A record larger than a block (a trap of many long bindings) gets a block of its own size.
        blockCapacity_ = std::max(blockSize, record.size());
        blocks_.push_back(std::make_unique<char[]>(blockCapacity_));
        blockUsed_ = 0;
    }
    char* at = blocks_.back().get() + blockUsed_;
    std::memcpy(at, record.data(), record.size());
    blockUsed_ += record.size();
    records_.push_back(at);
}

void TrapListModel::append(std::vector<std::unique_ptr<TrapObject>>& batch, std::string* records)
{
    if (batch.empty())
        return;
    // The new rows take the place of the empty last row and push it down.
    const int first = trapCount();
    // With 5 traps listed and a batch of 3, rows 5 to 7 are inserted and the empty row moves from
    // 5 to 8.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(batch.size()) - 1);
    std::string buffer;
    for (std::unique_ptr<TrapObject>& trap : batch) {
        buffer.clear();
        trapRecord::append(buffer, *trap);
        store(buffer);
        if (records)
            records->append(buffer);
        // Freed one by one, so the batch never exists in full in both forms.
        trap.reset();
    }
    batch.clear();
    endInsertRows();
}

TrapListModel::Appended TrapListModel::appendRecords(std::string_view records)
{
    // Measured first, so the rows are inserted in one step.
    std::vector<std::size_t> sizes;
    std::string_view rest = records;
    while (!rest.empty()) {
        // A size of 0 ends the measuring; what is left in `rest` then makes `whole` false.
        const std::size_t size = trapRecord::check(rest);
        if (size == 0)
            break;
        sizes.push_back(size);
        rest.remove_prefix(size);
    }
    Appended appended {static_cast<int>(sizes.size()), rest.empty()};
    if (sizes.empty())
        return appended;
    const int first = trapCount();
    beginInsertRows(QModelIndex(), first, first + appended.traps - 1);
    for (const std::size_t size : sizes) {
        store(records.substr(0, size));
        records.remove_prefix(size);
    }
    endInsertRows();
    return appended;
}

void TrapListModel::clear()
{
    if (records_.empty())
        return;
    beginResetModel();
    // Swapped out, so the memory goes too, not only the contents.
    std::deque<const char*>().swap(records_);
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    // With both at 0 the next store() must open a block before it uses blocks_.back().
    blockUsed_ = 0;
    blockCapacity_ = 0;
    endResetModel();
}
