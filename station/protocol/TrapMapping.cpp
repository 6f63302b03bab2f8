#include "protocol/TrapMapping.h"

#include "protocol/Ber.h"

namespace {

// The remaining names as content bytes. A valid OID has one encoding only (no sub-identifier led
// by 80), so equal bytes are equal OIDs.
constexpr std::string_view snmpTrapEnterprise {"\x2B\x06\x01\x06\x03\x01\x01\x04\x03\x00", 10};
constexpr std::string_view snmpTrapAddress {"\x2B\x06\x01\x06\x03\x12\x01\x03\x00", 9};
constexpr std::string_view snmpTrapCommunity {"\x2B\x06\x01\x06\x03\x12\x01\x04\x00", 9};
constexpr std::string_view snmpTraps {"\x2B\x06\x01\x06\x03\x01\x01\x05", 8};

// Generic code of a standard trap OID (snmpTraps.1 to .6), or -1.
int standardTrapCode(std::string_view trapOid)
{
    if (trapOid.size() != snmpTraps.size() + 1 || trapOid.substr(0, snmpTraps.size()) != snmpTraps)
        return -1;
    const auto last = static_cast<std::uint8_t>(trapOid.back());
    return last >= 1 && last <= 6 ? last - 1 : -1;
}

// An unsigned value's content (at most four bytes, or five led by 00).
std::uint32_t unsignedValue(std::string_view content)
{
    std::uint32_t v = 0;
    for (char c : content)
        v = (v << 8) | static_cast<std::uint8_t>(c);
    return v;
}

} // namespace

bool V1TrapMapping::take(std::string_view oid, std::uint8_t tag, std::string_view value)
{
    // Each name is read once, and only a value of its kind is taken.
    const auto first = [&](bool& seen, std::string_view name, std::uint8_t kind) {
        if (seen || tag != kind || oid != name)
            return false;
        seen = true;
        return true;
    };
    if (first(upTime_, TrapOidBytes::SysUpTime, ValueTag::TimeTicks)) {
        timeStamp_ = unsignedValue(value);
        return true;
    }
    if (first(trapOid_, TrapOidBytes::SnmpTrapOid, ValueTag::ObjectId)) {
        trapOidValue_ = value;
        return true;
    }
    if (first(enterprise_, snmpTrapEnterprise, ValueTag::ObjectId)) {
        enterpriseValue_ = value;
        return true;
    }
    if (first(address_, snmpTrapAddress, ValueTag::IpAddress)) {
        addressValue_ = value;
        return true;
    }
    return first(community_, snmpTrapCommunity, ValueTag::OctetString);
}

void V1TrapMapping::fields(std::string_view sourceAddress, V1TrapParameters& out) const
{
    out.hasTrapOid = trapOid_;
    out.timeStamp = timeStamp_;
    if (address_)
        berRenderValue(ValueTag::IpAddress, addressValue_, out.agentAddress);
    else
        out.agentAddress.assign(sourceAddress);
    out.genericTrap = 6;
    out.specificTrap = 0;
    out.enterprise.clear();
    if (!trapOid_)
        return;
    if (const int generic = standardTrapCode(trapOidValue_); generic >= 0) {
        out.genericTrap = generic;
        if (enterprise_)
            berRenderValue(ValueTag::ObjectId, enterpriseValue_, out.enterprise);
        else
            out.enterprise.assign(TrapOid::SnmpTraps);
        return;
    }
    // The trap OID's text once: its last arc is the specific code, the rest the enterprise.
    std::string& text = out.enterprise;
    berRenderValue(ValueTag::ObjectId, trapOidValue_, text);
    const std::size_t dot = text.rfind('.');
    out.specificTrap = textToUInt32(std::string_view(text).substr(dot + 1));
    text.resize(dot);
    // "enterprise.0.specific", the form a v1 trap converts to, loses its 0 as well.
    const std::size_t before = text.rfind('.');
    if (before != std::string::npos && text.compare(before, std::string::npos, ".0") == 0)
        text.resize(before);
}
