#pragma once

// The MIB browser's walk of a subtree and its read of a whole table, as plain functions over the
// SNMP operations (WalkPeer), kept apart from the window so a scripted agent or a benchmark drives
// them alike; and the rows and cells they give, rendered from the loaded MIBs.

#include "manage/TableWalks.h"
#include "mib/MibNodeList.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One object read: its instance OID and its value as the codec gives it.
struct WalkedObject {
    std::string oid;
    std::string raw;
    std::uint8_t tag = 0;
};

// How a walk ended: at the end of the subtree (no failure), stopped, or on a failure named for the
// operator ("No answer from the agent", "The agent answered genErr", ...).
struct WalkEnd {
    bool stopped = false;
    QString failure;
};

// Reads every object below `root` in the agent's order: one GetNext at a time in SNMPv1, GetBulk
// (`bulkRepetitions` at a time, fewer after a tooBig) in SNMPv2c. Each answer's objects go to
// `sink` as they come. The walk ends when an answer leaves the subtree, at endOfMibView or the
// SNMPv1 end of the agent's objects, when the agent does not move on, or when the peer asks to stop.
WalkEnd walkSubtree(const WalkPeer& peer, const std::string& root,
                    const std::function<void(std::vector<WalkedObject>&& objects)>& sink);

// A row of the walk's results: the instance's name (ifOperStatus.3), its value as the MIB says to
// show it ("up(1)"), and its OID; the value as received is kept for the cell editor.
struct WalkRow {
    QString name;
    QString value;
    QString oid;
    std::string raw;
    std::uint8_t tag = 0;
};
WalkRow describeObject(const MibNodeList& nodes, WalkedObject&& object);

// The results as CSV (RFC 4180: a heading line, every field quoted, CRLF line ends). A field that
// a spreadsheet would take for a formula (=, +, -, @ first, not a plain number) gets a leading
// apostrophe, so a value from a device cannot run as one.
QString walkCsv(const std::vector<WalkRow>& rows);
// One field of such CSV: quoted, quotes doubled; with `guard`, the apostrophe before a formula.
QString csvField(const QString& text, bool guard);
// The rows as tab-separated lines, for the clipboard.
QString walkTsv(const std::vector<WalkRow>& rows);

// A table read whole: one row per index, one column per readable columnar object.
struct TableCell {
    QString text;      // as the walk shows it
    std::string raw;   // as received
    std::uint8_t tag = 0;
    bool present = false;
};
struct TableData {
    QString table;                  // the table's name
    std::vector<MibNode> columns;   // the readable columns of the row, in OID order
    std::vector<QString> indexes;   // each row's index, the arcs after the column ("10.0.0.1.161")
    std::vector<std::vector<TableCell>> cells; // [row][column]
    QStringList headings() const;   // "Index", then the column names
};

// The row (entry) of the table a node belongs to: the node itself when it is a row, its row when it
// is a table, the row above it when it is a column; nullptr for anything else.
const MibNode* tableRowOf(const MibNodeList& nodes, const MibNode& node);
// Reads the table of row `entry` by a walk of the row; `progress` hears the objects read so far.
TableData readTable(const WalkPeer& peer, const MibNodeList& nodes, const MibNode& entry, WalkEnd& end,
                    const std::function<void(int objects)>& progress = {});
