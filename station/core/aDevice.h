#pragma once

#include <QString>
#include <cstdint>

// One known device, owned by its row of the device list.
class aDevice {
public:
    QString IPstring;
    bool SNMPprotocol = false;
    bool ICMPprotocol = false;
    QString typeString;
    QString nameString;
    QString communityStr;
    QString vendorString;
    // The SNMP version spoken to the device: the message version field, 0 (SNMPv1, the default)
    // or 1 (SNMPv2c).
    std::int32_t snmpVersion = 0;
};

// "SNMP & ICMP", "SNMP", "ICMP" or "? ? ?".
QString protocolText(bool snmp, bool icmp);
// The device list's SNMP version cell: "v1" or "v2c" for an SNMP device, empty otherwise.
QString snmpVersionText(bool snmp, std::int32_t version);
