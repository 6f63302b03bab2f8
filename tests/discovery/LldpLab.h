#pragma once

// A lab of devices that speak LLDP: each device is a network namespace of its own (made by a root
// process, as lldpd's privilege separation needs), joined to the others by veth links as wired and
// to the test's own namespace by a management link of its own (the test reaches device N at
// 10.77.N.2). Each runs Net-SNMP's snmpd as AgentX master and, unless told otherwise, Debian's
// lldpd as its LLDP-MIB subagent, with a control socket and configuration of its own. Everything
// lives inside the test's private network namespace.

#include <string>
#include <vector>

class LldpLab {
public:
    struct Device {
        std::string name;           // sysName and LLDP system name
        bool lldp = true;           // runs lldpd
        bool community = true;      // snmpd answers SNMPv1/v2c with "public"
        std::string v3User;         // snmpd answers this SNMPv3 user (authPriv, SHA/AES)
        std::vector<std::string> lldpConfig; // further lldpcli lines
    };
    static constexpr const char* v3Passphrase = "lab-passphrase";

    // True when the lab can run here: root, lldpd and snmpd installed. `why` says what is missing.
    static bool available(std::string& why);

    LldpLab();
    ~LldpLab();
    LldpLab(const LldpLab&) = delete;
    LldpLab& operator=(const LldpLab&) = delete;

    // Adds a device (numbered from 1 in the order added); returns its management address.
    std::string add(Device device);
    // A cable between port `aPort` of device `a` and port `bPort` of device `b` (interface names).
    void wire(const std::string& a, const std::string& aPort, const std::string& b, const std::string& bPort);
    // Starts every agent, then every lldpd; throws std::runtime_error with the logs when one fails.
    void start();
    // Waits until the device's LLDP-MIB lists `count` neighbours (as snmpbulkwalk reads it).
    bool waitForNeighbours(const std::string& name, int count, int timeoutMs = 60000) const;

    std::string address(const std::string& name) const;
    // What the device's lldpd says of itself and its neighbours, and its log, for a failure message.
    std::string describe(const std::string& name) const;

private:
    struct Running;
    const Running& device(const std::string& name) const;
    std::string snmpArgs(const Running& d) const;

    std::string dir_;
    std::vector<Running*> devices_;
};
