#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// Access codes of a node.
enum MibAccess : int {
    MibNotAccessible = 0,
    MibReadOnly = 1,
    MibWriteOnly = 2,
    MibReadWrite = 3,
    MibReadCreate = 4,
    MibNotificationOnly = 5,
    MibAccessNotUsed = 6,
};

// Type codes of a node.
enum MibType : int {
    MibNull = 0,
    MibSignedInteger = 1,
    MibOctetString = 2,
    MibObjectId = 3,
    MibIpAddress = 4,
    MibCounter = 5,
    MibGauge = 6,
    MibTimeTicks = 7,
    MibOpaque = 8,
    MibNsapAddress = 9,
    MibUnsigned32 = 10,
    MibUnsigned64 = 11,
};

// One definition of a loaded MIB module: an object, table, row, notification or plain OID assignment.
struct MibNode {
    QString name;
    QString oid;          // dotted decimal, no leading point
    QString module;       // the module that defines it
    QString description;  // as written in the module, empty when it has none
    int access = MibAccessNotUsed;
    int type = MibNull;
    std::vector<uint32_t> arcs;  // the OID as numbers, for ordering
};
