#pragma once

#include "mib/MibCodes.h"

#include <QString>
#include <cstdint>
#include <vector>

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
