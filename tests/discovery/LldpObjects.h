#pragma once

// LLDP-MIB objects for tests: what a Linux host running lldpd gives.

#include "protocol/Ber.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace lldptest {

inline std::string bytes(std::initializer_list<int> list)
{
    std::string b;
    for (int v : list)
        b += char(v);
    return b;
}

inline std::string macOf(int last)
{
    return bytes({0x02, 0x00, 0x00, 0x00, 0x00, last});
}

// The objects a Linux host with lldpd gives: its own chassis, port 3 (MAC port ID, named "eth0" by
// its description), a management address, and one neighbour on port 3 with its management address.
struct Object {
    std::string oid;
    std::string value;
    std::uint8_t tag;
};
inline const std::string loc = "1.0.8802.1.1.2.1.3";
inline const std::string rem = "1.0.8802.1.1.2.1.4.1.1";
inline const std::string remAddr = "1.0.8802.1.1.2.1.4.2.1";

inline Object integer(const std::string& oid, int v)
{
    return {oid, std::to_string(v), ValueTag::Integer};
}
inline Object octets(const std::string& oid, const std::string& v)
{
    return {oid, v, ValueTag::OctetString};
}

inline std::vector<Object> neighbourRow(const std::string& index, int chassis, const std::string& portDescr,
                                        const std::string& sysName)
{
    return {integer(rem + ".4." + index, 4), octets(rem + ".5." + index, macOf(chassis)),
            integer(rem + ".6." + index, 3), octets(rem + ".7." + index, macOf(chassis + 100)),
            octets(rem + ".8." + index, portDescr), octets(rem + ".9." + index, sysName),
            octets(rem + ".10." + index, "Debian GNU/Linux 12")};
}

inline std::vector<Object> hostObjects()
{
    std::vector<Object> objects {integer(loc + ".1.0", 4), octets(loc + ".2.0", macOf(1)), octets(loc + ".3.0", "sw1"),
                                 integer(loc + ".7.1.2.3", 3), octets(loc + ".7.1.3.3", macOf(1)),
                                 octets(loc + ".7.1.4.3", "eth0"), integer(loc + ".8.1.3.1.4.10.77.1.2", 2)};
    for (const Object& o : neighbourRow("100.3.1", 2, "eth1", "sw2"))
        objects.push_back(o);
    objects.push_back(integer(remAddr + ".3.100.3.1.1.4.10.77.2.2", 2));
    return objects;
}

} // namespace lldptest
