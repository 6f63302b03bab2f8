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
    // The SNMP version spoken to the device: the message version field, 0 (SNMPv1, the default),
    // 1 (SNMPv2c) or 3 (SNMPv3, with the security the station keeps for the address: SnmpV3Devices.h).
    std::int32_t snmpVersion = 0;
};

// "SNMP & ICMP", "SNMP", "ICMP" or "? ? ?".
QString protocolText(bool snmp, bool icmp);
// The device list's SNMP version cell: "v1", "v2c" or "v3" for an SNMP device, empty otherwise.
QString snmpVersionText(bool snmp, std::int32_t version);
// The status of a device whose agent answers only to refuse the station's SNMPv3 security. A report
// with it changes only the status of a listed device.
inline QString authFailedStatus()
{
    return QStringLiteral("auth failed");
}
