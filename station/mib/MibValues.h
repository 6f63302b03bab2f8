#pragma once

#include "mib/MibNode.h"

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <string>

class MibNodeList;

// How the station shows a node's definition and the values of its instances, from what the loaded
// modules say: enumerations by name ("up(1)"), DISPLAY-HINTs, time ticks as a duration, object
// identifiers by name. Qt Core only, safe on any thread.

// The syntax with its enumerations: "INTEGER {up(1), down(2)}", "DisplayString (SIZE (0..255))".
QString syntaxText(const MibNode& node);
// "current", "deprecated", "obsolete", "mandatory", "optional"; empty when unknown.
QString statusText(int status);
// "table", "row", "column", "scalar", "notification", ...; "node" for a branch.
QString kindText(int kind);
// A row's index: "ifIndex", "hrDeviceIndex", "IMPLIED name", "AUGMENTS ifEntry: ifIndex"; empty
// for anything but a row.
QString indexText(const MibNode& row);

// The value of an instance of `node` (nullptr: no node known) that came with BER tag `tag`, given
// in the codec's text form `raw` (octets as they are, numbers in decimal, OIDs dotted). OIDs are
// named through `nodes` when given.
QString renderValue(const MibNode* node, std::uint8_t tag, const std::string& raw, const MibNodeList* nodes);

// "(12345) 0:02:03.45", "(8640000) 1 day, 0:00:00.00".
QString timeTicksText(std::uint32_t ticks);
// Octets as hexadecimal pairs: "00 0C 29 1A".
QString hexText(QByteArrayView octets);
// Octets shown by an RFC 2579 octet-string DISPLAY-HINT ("255a", "1x:", "2d-1d-1d,1d:1d:1d.1d,1a1d:1d");
// false when the hint cannot be read.
bool octetsByHint(QByteArrayView octets, const QString& hint, QString& text);
// An integer shown by an RFC 2579 integer DISPLAY-HINT ("d-2", "x", "o", "b"); false for another hint.
bool integerByHint(qint64 value, const QString& hint, QString& text);

// A value typed for a Set of the node: an enumeration label ("down" or "down(2)") becomes its number;
// any other text stays as typed.
QString setValueText(const MibNode& node, const QString& typed);
