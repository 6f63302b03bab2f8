#pragma once

// The get-next walks that fill the manage window's five table tabs, kept apart from the grids:
// a walk writes through a WalkTarget, which the window backs with its string grid.

#include "manage/SnmpAccess.h"

#include <QString>
#include <QStringList>
#include <functional>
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
    virtual void removeLastRow() = 0;
    // Writes a cell's text and gives it a new descriptor (oid, value).
    virtual void writeCell(int col, int row, const QString& text, const QString& oid, const QString& value) = 0;
    // Blanks a cell and drops its descriptor.
    virtual void blankCell(int col, int row) = 0;
    // Moves a cell's descriptor to another cell, which shows `text`; the source keeps its text.
    virtual void moveDescriptor(int fromCol, int fromRow, int toCol, int toRow, const QString& text) = 0;
};

// A WalkTarget over a string grid with OIDobject descriptors.
class GridWalkTarget : public WalkTarget {
public:
    explicit GridWalkTarget(TStringGrid& grid) : grid_(grid) {}
    void reset(const QStringList& headings) override;
    void addRow() override;
    void removeLastRow() override;
    void writeCell(int col, int row, const QString& text, const QString& oid, const QString& value) override;
    void blankCell(int col, int row) override;
    void moveDescriptor(int fromCol, int fromRow, int toCol, int toRow, const QString& text) override;

private:
    TStringGrid& grid_;
};

// The device and community a fill reads when it starts.
struct WalkPeer {
    SnmpAccess& snmp;
    std::string address;
    std::string community;
};

// Interfaces: the interface count, then count x 22 get-next requests from ifNumber on.
QStringList interfacesHeadings();
void interfacesWalk(const WalkPeer& peer, WalkTarget& target);

// One table column of a column walk: shown in the next grid column through `render` (which may
// throw ConvertError before the cell is written), or only collected.
struct WalkColumn {
    QString heading;
    std::function<QString(const std::string& raw, int row)> render;
    std::function<void(const std::string& raw)> collect;
    bool shown() const { return !collect; }
};

struct ColumnWalkSpec {
    std::string firstColumnPrefix;
    std::string entryPrefix;
    std::vector<WalkColumn> columns; // in OID order; the second one is always shown
    QStringList headings() const;
};

// The column walk shared by the address, routing, storage and task list tabs. The first column's
// loop also stops when an answer's OID does not follow the OID asked for, so an agent that does
// not advance cannot keep it running.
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
