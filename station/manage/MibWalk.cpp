/*
 * Reads a subtree from an agent and turns the objects into list rows, CSV or tab-separated text,
 * or a table grid. walkSubtree drives the requests and hands each answer's objects to a sink;
 * describeObject makes a display row of one object, while readTable supplies its own sink that
 * sorts objects into cells. OIDs are compared as vectors of arcs, not as text, so that 10 sorts
 * after 9. Failures and stops are reported through WalkEnd, and what was delivered before them
 * remains valid.
 */
#include "manage/MibWalk.h"

#include "core/TextBytes.h"
#include "mib/MibValues.h"
#include "protocol/Ber.h"
#include "protocol/TSNMPInfo.h"

#include <algorithm>
#include <map>

namespace {

bool arcsOf(const std::string& oid, std::vector<std::uint32_t>& arcs)
{
    return parseOid(QString::fromLatin1(oid.data(), qsizetype(oid.size())), arcs);
}

bool under(const std::vector<std::uint32_t>& arcs, const std::vector<std::uint32_t>& root)
{
    // Strictly below: the root itself does not count, so an answer that names the root ends a
    // walk.
    return arcs.size() > root.size() && std::equal(root.begin(), root.end(), arcs.begin());
}

QString agentAnswered(std::int32_t status)
{
    return QStringLiteral("The agent answered ") + QString::fromStdString(errorStatusText(status));
}

QString noAnswer(const std::string& failure)
{
    if (failure.empty() || failure == "no answer")
        return QStringLiteral("No answer from the agent");
    return QStringLiteral("The request failed: ") + QString::fromStdString(failure);
}

}  // namespace

QString csvField(const QString& text, bool guard)
{
    QString field = text;
    if (guard && !field.isEmpty()) {
        const QChar first = field.front();
        bool number = false;
        // Only the success flag matters here: "-12" parses as a number and stays as it is, while
        // "-x" and "=1+2" do not and get the apostrophe.
        field.toDouble(&number);
        if ((first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-')
             || first == QLatin1Char('@') || first == QLatin1Char('\t') || first == QLatin1Char('\r'))
            && !number)
            field.prepend(QLatin1Char('\''));
    }
    // Quotes are doubled before the enclosing pair is added, or that pair would be doubled too.
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

WalkEnd walkSubtree(const WalkPeer& peer, const std::string& root,
                    const std::function<void(std::vector<WalkedObject>&&)>& sink)
{
    WalkEnd end;
    std::vector<std::uint32_t> rootArcs;
    if (!arcsOf(root, rootArcs)) {
        end.failure = QStringLiteral("'%1' is not an OID").arg(QString::fromStdString(root));
        return end;
    }
    std::string current = oidText(rootArcs).toStdString();
    // last and current name the same position, one as arcs for comparing and one as text for the
    // next request; take moves them together. Starting at the root makes the first request ask for
    // what follows it.
    std::vector<std::uint32_t> last = rootArcs;
    // The GetBulk size that works with the device (0: get-next), as its table walks keep it.
    std::int32_t repetitions = peer.bulkSize ? peer.bulkSize->load() : bulkRepetitions;
    std::vector<WalkedObject> objects;
    // Takes one answer; false when the walk ends with it.
    const auto take = [&](GetNextResult& answer) {
        if (answer.isException())
            return false;
        std::vector<std::uint32_t> arcs;
        // Leaving the subtree is the normal end, so no failure is set.
        if (!arcsOf(answer.nextOID, arcs) || !under(arcs, rootArcs))
            return false;
        // Each OID must be greater than the one before, arc by arc; this is what guarantees that
        // the loop advances.
        if (!(last < arcs)) {
            // An SNMPv1 agent at the end of its objects names the OID asked for; anything else
            // going backwards would loop for ever.
            if (arcs != last)
                end.failure = QStringLiteral("The agent answered %1 after %2, out of order")
                                  .arg(QString::fromStdString(answer.nextOID), QString::fromStdString(current));
            return false;
        }
        // The arcs are taken over first and the OID is copied into current before it is moved into
        // the object; in another order current would get a moved-from string.
        last = std::move(arcs);
        current = answer.nextOID;
        objects.push_back({std::move(answer.nextOID), std::move(answer.value), answer.tag});
        return true;
    };
    for (;;) {
        // Checked before every request, including the repeat after a tooBig, so a stop never has
        // to wait for the end of the subtree.
        if (peer.stopped()) {
            end.stopped = true;
            return end;
        }
        bool more = true;
        if (peer.version == SnmpVersion::V1 || repetitions <= 0) {
            GetNextResult answer = peer.snmp.getNext(peer.address, current, peer.community, peer.version);
            // SNMPv1's noSuchName marks the end of the agent's objects; any other error ends the walk.
            if (answer.isError() && !(peer.version == SnmpVersion::V1 && answer.errorStatus == 2)) {
                end.failure = agentAnswered(answer.errorStatus);
                return end;
            }
            // An empty OID means that no usable answer came; the value then carries the failure
            // text.
            if (answer.nextOID.empty()) {
                // A cancel ends the request in flight at once: that is a stop, not a failure.
                end.stopped = peer.stopped();
                if (!end.stopped)
                    end.failure = noAnswer(answer.value);
                return end;
            }
            more = take(answer);
        } else {
            BulkResult bulk = peer.snmp.getBulk(peer.address, current, peer.community, repetitions, peer.version);
            if (bulk.errorStatus == 1) { // tooBig: ask for fewer, after one repetition with get-next
                // Halving runs, for example, 8, 4, 2, 1, 0, and 0 switches to get-next for the
                // rest of the walk. The size is stored for the peer's later walks. As current has
                // not moved, the retry asks from the same place and skips nothing.
                repetitions = repetitions > 1 ? repetitions / 2 : 0;
                if (peer.bulkSize)
                    peer.bulkSize->store(repetitions);
                continue;
            }
            if (bulk.errorStatus != 0) {
                end.failure = agentAnswered(bulk.errorStatus);
                return end;
            }
            if (bulk.bindings.empty()) {
                end.stopped = peer.stopped();
                if (!end.stopped)
                    end.failure = noAnswer(bulk.failure);
                return end;
            }
            // GetBulk can run past the end of the subtree, so the bindings after the first one
            // refused are dropped.
            for (GetNextResult& answer : bulk.bindings)
                if (!(more = take(answer)))
                    break;
        }
        // This comes before the check of more, because the answer that ends the walk may hold
        // objects from before the end.
        if (!objects.empty())
            sink(std::move(objects));
        // The sink may or may not have moved the vector's content out; clearing gives a known
        // empty vector either way.
        objects.clear();
        if (!more)
            return end;
    }
}

WalkRow describeObject(const MibNodeList& nodes, WalkedObject&& object)
{
    WalkRow row;
    row.oid = QString::fromLatin1(object.oid.data(), qsizetype(object.oid.size()));
    QString instance;
    const MibNode* node = nodes.nodeOf(row.oid, &instance);
    // An object no loaded MIB node covers is shown under its bare OID. The instance is appended
    // only when there is one, as in ifOperStatus.3.
    row.name = !node ? row.oid : instance.isEmpty() ? node->name : node->name + QLatin1Char('.') + instance;
    row.value = renderValue(node, object.tag, object.raw, &nodes);
    // Moved only after renderValue has read it.
    row.raw = std::move(object.raw);
    row.tag = object.tag;
    return row;
}

QString walkCsv(const std::vector<WalkRow>& rows)
{
    QString text = QStringLiteral("\"Name\",\"Value\",\"OID\"\r\n");
    for (const WalkRow& row : rows)
        text += csvField(row.name, true) + QLatin1Char(',') + csvField(row.value, true) + QLatin1Char(',')
            + csvField(row.oid, false) + QStringLiteral("\r\n");
    return text;
}

QString walkTsv(const std::vector<WalkRow>& rows)
{
    QString text;
    for (const WalkRow& row : rows) {
        QString value = row.value;
        // A tab or line break inside a value would split the cell or row when pasted.
        value.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
        text += row.name + QLatin1Char('\t') + value + QLatin1Char('\t') + row.oid + QLatin1Char('\n');
    }
    return text;
}

QStringList TableData::headings() const
{
    QStringList list{QStringLiteral("Index")};
    for (const MibNode& column : columns)
        list << column.name;
    return list;
}

const MibNode* tableRowOf(const MibNodeList& nodes, const MibNode& node)
{
    if (node.kind == MibKindRow)
        return &node;
    if (node.kind == MibKindTable) {
        // The row is the table's one child.
        const int at = nodes.indexOf(node.oid);
        // Positions count from 1, and below 1 means not found. The upper bound leaves room for the
        // definition at + 1.
        if (at >= 1 && at < nodes.count()) {
            const MibNode& next = nodes.definitionAt(at + 1);
            // The following definition counts as the row only if it is exactly one arc longer than
            // the table.
            if (next.kind == MibKindRow && next.arcs.size() == node.arcs.size() + 1)
                return &next;
        }
        return nullptr;
    }
    if (node.kind == MibKindColumn && node.arcs.size() > 1) {
        std::vector<std::uint32_t> up(node.arcs.begin(), node.arcs.end() - 1);
        const int at = nodes.indexOf(oidText(up));
        if (at >= 1 && nodes.definitionAt(at).kind == MibKindRow)
            return &nodes.definitionAt(at);
    }
    return nullptr;
}

TableData readTable(const WalkPeer& peer, const MibNodeList& nodes, const MibNode& entry, WalkEnd& end,
                    const std::function<void(int)>& progress)
{
    TableData data;
    if (entry.arcs.size() > 1) {
        std::vector<std::uint32_t> up(entry.arcs.begin(), entry.arcs.end() - 1);
        const int at = nodes.indexOf(oidText(up));
        data.table = at >= 1 ? nodes.definitionAt(at).name : entry.name;
    }
    // The columns the agent can be asked for: everything under the row but index-only objects.
    std::map<std::uint32_t, size_t> columnOf;
    // If the row is not in the list, i starts below 2 and the loop never runs, leaving a table
    // without columns. The loop relies on the row's definitions standing directly behind it and
    // stops at the first one outside.
    for (int i = nodes.indexOf(entry.oid) + 1; i >= 2 && i <= nodes.count(); ++i) {
        const MibNode& node = nodes.definitionAt(i);
        if (!(node.arcs.size() > entry.arcs.size() && std::equal(entry.arcs.begin(), entry.arcs.end(), node.arcs.begin())))
            break;
        if (node.kind != MibKindColumn || node.arcs.size() != entry.arcs.size() + 1 || node.access == MibNotAccessible
            || node.access == MibNotificationOnly)
            continue;
        // Maps the column's arc to its place in the grid, since arcs may have gaps: readable
        // columns 2, 5 and 7 become places 0, 1 and 2.
        columnOf[node.arcs.back()] = data.columns.size();
        data.columns.push_back(node);
    }
    // Rows by index in OID order; cells keyed by row index text.
    std::map<std::vector<std::uint32_t>, std::vector<TableCell>> rows;
    int objects = 0;
    const size_t depth = entry.arcs.size();
    end = walkSubtree(peer, entry.oid.toStdString(), [&](std::vector<WalkedObject>&& batch) {
        for (WalkedObject& object : batch) {
            std::vector<std::uint32_t> arcs;
            // An instance needs a column arc and at least one index arc. With a row of 9 arcs,
            // arcs[9] is the column and the index starts at arcs[10], so 10 arcs or fewer are
            // skipped.
            if (!arcsOf(object.oid, arcs) || arcs.size() <= depth + 1)
                continue;
            const auto column = columnOf.find(arcs[depth]);
            if (column == columnOf.end())
                continue;
            std::vector<TableCell>& cells = rows[std::vector<std::uint32_t>(arcs.begin() + qsizetype(depth) + 1, arcs.end())];
            // A walk goes column by column, so a row is met again for each column. The resize
            // matters on the first meeting only; cells the agent never fills keep present false.
            cells.resize(data.columns.size());
            TableCell& cell = cells[column->second];
            cell.text = renderValue(&data.columns[column->second], object.tag, object.raw, &nodes);
            cell.raw = std::move(object.raw);
            cell.tag = object.tag;
            cell.present = true;
        }
        // Counts skipped objects too, so progress follows what was read, not what was kept.
        objects += int(batch.size());
        if (progress)
            progress(objects);
    });
    data.indexes.reserve(rows.size());
    data.cells.reserve(rows.size());
    // Indexes and cells are filled in the same pass, so position n in both means the same row.
    // After a stop or failure these are the rows read so far, and the caller has to consult end to
    // tell.
    for (auto& [index, cells] : rows) {
        data.indexes.push_back(oidText(index));
        data.cells.push_back(std::move(cells));
    }
    return data;
}
