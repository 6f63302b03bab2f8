#pragma once

#include "mib/MibCodes.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// A named number of an enumeration (up(1)) or a named bit of BITS (bit 0 is the first).
struct MibNamedNumber {
    qint64 value = 0;
    QString name;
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

    int kind = MibKindUnknown;
    int status = MibStatusUnknown;
    int base = MibBaseNone;
    // The syntax as the module gives it, with its ranges and sizes: "DisplayString (SIZE (0..255))",
    // "InterfaceIndex (1..2147483647)"; the enumerations are in `enums`.
    QString syntax;
    QString units;
    QString hint;                        // DISPLAY-HINT of the syntax, empty when it has none
    std::vector<MibNamedNumber> enums;   // in the module's order
    // A row's index objects by name (those of the row it augments, for an AUGMENTS row).
    QStringList index;
    bool impliedIndex = false;           // the last index object is IMPLIED
    QString augments;                    // the row this row augments
    int fixedSize = -1;                  // an octet string of exactly this many octets; -1 otherwise
};
