// Our SNMP codec against Net-SNMP's library on the same messages: encoding the get of sysName.0,
// parsing a GetResponse with one binding, parsing a trap with ten bindings; for v2c, encoding a
// GetBulk and parsing an SNMPv2-Trap with eight bindings. The two sides do not end with the same
// result:
// - ours parses into the record the trap receiver lists from: every value rendered as the text the
//   operator is shown, OIDs as dotted text, and for the SNMPv2-Trap the v1 trap fields (enterprise,
//   codes, time-stamp, agent address) derived from its bindings, the three bindings they take left
//   out of the list;
// - Net-SNMP's snmp_parse reads the message into a fresh PDU (allocated here and freed with
//   snmp_free_pdu, as a receiver does): the community copied, each binding in a heap record of its
//   own with its OID as an array of sub-identifiers and its value in binary (integers and counters
//   as numbers, strings copied), about eleven allocations for the SNMPv2-Trap. It renders no text
//   and derives no v1 fields; the check after it only looks at the PDU type and counts the bindings.
// Compare the pairs in one run with interleaved repetitions, so that a busy machine weighs on both
// sides alike, and read the "min" rows (the least disturbed repetition of each):
//   protocol_codec_bench --benchmark_repetitions=30 --benchmark_min_time=0.05
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include "protocol/Ber.h"
#include "protocol/TIdSNMP.h"

#include <benchmark/benchmark.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string binding(const std::string& oid, const std::string& valueItem)
{
    return berWrap(berWrap(oidTextToBytes(oid), ValueTag::ObjectId) + valueItem, ValueTag::Sequence);
}

std::string message(const std::string& community, std::uint8_t pduTag, const std::string& pdu)
{
    return berWrap(berWrap(berEncodeSigned(0), ValueTag::Integer) + berWrap(community, ValueTag::OctetString) +
                       berWrap(pdu, pduTag),
                   ValueTag::Sequence);
}

std::string integer(std::int32_t v)
{
    return berWrap(berEncodeSigned(v), ValueTag::Integer);
}

const std::string& getResponse()
{
    static const std::string bytes = message(
        "public", ValueTag::GetResponse,
        integer(0) + integer(0) + integer(0) +
            berWrap(binding("1.3.6.1.2.1.1.5.0", berWrap("core-router", ValueTag::OctetString)), ValueTag::Sequence));
    return bytes;
}

const std::string& trapWithTenBindings()
{
    static const std::string bytes = [] {
        std::string bindings = binding("1.3.6.1.2.1.1.5.0", berWrap("edge-router-17", ValueTag::OctetString)) +
            binding("1.3.6.1.2.1.2.2.1.1.3", integer(3)) +
            binding("1.3.6.1.2.1.2.2.1.2.3", berWrap("GigabitEthernet0/3", ValueTag::OctetString)) +
            binding("1.3.6.1.2.1.2.2.1.8.3", integer(2)) +
            binding("1.3.6.1.2.1.2.2.1.10.3", berWrap(berEncodeUnsigned(4000000000u), ValueTag::Counter)) +
            binding("1.3.6.1.2.1.2.2.1.5.3", berWrap(berEncodeUnsigned(1000000000u), ValueTag::Gauge)) +
            binding("1.3.6.1.2.1.1.3.0", berWrap(berEncodeUnsigned(123456789u), ValueTag::TimeTicks)) +
            binding("1.3.6.1.2.1.4.20.1.1.10.0.0.5", berWrap(ipTextToBytes("10.0.0.5"), ValueTag::IpAddress)) +
            binding("1.3.6.1.2.1.1.2.0", berWrap(oidTextToBytes("1.3.6.1.4.1.9.1.1208"), ValueTag::ObjectId)) +
            binding("1.3.6.1.2.1.1.6.0", berWrap("building 4, rack 12", ValueTag::OctetString));
        std::string pdu = berWrap(oidTextToBytes("1.3.6.1.4.1.9.9.41.2"), ValueTag::ObjectId) +
            berWrap(ipTextToBytes("10.0.0.5"), ValueTag::IpAddress) + integer(6) + integer(1) +
            berWrap(berEncodeUnsigned(3000000000u), ValueTag::TimeTicks) + berWrap(bindings, ValueTag::Sequence);
        return message("public", ValueTag::Trap, pdu);
    }();
    return bytes;
}

// An SNMPv2-Trap (linkDown) with sysUpTime.0, snmpTrapOID.0, snmpTrapAddress.0 and five bindings of
// the interface, two of them Counter64.
const std::string& v2TrapWithEightBindings()
{
    static const std::string bytes = [] {
        std::string bindings = binding("1.3.6.1.2.1.1.3.0", berWrap(berEncodeUnsigned(123456789u), ValueTag::TimeTicks)) +
            binding("1.3.6.1.6.3.1.1.4.1.0", berWrap(oidTextToBytes("1.3.6.1.6.3.1.1.5.3"), ValueTag::ObjectId)) +
            binding("1.3.6.1.6.3.18.1.3.0", berWrap(ipTextToBytes("10.0.0.5"), ValueTag::IpAddress)) +
            binding("1.3.6.1.2.1.2.2.1.1.3", integer(3)) + binding("1.3.6.1.2.1.2.2.1.7.3", integer(1)) +
            binding("1.3.6.1.2.1.2.2.1.8.3", integer(2)) +
            binding("1.3.6.1.2.1.31.1.1.1.6.3", berWrap(berEncodeUnsigned64(5000000000u), ValueTag::Counter64)) +
            binding("1.3.6.1.2.1.31.1.1.1.10.3", berWrap(berEncodeUnsigned64(7000000000u), ValueTag::Counter64));
        std::string pdu = integer(1234567) + integer(0) + integer(0) + berWrap(bindings, ValueTag::Sequence);
        return berWrap(berWrap(berEncodeSigned(1), ValueTag::Integer) + berWrap("public", ValueTag::OctetString) +
                           berWrap(pdu, ValueTag::SNMPv2Trap),
                       ValueTag::Sequence);
    }();
    return bytes;
}

const char* const expectedGet =
    "\x30\x26\x02\x01\x00\x04\x06public\xA0\x19\x02\x01\x00\x02\x01\x00\x02\x01\x00\x30\x0E\x30\x0C\x06\x08"
    "\x2B\x06\x01\x02\x01\x01\x05\x00\x04\x00";

struct NetSnmp {
    netsnmp_session session;
    NetSnmp()
    {
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        setenv("MIBS", "", 1);
        init_snmp("vireo-bench");
        snmp_sess_init(&session);
        session.version = SNMP_VERSION_1;
        session.community = reinterpret_cast<u_char*>(const_cast<char*>("public"));
        session.community_len = 6;
    }
};

NetSnmp& netSnmp()
{
    static NetSnmp instance;
    return instance;
}

const oid sysName[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};

// Builds the get with Net-SNMP into `buffer`; returns the message's bytes.
std::string netSnmpEncodeGet(u_char*& buffer, size_t& size)
{
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    pdu->version = SNMP_VERSION_1;
    pdu->reqid = 0; // as the station sends it
    pdu->msgid = 0;
    snmp_pdu_add_variable(pdu, sysName, OID_LENGTH(sysName), ASN_OCTET_STR, "", 0);
    size_t offset = 0;
    std::string out;
    if (snmp_build(&buffer, &size, &offset, &netSnmp().session, pdu) == 0)
        out.assign(reinterpret_cast<char*>(buffer) + (size - offset), offset);
    snmp_free_pdu(pdu);
    return out;
}

void OursEncodeGet(benchmark::State& state)
{
    TIdSNMP client;
    TSNMPInfo& request = client.requestMsg;
    for (auto _ : state) {
        request.reset();
        request.host = "10.0.0.5";
        request.port = 161;
        request.addBinding("1.3.6.1.2.1.1.5.0", std::string(), ValueTag::OctetString);
        request.pduType = ValueTag::GetRequest;
        request.packet = request.encode();
        benchmark::DoNotOptimize(request.packet.data());
    }
    if (request.packet != std::string(expectedGet, 40))
        state.SkipWithError("our get differs from the expected 40 bytes");
}

void NetSnmpEncodeGet(benchmark::State& state)
{
    size_t size = 256;
    auto* buffer = static_cast<u_char*>(std::malloc(size));
    std::string last;
    for (auto _ : state) {
        last = netSnmpEncodeGet(buffer, size);
        benchmark::DoNotOptimize(last.data());
    }
    std::free(buffer);
    if (last != std::string(expectedGet, 40))
        state.SkipWithError("Net-SNMP built other bytes than the expected get");
}

void OursParseResponse(benchmark::State& state)
{
    TIdSNMP client;
    const std::string& bytes = getResponse();
    for (auto _ : state) {
        client.responseMsg.reset();
        client.responseMsg.parseResponse(bytes);
        benchmark::DoNotOptimize(client.responseMsg.valueList.data());
    }
    if (client.responseMsg.valueAt(0) != "core-router")
        state.SkipWithError("parse failed");
}

// Net-SNMP's parse of a whole message into a fresh PDU, freed again; `check` looks at the PDU (its
// type, its binding count or a value's length) and renders nothing.
template <typename Check>
void netSnmpParse(benchmark::State& state, const std::string& bytes, Check check)
{
    NetSnmp& lib = netSnmp();
    std::string data = bytes;
    bool ok = true;
    for (auto _ : state) {
        netsnmp_pdu* pdu = static_cast<netsnmp_pdu*>(std::calloc(1, sizeof(netsnmp_pdu)));
        int rc = snmp_parse(nullptr, &lib.session, pdu, reinterpret_cast<u_char*>(data.data()), data.size());
        ok = ok && rc == 0 && check(pdu);
        benchmark::DoNotOptimize(pdu->variables);
        snmp_free_pdu(pdu);
    }
    if (!ok)
        state.SkipWithError("Net-SNMP could not parse the message");
}

void NetSnmpParseResponse(benchmark::State& state)
{
    netSnmpParse(state, getResponse(), [](netsnmp_pdu* pdu) {
        return pdu->command == SNMP_MSG_RESPONSE && pdu->variables && pdu->variables->val_len == 11;
    });
}

void OursParseTrap(benchmark::State& state)
{
    TIdSNMP client;
    const std::string& bytes = trapWithTenBindings();
    for (auto _ : state) {
        client.trapMsg.reset();
        client.trapMsg.parseTrap(bytes);
        benchmark::DoNotOptimize(client.trapMsg.valueList.data());
    }
    if (client.trapMsg.valueCount() != 10 || client.trapMsg.host != "10.0.0.5")
        state.SkipWithError("parse failed");
}

void NetSnmpParseTrap(benchmark::State& state)
{
    netSnmpParse(state, trapWithTenBindings(), [](netsnmp_pdu* pdu) {
        int n = 0;
        for (netsnmp_variable_list* v = pdu->variables; v; v = v->next_variable)
            ++n;
        return pdu->command == SNMP_MSG_TRAP && n == 10;
    });
}

void OursEncodeGetBulk(benchmark::State& state)
{
    TIdSNMP client;
    TSNMPInfo& request = client.requestMsg;
    for (auto _ : state) {
        request.reset();
        request.setGetBulk(0, 20);
        request.requestId = 1234567;
        request.addBinding("1.3.6.1.2.1.2.2.1.2", std::string(), ValueTag::Null);
        request.addBinding("1.3.6.1.2.1.31.1.1.1.6", std::string(), ValueTag::Null);
        request.packet = request.encode();
        benchmark::DoNotOptimize(request.packet.data());
    }
}

void NetSnmpEncodeGetBulk(benchmark::State& state)
{
    static const oid ifDescr[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 2};
    static const oid ifHCInOctets[] = {1, 3, 6, 1, 2, 1, 31, 1, 1, 1, 6};
    NetSnmp& lib = netSnmp();
    lib.session.version = SNMP_VERSION_2c;
    size_t size = 256;
    auto* buffer = static_cast<u_char*>(std::malloc(size));
    std::string last;
    for (auto _ : state) {
        netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GETBULK);
        pdu->version = SNMP_VERSION_2c;
        pdu->reqid = 1234567;
        pdu->msgid = 1234567;
        pdu->non_repeaters = 0;
        pdu->max_repetitions = 20;
        snmp_add_null_var(pdu, ifDescr, OID_LENGTH(ifDescr));
        snmp_add_null_var(pdu, ifHCInOctets, OID_LENGTH(ifHCInOctets));
        size_t offset = 0;
        if (snmp_build(&buffer, &size, &offset, &lib.session, pdu) == 0)
            last.assign(reinterpret_cast<char*>(buffer) + (size - offset), offset);
        snmp_free_pdu(pdu);
        benchmark::DoNotOptimize(last.data());
    }
    lib.session.version = SNMP_VERSION_1;
    std::free(buffer);
    TIdSNMP client;
    TSNMPInfo& ours = client.requestMsg;
    ours.setGetBulk(0, 20);
    ours.requestId = 1234567;
    ours.addBinding("1.3.6.1.2.1.2.2.1.2", std::string(), ValueTag::Null);
    ours.addBinding("1.3.6.1.2.1.31.1.1.1.6", std::string(), ValueTag::Null);
    if (last != ours.encode())
        state.SkipWithError("Net-SNMP built other bytes than our GetBulk");
}

// The notification read into the record the trap receiver lists from: the v1 trap fields and the
// trap's own five bindings as text (Net-SNMP: parsed into its PDU, no text, no fields).
void OursParseV2Trap(benchmark::State& state)
{
    TIdSNMP client;
    const std::string& bytes = v2TrapWithEightBindings();
    bool ok = true;
    for (auto _ : state) {
        client.trapMsg.reset();
        ok = client.trapMsg.parseNotification(bytes) && ok;
        benchmark::DoNotOptimize(client.trapMsg.valueList.data());
    }
    if (!ok || client.trapMsg.valueCount() != 5 || client.trapMsg.genericTrap != 2 || client.trapMsg.host != "10.0.0.5" ||
        client.trapMsg.valueAt(3) != "5000000000")
        state.SkipWithError("parse failed");
}

void NetSnmpParseV2Trap(benchmark::State& state)
{
    netSnmp().session.version = SNMP_VERSION_2c;
    netSnmpParse(state, v2TrapWithEightBindings(), [](netsnmp_pdu* pdu) {
        int n = 0;
        for (netsnmp_variable_list* v = pdu->variables; v; v = v->next_variable)
            ++n;
        return pdu->command == SNMP_MSG_TRAP2 && n == 8;
    });
    netSnmp().session.version = SNMP_VERSION_1;
}

} // namespace

namespace {
double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}
} // namespace

BENCHMARK(OursEncodeGet)->ComputeStatistics("min", fastest);
BENCHMARK(NetSnmpEncodeGet)->ComputeStatistics("min", fastest);
BENCHMARK(OursParseResponse)->ComputeStatistics("min", fastest);
BENCHMARK(NetSnmpParseResponse)->ComputeStatistics("min", fastest);
BENCHMARK(OursParseTrap)->ComputeStatistics("min", fastest);
BENCHMARK(NetSnmpParseTrap)->ComputeStatistics("min", fastest);
BENCHMARK(OursEncodeGetBulk)->ComputeStatistics("min", fastest);
BENCHMARK(NetSnmpEncodeGetBulk)->ComputeStatistics("min", fastest);
BENCHMARK(OursParseV2Trap)->ComputeStatistics("min", fastest);
BENCHMARK(NetSnmpParseV2Trap)->ComputeStatistics("min", fastest);

BENCHMARK_MAIN();
