#pragma once

// The network map's data: the listed devices and the LLDP neighbours they report, matched into
// nodes and links. A neighbour is matched to a listed device by management address, then by chassis
// ID, then by system name; neighbours that match none are "not managed" nodes with what LLDP says
// of them. A link seen from both of its ends is one link.

#include "core/Job.h"
#include "discovery/LldpLinks.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class DeviceRegistry;
class SnmpAccess;

// A listed device as the map needs it: a copy taken from the device list.
struct MapDevice {
    QString address;
    QString name;
    QString community;
    std::int32_t version = 0;
    bool snmp = false;
    bool icmp = false;
    QString status; // the device list's status text
};

// A copy of the device list's devices (GUI thread, or any thread: the registry locks).
std::vector<MapDevice> listedDevices(const DeviceRegistry& registry);

// A node's state as its colour shows it, from the device list's status text.
enum class NodeState { Up, Down, NotResponding, AuthFailed, Unknown, NotManaged };
NodeState nodeStateOf(const QString& status);

struct MapNode {
    // A listed device's address; "lldp:" and the chassis ID's key for a neighbour not listed.
    QString key;
    bool managed = false;
    // The listed device's address, or the first IPv4 management address of a neighbour not listed.
    QString address;
    QString name;
    QString status;         // listed devices: the device list's status
    std::int32_t snmpVersion = 0;
    bool snmp = false;
    QString chassis;        // what LLDP gives: the chassis ID's text
    QString description;    // the system description
    QStringList managementAddresses;
    QString readFailure;    // listed SNMP devices: why their links could not be read
    NodeState state() const { return managed ? nodeStateOf(status) : NodeState::NotManaged; }
    // "name (address)", or the address alone when the name says nothing more.
    QString title() const;
};

struct MapLink {
    int local = 0;  // node indexes
    int remote = 0;
    QString localPort;
    QString remotePort;
    QStringList learnedFrom; // addresses of the listed devices whose tables show the link
};

struct LinkMap {
    std::vector<MapNode> nodes;
    std::vector<MapLink> links;
    // The listed SNMP devices whose tables were asked for: read whole, without LLDP-MIB, or not
    // (or not whole) read for no answer, a refusal, an agent's error.
    int devicesAsked = 0;
    int devicesRead = 0;
    int devicesWithoutLldp = 0;
    int devicesFailed = 0;
    int malformedRows = 0;
    QStringList failures;   // "10.0.0.9: No answer from the agent"
    int indexOf(const QString& key) const;
    // One line for the status line: what was read, what failed, what was left out.
    QString summary() const;
};

// Matches the neighbours that the reads report to the listed devices and to each other. `reads`
// holds one entry per device asked, in any order.
LinkMap buildLinkMap(const std::vector<MapDevice>& listed, const std::vector<DeviceLldp>& reads);

// The links as CSV: a heading line and one line per link (local device, local port, remote device,
// remote port, learned from), every field quoted, CRLF line ends.
QString linksCsv(const LinkMap& map);

// Reads the LLDP tables of every listed SNMP device of `devices` (a copy of the list) as a job of
// `jobs`, several devices at a time, each in its own SNMP version (SNMPv3 with the security the
// station keeps for its address), and matches them into a map. `progress` hears the devices done so
// far; `done` gets the map; both run on the GUI thread as steps of the job under `stamp`. `ended`
// runs when the job is over, cancelled or not.
JobRef startLinkRead(Jobs& jobs, std::vector<MapDevice> devices, std::function<void(int done, int total)> progress,
                     std::function<void(LinkMap&& map)> done, std::function<void(bool cancelled)> ended,
                     Stamp stamp = {});
// The same over other SNMP operations (tests, benchmarks).
JobRef startLinkRead(Jobs& jobs, SnmpAccess& snmp, std::vector<MapDevice> devices,
                     std::function<void(int done, int total)> progress, std::function<void(LinkMap&& map)> done,
                     std::function<void(bool cancelled)> ended, Stamp stamp = {});
