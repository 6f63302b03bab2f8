/*
 * Finds out whether a host answers SNMP or an echo and turns the answer into a DeviceReport for
 * the reporter given at construction. On the SNMP path, SNMPrequest() reads the name, object
 * identifier and description, from which the type is guessed by key words and the vendor is looked
 * up in a text table. On the echo path, the reply handler of one shared client makes the report,
 * so a mutex lets only one echo run at a time. A host that does not answer produces no report.
 */
#include "discovery/DeviceProbe.h"

#include "core/Settings.h"
#include "core/TextBytes.h"
#include "protocol/Ber.h"
#include "protocol/TSNMPInfo.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netdb.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <stdexcept>
#include <unistd.h>

namespace {

const std::string sysDescrOID = "1.3.6.1.2.1.1.1.0";
const std::string sysObjectIDOID = "1.3.6.1.2.1.1.2.0";
const std::string sysNameOID = "1.3.6.1.2.1.1.5.0";

// Changes only the letters A to Z, whatever the locale; other bytes, such as those of UTF-8 text,
// stay as they are.
std::string asciiLower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool has(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

} // namespace

// Guesses the type from key words, ignoring case. Words are found inside longer ones too, so
// "endpoint" counts as "point".
std::string nodeTypeFromTexts(const std::string& descr, const std::string& name)
{
    const std::string d = asciiLower(descr);
    const std::string n = asciiLower(name);
    // Each rule is tried on the description first, then on the name; both words of a pair must be
    // in the same text.
    struct Rule {
        const char* first;
        // Null when the first word alone decides.
        const char* second;
        const char* type;
    };
    // The order decides between rules that both fit: "Print server" gives "Server", because that
    // rule stands before the one for "print".
    static const Rule rules[] = {
        {"access", "point", "Access Point"},
        {"802.11", nullptr, "Access Point"},
        {"router", nullptr, "Router"},
        {"server", nullptr, "Server"},
        {"print", nullptr, "Printer"},
        {"multi", "environment", "Printer"},
        {"hub", nullptr, "Hub"},
        {"switch", nullptr, "Switch"},
        {"windows", "x86", "Windows-PC"},
    };
    // A rule is tried on both texts before the next rule is looked at: with the description
    // "switch" and the name "router1" the result is "Router".
    for (const Rule& r : rules)
        for (const std::string* text : {&d, &n})
            if (has(*text, r.first) && (!r.second || has(*text, r.second)))
                return r.type;
    return "unknown";
}

// Loads the whole table into memory. Errors go to onError, if there is one, and the caller gets
// the lines read so far, possibly none.
VendorList VendorList::read(const std::string& path, const std::function<void(const std::string&)>& onError)
{
    VendorList list;
    std::error_code missing;
    // A table that does not exist is no error: the list stays empty, without a message, and each
    // lookup gives "unknown". The error code argument keeps exists() from throwing.
    if (!std::filesystem::exists(path, missing))
        return list;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        // Saved at once, because building the message could change errno.
        const int err = errno;
        if (onError)
            onError("Cannot open " + path + ": " + std::strerror(err));
        return list;
    }
    std::string line;
    while (std::getline(file, line)) {
        // getline() removes only the line feed, so a file with CRLF line ends would leave a
        // carriage return at the end of the vendor name.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        list.lines.push_back(std::move(line));
    }
    // A stream that failed to read stays failed (a folder in the file's place, an I/O error).
    if (file.bad() && onError)
        onError("Read error in " + path);
    return list;
}

// The first line whose prefix fits wins, so a longer prefix must stand before a shorter one that
// it begins with.
std::string VendorList::vendorOf(const std::string& oid) const
{
    const std::string lowerOid = asciiLower(oid);
    for (const std::string& line : lines) {
        const std::size_t first = line.find(':');
        // Blank lines and others without a colon are skipped.
        if (first == std::string::npos)
            continue;
        const std::string prefix = asciiLower(line.substr(0, first));
        // The prefix ends at the first colon and the vendor starts after the last:
        // "1.3.6.1.4.1.5:x:Example" gives "Example" for 1.3.6.1.4.1.5.2. The size test keeps an
        // OID shorter than the prefix from matching.
        if (lowerOid.size() >= prefix.size() && lowerOid.compare(0, prefix.size(), prefix) == 0)
            return line.substr(line.rfind(':') + 1);
    }
    return "unknown";
}

std::string vendorFromTable(const std::string& path, const std::string& oid,
                            const std::function<void(const std::string&)>& onLineError)
{
    return VendorList::read(path, onLineError).vendorOf(oid);
}

std::string localIPv4Address()
{
    // One byte more than gethostname() may fill and zeroed, so the name is terminated even when it
    // is cut at 128 bytes.
    char name[129] = {};
    if (::gethostname(name, 128) != 0)
        throw std::runtime_error("The local host name is not known");
    addrinfo hints {};
    // Restricts the results to IPv4, which the cast to sockaddr_in below relies on.
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &result) != 0 || !result)
        throw std::runtime_error(std::string("Cannot resolve the local host name ") + name);
    char text[INET_ADDRSTRLEN] = {};
    // Only the first address is used, and it is turned into text before the list is freed.
    const auto* sin = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    ::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
    ::freeaddrinfo(result);
    return text;
}

DeviceProbe::DeviceProbe(Reporter report, ErrorSink showError, std::string vendorTablePath)
    : report_(std::move(report))
    , showError_(std::move(showError))
    , vendorTablePath_(std::move(vendorTablePath))
{
    ICMPClient_.Port = 7;
    // Holds only until ICMPrequest() sets the time-out from ICMPtimeout before its echo.
    ICMPClient_.ReceiveTimeout = 500;
    ICMPClient_.OnReply = [this](TIdIcmpClient& sender, const TReplyStatus& status) { ICMPClientReply(sender, status); };
}

// A get reports failure through its result text, so these two strings must stay the same as the
// ones the gets return.
bool DeviceProbe::failedGet(const std::string& getResult)
{
    return getResult == "No reply!" || getResult == "exception";
}

DeviceReport DeviceProbe::snmpDeviceReport(const std::string& address, const std::string& community,
                                           const std::string& name, const std::string& objectId,
                                           const std::string& descr, std::int32_t version, const VendorList& vendors)
{
    // Without an object identifier there is nothing to look up. The description needs no such
    // test: neither failure text contains a key word, so the type then comes from the name alone.
    const std::string vendor = failedGet(objectId) ? "unknown" : vendors.vendorOf(objectId);
    const std::string type = nodeTypeFromTexts(descr, name);
    return DeviceReport {fromBytes(address), true, false, fromBytes(type), fromBytes(name), fromBytes(community),
                         QStringLiteral("up"), fromBytes(vendor), version};
}

std::optional<DeviceReport> DeviceProbe::echoDeviceReport(const TReplyStatus& status)
{
    // A reply without a real source address means that no host answered.
    if (status.sourceAddress == "0.0.0.0" || status.sourceAddress.empty())
        return std::nullopt;
    const QString unknown = QStringLiteral("unknown");
    return DeviceReport {QString::fromStdString(status.sourceAddress), false, true, unknown, unknown, unknown,
                         QStringLiteral("up"), unknown};
}

// Does one get and returns its text or a failure text that failedGet() knows. Version 1 goes
// through SNMPGet(); for other versions the request is built here, and an exception becomes the
// same kind of failure text.
std::string DeviceProbe::get(const std::string& address, const std::string& oid, const std::string& community,
                             std::int32_t version)
{
    if (version == SnmpVersion::V1)
        return operations_.SNMPGet(address, oid, community);
    try {
        TIdSNMP client;
        SnmpOperations::prepareRequest(client, address, community, oid, std::string(), ValueTag::OctetString,
                                       ValueTag::GetRequest, version);
        client.exchange();
        return SnmpOperations::getText(client);
    } catch (...) {
        return "exception";
    }
}

// The name serves as the test of whether the host answers at all; the other two gets are made only
// after it succeeds.
void DeviceProbe::SNMPrequest(const std::string& address, const std::string& community, std::int32_t version)
{
    std::string name = get(address, sysNameOID, community, version);
    if (failedGet(name) && version != SnmpVersion::V1) {
        // The variable itself is changed, so the later gets and the report use the version that
        // worked: a host asked with 1 that answers only to 0 is reported with 0.
        version = SnmpVersion::V1;
        name = get(address, sysNameOID, community, version);
    }
    if (failedGet(name))
        return;
    const std::string objectId = get(address, sysObjectIDOID, community, version);
    const std::string descr = get(address, sysDescrOID, community, version);
    // The table is read anew for each device found, so changes to the file count from the next
    // report on.
    report_(snmpDeviceReport(address, community, name, objectId, descr, version,
                             VendorList::read(vendorTablePath_, showError_)));
}

void DeviceProbe::ICMPrequest(const std::string& address)
{
    // Host, time-out and reply handling belong to the one shared client, so the lock is held until
    // the echo has ended.
    std::lock_guard lock(icmpMutex_);
    try {
        ICMPClient_.Host = address;
        // Loaded for each echo, so a changed option applies from the next one on.
        ICMPClient_.ReceiveTimeout = ICMPtimeout.load();
        ICMPClient_.runEcho(std::string(), 0);
    } catch (...) {
    }
}

void DeviceProbe::ICMPClientReply(TIdIcmpClient&, const TReplyStatus& AReplyStatus)
{
    if (const auto r = echoDeviceReport(AReplyStatus))
        report_(*r);
}

std::string DeviceProbe::findVendorFromOID(const std::string& oid)
{
    return vendorFromTable(vendorTablePath_, oid, showError_);
}

// Asks for the description itself but takes the name from the caller; if the get fails, the name
// alone decides.
std::string DeviceProbe::findNodeType(const std::string& address, const std::string& community, const std::string& name)
{
    const std::string descr = operations_.SNMPGet(address, sysDescrOID, community);
    return nodeTypeFromTexts(descr, name);
}

// The steps 0, 1 and 2 follow the order of the gets in SNMPrequest(). The step is not checked, so
// the caller must stay within that range; the returned reference stays valid because the array is
// static.
const std::string& DeviceProbe::probeOID(int step)
{
    static const std::string oids[] = {sysNameOID, sysObjectIDOID, sysDescrOID};
    return oids[step];
}
