#pragma once

// The get-next walks that fill the manage window's five table tabs, kept apart from the grids:
// a walk writes through a WalkTarget, which the window backs with its string grid.

#include "manage/SnmpAccess.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class TStringGrid;

// Where a walk writes. Rows and columns are numbered as in the grid: row 0 holds the headings.
class WalkTarget {
public:
    virtual ~WalkTarget() = default;
    // Blanks every cell and descriptor, leaves the headings and one empty row, writes the headings.
    virtual void reset(const QStringList& headings) = 0;
    virtual void addRow() = 0;
    // Writes a cell's text and gives it a new descriptor (oid, value). `valueInHex`: the value is the
    // hexadecimal text of bytes that are no printable text, which a Set writes back as those bytes.
    virtual void writeCell(int col, int row, const QString& text, const QString& oid, const QString& value,
                           bool valueInHex = false) = 0;
    // Adds a column after the last one, with its heading (the next reset drops it again).
    virtual void addColumn(const QString& heading) = 0;
};

// A WalkTarget over a string grid with OIDobject descriptors.
class GridWalkTarget : public WalkTarget {
public:
    explicit GridWalkTarget(TStringGrid& grid) : grid_(grid) {}
    void reset(const QStringList& headings) override;
    void addRow() override;
    void writeCell(int col, int row, const QString& text, const QString& oid, const QString& value,
                   bool valueInHex = false) override;
    void addColumn(const QString& heading) override;

private:
    TStringGrid& grid_;
};

// A WalkTarget on a worker thread: it gathers the walk's writes and hands them on in batches
// (`apply`, with the row count so far), so a fill's rows show as they come without a hand-over per
// cell. A batch goes out when 100 ms have passed since the last one, before a request that follows
// a slow one (an agent that answers slowly shows each answer at once), and at flush().
class BatchedWalkTarget : public WalkTarget {
public:
    using Batch = std::vector<std::function<void(WalkTarget&)>>;
    explicit BatchedWalkTarget(std::function<void(Batch&& batch, int rows)> apply);
    void reset(const QStringList& headings) override;
    void addRow() override;
    void writeCell(int col, int row, const QString& text, const QString& oid, const QString& value,
                   bool valueInHex = false) override;
    void addColumn(const QString& heading) override;
    // Called before each request of the walk.
    void beforeRequest();
    void flush();

private:
    void add(std::function<void(WalkTarget&)> op);

    std::function<void(Batch&&, int)> apply_;
    Batch batch_;
    int rows_ = 0;
    QElapsedTimer sinceFlush_;
    QElapsedTimer sinceRequest_;
};

// The repetitions of every GetBulk of an SNMPv2c walk: few requests, and answers of a few
// kilobytes at most, well within what agents send in one datagram.
constexpr std::int32_t bulkRepetitions = 25;

// The repetitions that work with one device: bulkRepetitions until the agent answers a GetBulk with
// tooBig, then the size it took; 0 once it refused every size, when walks read with get-next.
using BulkSize = std::atomic<std::int32_t>;

// The device, its SNMP version and the community a fill reads when it starts, and the stop request
// it looks at before each object it reads (none: the walk runs to its end). `bulkSize` is kept for
// the device by the window that shows it (none: each walk starts from bulkRepetitions). Every
// request of the walk goes through `snmp`: the windows give each walk a WalkSnmpAccess of its own,
// so that the walk keeps one socket.
struct WalkPeer {
    SnmpAccess& snmp;
    std::string address;
    std::string community;
    std::function<bool()> stopRequested = {};
    std::int32_t version = SnmpVersion::V1;
    std::shared_ptr<BulkSize> bulkSize = {};
    bool stopped() const { return stopRequested && stopRequested(); }
};

// A walk ended by the agent's answer with an error-status: the status and the OID the walk had
// reached (the one it asked after). The cells read before it stay.
class AgentError : public std::runtime_error {
public:
    AgentError(std::int32_t status, std::string oid);
    std::int32_t status;
    std::string oid;
};

// A walk ended by an SNMPv3 agent's refusal of the station's security, named as the agent's Report
// names it ("authentication failed: wrong passphrase or protocol"). The cells read before it stay.
class SecurityRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The get-next answers of one walk. SNMPv1: one get-next request each. SNMPv2c: a GetBulk brings
// the next objects in the agent's order, and every get-next that falls within them is answered
// from them, so the walk sees the very answers its get-nexts would have had. An exception
// (endOfMibView) in the answer ends the agent's objects; the get-next after the last one then
// answers with it. A GetBulk answered with tooBig is sent again with half the repetitions, down to
// one, and then as a get-next; the size that worked is kept in the peer's bulkSize. Any other
// error-status throws AgentError, except noSuchName in SNMPv1, where it marks the end of the
// agent's objects and is answered as it came. An SNMPv3 refusal throws SecurityRefusal.
class NextObjects {
public:
    explicit NextObjects(const WalkPeer& peer) : peer_(peer) {}
    GetNextResult next(const std::string& oid);

private:
    GetNextResult getNext(const std::string& oid);
    std::int32_t bulkSize() const;
    void setBulkSize(std::int32_t size);

    const WalkPeer& peer_;
    std::int32_t ownBulkSize_ = bulkRepetitions;
    bool haveRun_ = false;
    std::vector<std::uint32_t> from_;              // the OID the last GetBulk asked after
    std::vector<std::vector<std::uint32_t>> arcs_; // its answers' OIDs, each after the one before
    std::vector<GetNextResult> answers_;
    bool endOfView_ = false; // nothing lies beyond the last answer
};

// Interfaces: the interface count, then count x 22 get-next requests from ifNumber on. The walk
// ends early when an answer leaves the interface table, and the index column ends where its
// answers do, so a count larger than the table adds no rows and no requests beyond it. With an
// SNMPv2c device the 64-bit octet counters of ifXTable follow in two more columns when the agent
// has them. An error answer to the count's get throws AgentError as NextObjects does.
QStringList interfacesHeadings();
void interfacesWalk(const WalkPeer& peer, WalkTarget& target);

// One table column of a column walk: shown in the next grid column through `render` (which may
// throw ConvertError before the cell is written), or only collected for its row.
struct WalkColumn {
    QString heading;
    std::function<QString(const std::string& raw, int row)> render;
    std::function<void(const std::string& raw, int row)> collect;
    bool shown() const { return !collect; }
};

struct ColumnWalkSpec {
    std::string firstColumnPrefix;
    std::string entryPrefix;
    std::vector<WalkColumn> columns; // table columns 1, 2, ... in order; the second one is always shown
    QStringList headings() const;
};

// The column walk shared by the address, routing, storage and task list tabs. The first column
// gives the rows; every later answer goes to the column and row its OID names. A column the agent
// lacks stays empty: the answer that shows it missing belongs to a later column and is kept for
// it. The walk ends when an answer leaves the table, is lost, or does not follow the OID asked for.
void columnWalk(const WalkPeer& peer, const ColumnWalkSpec& spec, WalkTarget& target);

ColumnWalkSpec addressTableSpec();
ColumnWalkSpec routingTableSpec();
ColumnWalkSpec diskDrivesSpec();
ColumnWalkSpec taskListSpec();

// Renderings.
QString interfaceTypeName(int type);
QString interfaceStatusName(int status);
QString macAddressText(const std::string& bytes);
QString routeTypeName(int type);
QString routeProtoName(int proto);
void getStorageType(const QString& value, QString& name);
QString gigabytesText(qint64 count, qint64 units);
QString runTypeName(int type);
QString runStatusName(int status);

// True when `next` follows `asked` in numeric OID order (false when either is not a dotted OID).
bool oidFollows(const std::string& next, const std::string& asked);
