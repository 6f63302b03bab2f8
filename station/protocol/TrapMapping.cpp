#include "protocol/TrapMapping.h"

#include "protocol/Ber.h"

namespace {

// Generic code of a standard trap OID (snmpTraps.1 to .6), or -1.
int standardTrapCode(std::string_view trapOid)
{
    const std::size_t n = TrapOid::SnmpTraps.size();
    if (trapOid.size() != n + 2 || trapOid.substr(0, n) != TrapOid::SnmpTraps || trapOid[n] != '.')
        return -1;
    const char last = trapOid.back();
    return last >= '1' && last <= '6' ? last - '1' : -1;
}

} // namespace

V1TrapParameters mapV2NotificationToV1(const std::vector<std::string>& oids, const std::vector<SNMPValue>& values,
                                       std::string_view sourceAddress)
{
    V1TrapParameters out;
    out.agentAddress = sourceAddress;
    static const SNMPValue none;
    auto valueOf = [&](std::size_t i) -> const SNMPValue& { return i < values.size() ? values[i] : none; };

    // The first binding of each name whose value has the right kind; npos when there is none.
    constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t upTime = npos, trapOid = npos, enterprise = npos, address = npos, community = npos;
    for (std::size_t i = 0; i < oids.size(); ++i) {
        const std::string& oid = oids[i];
        const std::uint8_t tag = valueOf(i).tag;
        if (upTime == npos && oid == TrapOid::SysUpTime && tag == ValueTag::TimeTicks)
            upTime = i;
        else if (trapOid == npos && oid == TrapOid::SnmpTrapOid && tag == ValueTag::ObjectId)
            trapOid = i;
        else if (enterprise == npos && oid == TrapOid::SnmpTrapEnterprise && tag == ValueTag::ObjectId)
            enterprise = i;
        else if (address == npos && oid == TrapOid::SnmpTrapAddress && tag == ValueTag::IpAddress &&
                 !valueOf(i).text.empty())
            address = i;
        else if (community == npos && oid == TrapOid::SnmpTrapCommunity && tag == ValueTag::OctetString)
            community = i;
    }

    if (upTime != npos)
        out.timeStamp = textToUInt32(valueOf(upTime).text);
    if (address != npos)
        out.agentAddress = valueOf(address).text;
    if (trapOid != npos) {
        out.hasTrapOid = true;
        const std::string& text = valueOf(trapOid).text;
        if (const int generic = standardTrapCode(text); generic >= 0) {
            out.genericTrap = generic;
            out.specificTrap = 0;
            out.enterprise = enterprise != npos ? valueOf(enterprise).text : std::string(TrapOid::SnmpTraps);
        } else {
            out.genericTrap = 6;
            const std::size_t dot = text.rfind('.');
            const std::string_view whole = text;
            const std::string_view last = dot == std::string::npos ? whole : whole.substr(dot + 1);
            out.specificTrap = textToUInt32(last);
            std::string_view rest = dot == std::string::npos ? std::string_view() : whole.substr(0, dot);
            // "enterprise.0.specific", the form a v1 trap converts to, loses its 0 as well.
            const std::size_t before = rest.rfind('.');
            if (before != std::string_view::npos && rest.substr(before + 1) == "0")
                rest = rest.substr(0, before);
            out.enterprise = rest;
        }
    }

    for (std::size_t i = 0; i < oids.size(); ++i)
        if (i != upTime && i != trapOid && i != enterprise && i != address && i != community)
            out.bindings.push_back(i);
    return out;
}
