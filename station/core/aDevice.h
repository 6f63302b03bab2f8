#pragma once

#include "core/StringGrid.h"

#include <QString>

// One known device, owned by its row of the device grid.
class aDevice : public GridObject {
public:
    QString IPstring;
    bool SNMPprotocol = false;
    bool ICMPprotocol = false;
    QString typeString;
    QString nameString;
    QString communityStr;
    QString vendorString;
};

// "SNMP & ICMP", "SNMP", "ICMP" or "? ? ?".
QString protocolText(bool snmp, bool icmp);
