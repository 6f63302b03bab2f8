#pragma once

// What a device's agent says of its LLDP neighbours (LLDP-MIB of IEEE 802.1AB, read by numeric
// OIDs so no module needs loading): its own chassis and ports (lldpLocalSystemData with
// lldpLocPortTable and lldpLocManAddrTable), the neighbours seen on each port (lldpRemTable) and
// their management addresses (lldpRemManAddrTable). Every field from the agent is checked (index
// shapes, value types, lengths, subtypes); a row with a bad field is left out and counted, never
// shown as valid.

#include "manage/TableWalks.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace lldpOid {
inline constexpr const char* localSystemData = "1.0.8802.1.1.2.1.3";
inline constexpr const char* remTable = "1.0.8802.1.1.2.1.4.1";
inline constexpr const char* remManAddrTable = "1.0.8802.1.1.2.1.4.2";
inline constexpr const char* ifName = "1.3.6.1.2.1.31.1.1.1.1";
inline constexpr const char* ifDescr = "1.3.6.1.2.1.2.2.1.2";
} // namespace lldpOid

// Chassis ID subtypes (LldpChassisIdSubtype) and port ID subtypes (LldpPortIdSubtype).
namespace ChassisIdSubtype {
constexpr int chassisComponent = 1, interfaceAlias = 2, portComponent = 3, macAddress = 4, networkAddress = 5,
              interfaceName = 6, local = 7;
}
namespace PortIdSubtype {
constexpr int interfaceAlias = 1, portComponent = 2, macAddress = 3, networkAddress = 4, interfaceName = 5,
              agentCircuitId = 6, local = 7;
}

// A chassis ID or port ID: its subtype and its bytes.
struct LldpId {
    enum class Kind { Chassis, Port };
    int subtype = 0;
    std::string bytes;

    bool valid() const { return subtype != 0; }
    // A key that tells IDs apart by subtype and bytes ("4:0a1b2c3d4e5f").
    QString key() const;
    bool operator==(const LldpId& other) const = default;
};

// The ID as the operator reads it: a MAC address as 00:1A:2B:3C:4D:5E, a network address as its IP
// text, a name as its text (hexadecimal when the bytes are no printable text); nothing when the ID
// is malformed (subtype outside 1 to 7, no bytes or more than 255, a MAC address of other than six
// bytes, a network address whose length does not fit its family).
std::optional<QString> lldpIdText(LldpId::Kind kind, const LldpId& id);
// Whether the ID names the port or chassis by a name the device gives it (interface name or alias).
bool lldpIdIsName(LldpId::Kind kind, int subtype);

// A management address: its IANA address family (1 IPv4, 2 IPv6, ...) and its bytes.
struct ManagementAddress {
    int subtype = 0;
    std::string bytes;
    bool isIpv4() const { return subtype == 1 && bytes.size() == 4; }
    bool operator==(const ManagementAddress& other) const = default;
};
// Dotted IPv4, IPv6 text, or "family N: <hex>" for any other family; nothing when malformed (no
// bytes or more than 31, an IPv4 address of other than 4 bytes, an IPv6 address of other than 16).
std::optional<QString> managementAddressText(const ManagementAddress& address);

// A management address from the arcs of a table index that ends with it: subtype, length, and
// `length` arcs of one byte each. Nothing when the arcs do not have that shape or the address is
// malformed.
std::optional<ManagementAddress> managementAddressFromArcs(const std::uint32_t* arcs, std::size_t count);

// One port of the device itself (lldpLocPortTable), with the interface names read for it.
struct LldpPort {
    std::int32_t number = 0;
    LldpId id;
    std::string description;
    QString ifName;
    QString ifDescr;
    // The port's name: its interface name as LLDP gives it, else ifName, ifDescr, the LLDP port
    // description, the port ID's text, or "port N".
    QString name() const;
};

// One neighbour seen on a port (lldpRemTable) with its management addresses.
struct LldpNeighbour {
    std::uint32_t timeMark = 0;
    std::int32_t localPort = 0;
    std::int32_t index = 0;
    LldpId chassis;
    LldpId port;
    std::string portDescription;
    std::string sysName;
    std::string sysDescription;
    std::vector<ManagementAddress> addresses;
    // The neighbour's port as named by what it says: its interface name or alias, else its port
    // description, else the port ID's text. A MAC address is shown only when nothing names the port.
    QString portName() const;
};

// What one device's agent said, or why it said nothing.
struct DeviceLldp {
    QString address;
    // Why the tables could not be read (whole or in part), named for the operator; empty when read.
    QString failure;
    // The agent has LLDP-MIB: it answered with objects of lldpLocalSystemData.
    bool hasLldp = false;
    LldpId chassis;
    std::string sysName;
    std::vector<ManagementAddress> addresses; // the device's own (lldpLocManAddrTable)
    std::map<std::int32_t, LldpPort> ports;
    std::vector<LldpNeighbour> neighbours;
    // Rows (and objects that belong to no valid row) left out as malformed.
    int malformed = 0;
};

// The most objects one table of one device may hold; an agent that goes on beyond it is cut off
// with a failure, so a device answering without end cannot hold the read.
constexpr int maxLldpObjects = 200000;

// Reads one device's LLDP tables through `peer` (its SNMP version: GetBulk from SNMPv2c on), then
// ifName (else ifDescr) of each local port that has a neighbour and is not named by its LLDP port ID.
// An agent without LLDP-MIB (noSuchObject, endOfMibView, SNMPv1's noSuchName, or the next object
// outside the tables) gives hasLldp false and no failure.
DeviceLldp readDeviceLldp(const WalkPeer& peer);

// The object collectors behind readDeviceLldp, for a walk's objects as they come (OID, value, tag).
class LldpTables {
public:
    explicit LldpTables(DeviceLldp& device) : device_(device) {}
    void addLocal(const std::string& oid, const std::string& value, std::uint8_t tag);
    void addRemote(const std::string& oid, const std::string& value, std::uint8_t tag);
    void addRemoteAddress(const std::string& oid);
    // Checks the rows gathered, keeps the valid ones in the device and counts the others.
    void finish();

private:
    struct RemoteRow {
        LldpNeighbour neighbour;
        bool bad = false;
        bool haveChassisSubtype = false, haveChassis = false, havePortSubtype = false, havePort = false;
    };
    struct PortRow {
        LldpPort port;
        bool bad = false;
        bool haveSubtype = false, haveId = false;
    };
    using RemoteKey = std::tuple<std::uint32_t, std::int32_t, std::int32_t>;
    // An object whose index has no valid shape; `column` is the position of its column arc.
    void badIndex(char table, const std::vector<std::uint32_t>& rest, std::size_t column);

    DeviceLldp& device_;
    bool localChassisBad_ = false;
    bool haveChassisSubtype_ = false, haveChassisId_ = false;
    std::map<std::int32_t, PortRow> ports_;
    std::map<RemoteKey, RemoteRow> remotes_;
    std::map<RemoteKey, std::vector<ManagementAddress>> remoteAddresses_;
    std::set<std::string> badIndexes_;
};
