// The SNMPv3 engine against Net-SNMP inside the test's private network: snmpd with a user for every
// authentication protocol and privacy choice answering our Gets and GetBulk walks as it answers
// snmpget and snmpbulkwalk, its refusals named, its restart survived, and snmptrap and snmpinform
// sending to our receiving side.
#include "protocol/Ber.h"
#include "protocol/CancelToken.h"
#include "protocol/SnmpV3Client.h"
#include "protocol/TIdSNMP.h"
#include "protocol/UsmReceiver.h"
#include "support/HexBytes.h"
#include "support/netns.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sstream>
#include <thread>

using namespace vireo::test;

namespace {

const std::string authPass = "vireo-auth-pass";
const std::string privPass = "vireo-priv-pass";

struct V3User {
    std::string name;
    SecurityLevel level;
    AuthProtocol auth;
    PrivProtocol priv;
};

// Every authentication protocol with no privacy, AES-128, AES-192 and AES-256; DES once; no security.
std::vector<V3User> agentUsers()
{
    std::vector<V3User> users;
    for (AuthProtocol auth : {AuthProtocol::md5, AuthProtocol::sha1, AuthProtocol::sha224, AuthProtocol::sha256,
                              AuthProtocol::sha384, AuthProtocol::sha512}) {
        for (PrivProtocol priv :
             {PrivProtocol::none, PrivProtocol::aes128, PrivProtocol::aes192, PrivProtocol::aes256}) {
            const bool authPriv = priv != PrivProtocol::none;
            users.push_back({std::string(authProtocolName(auth)) + "-" + std::string(privProtocolName(priv)),
                             authPriv ? SecurityLevel::authPriv : SecurityLevel::authNoPriv, auth, priv});
        }
    }
    if (privProtocolAvailable(PrivProtocol::des))
        users.push_back({"SHA-DES", SecurityLevel::authPriv, AuthProtocol::sha1, PrivProtocol::des});
    users.push_back({"plain", SecurityLevel::noAuthNoPriv, AuthProtocol::none, PrivProtocol::none});
    return users;
}

// The security options of the Net-SNMP tools for a user.
std::string toolSecurity(const V3User& u, const std::string& auth = authPass, const std::string& priv = privPass)
{
    std::string args = "-v3 -u " + u.name + " -l " + std::string(securityLevelName(u.level));
    if (u.level != SecurityLevel::noAuthNoPriv)
        args += " -a " + std::string(authProtocolName(u.auth)) + " -A " + shellQuote(auth);
    if (u.level == SecurityLevel::authPriv)
        args += " -x " + std::string(privProtocolName(u.priv)) + " -X " + shellQuote(priv);
    return args;
}

// One Get (or GetBulk when repetitions > 0) of `oid` from the agent at 10.10.10.4; the result, with
// the response in the records' response record.
SnmpV3Result askAgent(SnmpEngineCache& cache, const SnmpV3Credentials& c, const std::string& oid, TIdSNMP& records,
                      std::int32_t requestId, int timeoutMs, int repetitions = 0)
{
    SnmpV3Client client(cache);
    client.ReceiveTimeout = timeoutMs;
    TSNMPInfo& request = records.requestMsg;
    request.reset();
    request.host = "10.10.10.4";
    request.port = 161;
    if (repetitions > 0) {
        request.setGetBulk(0, repetitions);
    } else {
        request.version = SnmpVersion::V2c;
        request.pduType = ValueTag::GetRequest;
    }
    request.requestId = requestId;
    request.addBinding(oid, "", ValueTag::Null);
    return client.exchange(request, records.responseMsg, c);
}

class SnmpV3PeerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        addAddress("10.10.10.4/32");
        addSilentSubnet("10.20.0.0/16");
        AgentOptions options;
        options.address = "10.10.10.4";
        for (const V3User& u : agentUsers()) {
            std::string line = "createUser " + u.name;
            if (u.level != SecurityLevel::noAuthNoPriv)
                line += " " + std::string(authProtocolName(u.auth)) + " " + authPass;
            if (u.level == SecurityLevel::authPriv)
                line += " " + std::string(privProtocolName(u.priv)) + " " + privPass;
            options.extraConfig.push_back(line);
            options.extraConfig.push_back("rouser " + u.name + " noauth");
        }
        agent = new SnmpAgent(options);
    }
    static void TearDownTestSuite()
    {
        delete agent;
        agent = nullptr;
    }

    // The agent's engine ID, discovered once.
    std::string engineId()
    {
        if (engine_.empty()) {
            SnmpV3Client client(cache_);
            client.ReceiveTimeout = 2000;
            const SnmpV3Result r = client.discover(agent->address(), agent->port());
            EXPECT_TRUE(r.ok()) << r.text();
            engine_ = r.engineId;
        }
        return engine_;
    }

    SnmpV3Credentials credentials(const V3User& u, const std::string& auth = authPass,
                                  const std::string& priv = privPass)
    {
        SnmpV3Credentials c;
        EXPECT_EQ(makeUsmUser(u.name, u.level, u.auth, auth, u.priv, priv, engineId(), c.user), UsmStatus::ok);
        return c;
    }

    SnmpV3Result ask(const SnmpV3Credentials& c, const std::string& oid, TIdSNMP& records, int repetitions = 0)
    {
        return askAgent(cache_, c, oid, records, ++requestId_, timeoutMs_, repetitions);
    }

    // Walks a column with GetBulk as snmpbulkwalk -Oq -Cr<repetitions> writes it.
    std::string bulkWalk(const SnmpV3Credentials& c, const std::string& column, int repetitions)
    {
        std::ostringstream out;
        std::string next = column;
        TIdSNMP records;
        for (;;) {
            const SnmpV3Result r = ask(c, next, records, repetitions);
            const TSNMPInfo& response = records.responseMsg;
            if (!r.ok() || response.requestId != requestId_)
                return out.str() + "(" + r.text() + ")";
            if (response.valueCount() == 0)
                return out.str();
            for (int i = 0; i < response.valueCount(); ++i) {
                const SNMPValue& value = response.valueList[i];
                const std::string& oid = response.oidList[i];
                if (value.tag == ValueTag::EndOfMibView || oid.compare(0, column.size() + 1, column + ".") != 0)
                    return out.str();
                const bool text = value.tag == ValueTag::OctetString;
                out << "." << oid << " " << (text ? "\"" : "") << value.text << (text ? "\"" : "") << "\n";
                next = oid;
            }
        }
    }

    static SnmpAgent* agent;
    SnmpEngineCache cache_;
    std::string engine_;
    std::int32_t requestId_ = 100;
    int timeoutMs_ = 2000;
};

SnmpAgent* SnmpV3PeerTest::agent = nullptr;

} // namespace

// For every user, a Get and a GetBulk walk give what snmpget and snmpbulkwalk -v3 give: snmpd takes
// our messages, keys and ciphers, and we read its answers.
TEST_F(SnmpV3PeerTest, EveryProtocolGetsAndWalksAsNetSnmpTools)
{
    const std::string column = "1.3.6.1.2.1.2.2.1.2";
    for (const V3User& u : agentUsers()) {
        SCOPED_TRACE(u.name);
        const SnmpV3Credentials c = credentials(u);
        TIdSNMP records;
        const SnmpV3Result get = ask(c, "1.3.6.1.2.1.1.5.0", records);
        ASSERT_TRUE(get.ok()) << get.text();
        ASSERT_EQ(records.responseMsg.valueCount(), 1);
        const std::string theirs =
            snmpTool("snmpget", toolSecurity(u) + " -Oqv -t 2 " + agent->peer() + " 1.3.6.1.2.1.1.5.0");
        EXPECT_EQ("\"" + records.responseMsg.valueAt(0) + "\"\n", theirs);

        const std::string walked = bulkWalk(c, column, 2);
        EXPECT_EQ(walked, snmpTool("snmpbulkwalk", toolSecurity(u) + " -Oq -Cr2 -t 2 " + agent->peer() + " " + column));
        EXPECT_GE(std::count(walked.begin(), walked.end(), '\n'), 3);
    }
}

// snmpd's refusals reach the operator by name, never as a missing reply.
TEST_F(SnmpV3PeerTest, RefusalsAreNamed)
{
    const V3User sha256 {"SHA-256-AES", SecurityLevel::authPriv, AuthProtocol::sha256, PrivProtocol::aes128};
    struct Row {
        V3User user;
        std::string auth;
        std::string priv;
        std::string text;
    };
    const Row rows[] = {
        {sha256, "wrong-auth-pass", privPass, "authentication failed: wrong passphrase or protocol"},
        {sha256, authPass, "wrong-priv-pass", "decryption failed: wrong privacy passphrase or protocol"},
        {{"SHA-256-AES", SecurityLevel::authPriv, AuthProtocol::sha512, PrivProtocol::aes128}, authPass, privPass,
         "authentication failed: wrong passphrase or protocol"},
        {{"SHA-256-AES", SecurityLevel::authPriv, AuthProtocol::sha256, PrivProtocol::aes256}, authPass, privPass,
         "decryption failed: wrong privacy passphrase or protocol"},
        {{"nobody", SecurityLevel::authNoPriv, AuthProtocol::sha256, PrivProtocol::none}, authPass, privPass,
         "unknown user name"},
        {{"MD5-none", SecurityLevel::authPriv, AuthProtocol::md5, PrivProtocol::aes128}, authPass, privPass,
         "unsupported security level"},
    };
    // A wrong privacy key draws no Report from snmpd: its rows wait for the time-out.
    timeoutMs_ = 1000;
    for (const Row& row : rows) {
        TIdSNMP records;
        const SnmpV3Result r = ask(credentials(row.user, row.auth, row.priv), "1.3.6.1.2.1.1.5.0", records);
        EXPECT_EQ(r.text(), row.text) << row.user.name << " " << row.auth << " " << row.priv;
        EXPECT_EQ(records.responseMsg.valueCount(), 0);
    }
}

// A restarted agent has grown its boots: the next request resynchronises silently.
TEST_F(SnmpV3PeerTest, RestartedAgentIsResynchronised)
{
    const SnmpV3Credentials c = credentials({"SHA-512-AES-256", SecurityLevel::authPriv, AuthProtocol::sha512,
                                             PrivProtocol::aes256});
    TIdSNMP records;
    ASSERT_TRUE(ask(c, "1.3.6.1.2.1.1.5.0", records).ok());
    const std::string key = agent->address() + ":" + std::to_string(agent->port());
    const std::int32_t boots = cache_.find(key)->boots;
    agent->stop();
    agent->start();
    const SnmpV3Result r = ask(c, "1.3.6.1.2.1.1.5.0", records);
    ASSERT_TRUE(r.ok()) << r.text();
    EXPECT_EQ(records.responseMsg.valueAt(0), "vireo-agent");
    EXPECT_EQ(cache_.find(key)->boots, boots + 1);
}

// The engine cache is shared by every request of the station: requests from several threads to an
// agent none of them knows yet discover it side by side and all get their answers.
TEST_F(SnmpV3PeerTest, ThreadsShareTheEngineCache)
{
    const std::string engine = engineId();
    SnmpEngineCache shared;
    std::atomic<int> answered {0};
    std::vector<std::thread> threads;
    const V3User users[] = {
        {"MD5-AES", SecurityLevel::authPriv, AuthProtocol::md5, PrivProtocol::aes128},
        {"SHA-256-AES-256", SecurityLevel::authPriv, AuthProtocol::sha256, PrivProtocol::aes256},
        {"SHA-384-none", SecurityLevel::authNoPriv, AuthProtocol::sha384, PrivProtocol::none},
        {"plain", SecurityLevel::noAuthNoPriv, AuthProtocol::none, PrivProtocol::none},
    };
    for (const V3User& u : users) {
        SnmpV3Credentials c;
        ASSERT_EQ(makeUsmUser(u.name, u.level, u.auth, authPass, u.priv, privPass, engine, c.user), UsmStatus::ok);
        threads.emplace_back([&shared, &answered, c] {
            for (int i = 0; i < 5; ++i) {
                TIdSNMP records;
                if (askAgent(shared, c, "1.3.6.1.2.1.1.5.0", records, 500 + i, 3000).ok() &&
                    records.responseMsg.valueAt(0) == "vireo-agent")
                    ++answered;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(answered, 20);
    EXPECT_EQ(shared.find("10.10.10.4:161")->engineId, engine);
}

// A cancel of the work a request runs in ends its wait at once, however long its time-out; in work
// already cancelled a request sends nothing.
TEST_F(SnmpV3PeerTest, CancelOfTheWorkEndsTheWaitAtOnce)
{
    CancelSource source;
    SnmpV3Result result;
    std::thread work([&] {
        CancelScope scope(source.token());
        SnmpV3Client client(cache_);
        client.ReceiveTimeout = 10000;
        result = client.discover("10.20.1.1", 161); // the silent subnet
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto t0 = std::chrono::steady_clock::now();
    source.cancel();
    work.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    EXPECT_EQ(result.status, UsmStatus::cancelled);

    CancelScope scope(source.token());
    SnmpV3Client client(cache_);
    EXPECT_EQ(client.discover(agent->address(), agent->port()).status, UsmStatus::cancelled);
    EXPECT_FALSE(cache_.find(agent->address() + ":" + std::to_string(agent->port())));
}

namespace {

// Forwards a datagram to the agent and returns its answer (none within 3 s: none).
std::optional<std::string> askThrough(const SnmpAgent& agent, const std::string& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(agent.port()));
    ::inet_pton(AF_INET, agent.address().c_str(), &to.sin_addr);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd pfd {fd, POLLIN, 0};
    std::optional<std::string> answer;
    if (::poll(&pfd, 1, 3000) == 1) {
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            answer.emplace(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

} // namespace

// A party that sees a request answers it first with an unauthenticated Report naming an engine of
// its choosing. Once authenticated answers confirmed the agent's engine, the forgery changes nothing:
// the request takes the agent's answer after it, and the next requests go to the same engine.
TEST_F(SnmpV3PeerTest, ForgedReportsLeaveAConfirmedEngineAndTheNextRequestsSucceed)
{
    addAddress("10.10.10.5/32");
    const std::string forgedEngine = hexBytes("800000000199887766");
    std::atomic<int> forged {0};
    std::atomic<bool> forging {false};
    UdpResponder* self = nullptr;
    // The agent as the station sees it at 10.10.10.5: a relay to snmpd, with a forger beside it who
    // answers each request first.
    UdpResponder relay("10.10.10.5", 161, [&](const Datagram& request) -> std::optional<std::string> {
        SnmpV3Message m;
        if (forging && parseV3Message(request.bytes, m) && !m.engineId.empty()) {
            TIdSNMP records;
            TSNMPInfo& report = records.requestMsg;
            report.version = SnmpVersion::V2c;
            report.pduType = reportPduTag;
            report.addBinding("1.3.6.1.6.3.15.1.1.4.0", "1", ValueTag::Counter);
            SnmpV3Message r;
            r.msgId = m.msgId;
            r.engineId = forgedEngine;
            r.boots = 1;
            r.time = 1;
            r.userName = m.userName;
            r.scoped.contextEngineId = forgedEngine;
            r.scoped.pdu = pduOfMessage(report.encode());
            self->sendFromHere(request.address, request.port, encodeV3Message(r));
            ++forged;
        }
        return askThrough(*agent, request.bytes);
    });
    self = &relay;
    const V3User u {"SHA-256-AES", SecurityLevel::authPriv, AuthProtocol::sha256, PrivProtocol::aes128};
    const SnmpV3Credentials c = credentials(u);
    const auto askRelay = [&](std::int32_t requestId) {
        SnmpV3Client client(cache_);
        client.ReceiveTimeout = 3000;
        TIdSNMP records;
        TSNMPInfo& request = records.requestMsg;
        request.host = "10.10.10.5";
        request.port = 161;
        request.version = SnmpVersion::V2c;
        request.pduType = ValueTag::GetRequest;
        request.requestId = requestId;
        request.addBinding("1.3.6.1.2.1.1.5.0", "", ValueTag::Null);
        const SnmpV3Result r = client.exchange(request, records.responseMsg, c);
        return r.ok() ? records.responseMsg.valueAt(0) : r.text();
    };
    ASSERT_EQ(askRelay(1), "vireo-agent");
    forging = true;
    for (std::int32_t id = 2; id <= 4; ++id)
        EXPECT_EQ(askRelay(id), "vireo-agent") << id;
    EXPECT_EQ(forged, 3);
    const std::optional<EngineTiming> kept = cache_.find("10.10.10.5:161");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->engineId, engineId());
    EXPECT_TRUE(kept->authenticated);
}

namespace {

// The receiving side on 10.10.10.9:162: a thread takes datagrams, processes them and sends replies.
class Receiver {
public:
    explicit Receiver(UsmReceiver& usm) : usm_(usm)
    {
        socket_.ReceiveTimeout = 100;
        socket_.bindPort(162);
        thread_ = std::thread([this] { run(); });
    }
    ~Receiver()
    {
        stop_ = true;
        thread_.join();
    }

    std::vector<UsmNotification> outcomes()
    {
        std::lock_guard lock(mutex_);
        return outcomes_;
    }

private:
    void run()
    {
        while (!stop_) {
            std::string host;
            std::int32_t port = 0;
            const std::string datagram = socket_.awaitDatagram(host, port);
            if (datagram.empty())
                continue;
            UsmNotification n = usm_.process(datagram);
            if (!n.reply.empty())
                socket_.sendDatagram(n.reply, host, port);
            std::lock_guard lock(mutex_);
            outcomes_.push_back(std::move(n));
        }
    }

    UsmReceiver& usm_;
    TIdSNMP socket_;
    std::atomic<bool> stop_ {false};
    std::mutex mutex_;
    std::vector<UsmNotification> outcomes_;
    std::thread thread_;
};

} // namespace

// snmptrap -v3 (its engine ID given as a trap user's) and snmpinform -v3 (after discovering the
// station's engine) are read; the inform's acknowledgement satisfies snmpinform; a wrong passphrase
// and an unknown user are refused and not listed.
TEST_F(SnmpV3PeerTest, TrapsAndInformsFromNetSnmp)
{
    addAddress("10.10.10.9/32");
    const std::string senderEngine = hexBytes("800000000102030405");
    UsmReceiver usm(makeLocalEngineId(), 3);
    std::vector<UsmUser> users(2);
    ASSERT_EQ(makeUsmUser("trapper", SecurityLevel::authPriv, AuthProtocol::sha256, authPass, PrivProtocol::aes192,
                          privPass, senderEngine, users[0]),
              UsmStatus::ok);
    ASSERT_EQ(makeUsmUser("informer", SecurityLevel::authPriv, AuthProtocol::sha1, authPass, PrivProtocol::aes128,
                          privPass, usm.engineId(), users[1]),
              UsmStatus::ok);
    usm.setUsers(users);
    Receiver receiver(usm);

    const V3User trapper {"trapper", SecurityLevel::authPriv, AuthProtocol::sha256, PrivProtocol::aes192};
    const V3User informer {"informer", SecurityLevel::authPriv, AuthProtocol::sha1, PrivProtocol::aes128};
    const std::string linkDown = " 10.10.10.9:162 4242 1.3.6.1.6.3.1.1.5.3 1.3.6.1.2.1.2.2.1.1.2 i 2";
    const std::string trapAs = "-e 0x800000000102030405 ";
    const V3User stranger {"stranger", SecurityLevel::authNoPriv, AuthProtocol::sha256, PrivProtocol::none};
    // The tools say nothing when they succeed; snmpinform only once its inform is acknowledged.
    EXPECT_EQ(snmpTool("snmptrap", trapAs + toolSecurity(trapper) + linkDown), "");
    usm.setUsers(users); // the options may replace the users while traps arrive
    EXPECT_EQ(snmpTool("snmptrap", trapAs + toolSecurity(trapper, "wrong-auth-pass") + linkDown), "");
    EXPECT_EQ(snmpTool("snmptrap", trapAs + toolSecurity(stranger) + linkDown), "");
    EXPECT_EQ(snmpTool("snmpinform", "-t 2 -r 0 " + toolSecurity(informer) + linkDown), "");

    std::vector<UsmNotification> listed;
    std::vector<UsmStatus> refused;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (listed.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        listed.clear();
        refused.clear();
        for (const UsmNotification& n : receiver.outcomes()) {
            if (n.kind == UsmNotification::Kind::notification)
                listed.push_back(n);
            else if (n.kind == UsmNotification::Kind::refused)
                refused.push_back(n.status);
        }
    }
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(refused, (std::vector<UsmStatus> {UsmStatus::wrongDigest, UsmStatus::unknownUserName}));
    const std::pair<const char*, std::uint8_t> expected[] = {{"trapper", ValueTag::SNMPv2Trap},
                                                              {"informer", ValueTag::InformRequest}};
    for (std::size_t i = 0; i < 2; ++i) {
        const UsmNotification& n = listed[i];
        EXPECT_EQ(n.userName, expected[i].first);
        EXPECT_EQ(n.level, SecurityLevel::authPriv);
        TIdSNMP records;
        TSNMPInfo& trap = records.trapMsg;
        trap.host = "10.10.10.4";
        ASSERT_TRUE(trap.parseNotification(v2cMessageOfPdu(n.pdu)));
        EXPECT_EQ(trap.pduType, expected[i].second);
        EXPECT_EQ(trap.genericTrap, 2);
        EXPECT_EQ(trap.timeStamp, 4242u);
        ASSERT_EQ(trap.valueCount(), 1);
        EXPECT_EQ(trap.oidList[0], "1.3.6.1.2.1.2.2.1.1.2");
        EXPECT_EQ(trap.valueAt(0), "2");
    }
    EXPECT_EQ(listed[0].engineId, senderEngine);
    EXPECT_EQ(listed[1].engineId, usm.engineId());
}
