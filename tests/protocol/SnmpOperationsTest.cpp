/*
 * Tests the SNMP client operations over real UDP traffic, against three kinds of peer: a running
 * agent, scripted responders that build each answer from the request they received, and a subnet
 * that stays silent. The scripted answers echo the request's version, request-id and community
 * unless a test alters them, so a test can break a single property and see whether the client
 * still accepts the answer. Timing rests on the global SNMPtimeout, which the fixture sets before
 * each test and restores afterwards. The suite shares one agent, so an object written by one test
 * keeps its value for the next.
 */
#include "core/Settings.h"
#include "discovery/SnmpOperations.h"
#include "protocol/Ber.h"
#include "protocol/TSNMPInfo.h"
#include "support/HexBytes.h"
#include "support/SnmpBytes.h"
#include "support/netns.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

using namespace vireo::test;

namespace {

// 10.10.10.4 runs snmpd; 10.10.10.5 to .9 are free for scripted peers; 10.20.0.0/16 is silent.
class SnmpOperationsTest : public ::testing::Test {
protected:
    // Runs once, before the first test. The addresses are added first because the agent, and later
    // the scripted peers, are set up on them.
    static void SetUpTestSuite()
    {
        for (const char* a : {"10.10.10.4/32", "10.10.10.5/32", "10.10.10.6/32", "10.10.10.7/32", "10.10.10.8/32"})
            addAddress(a);
        addSilentSubnet("10.20.0.0/16");
        AgentOptions options;
        options.address = "10.10.10.4";
        options.sysName = "core-router";
        agent = new SnmpAgent(options);
    }
    static void TearDownTestSuite()
    {
        delete agent;
        agent = nullptr;
    }
    // 300 ms keeps the tests that wait for a deadline short. Some tests choose their own value, so
    // TearDown puts the default back; the setting is global and would otherwise leak into whatever
    // runs next in the same process.
    void SetUp() override { SNMPtimeout = 300; }
    void TearDown() override { SNMPtimeout = defaultSNMPtimeout; }

    static SnmpAgent* agent;
    // GoogleTest builds a new fixture object for each test, so ops starts fresh every time, while
    // the static agent lives on.
    SnmpOperations ops;
};

SnmpAgent* SnmpOperationsTest::agent = nullptr;

// The header fields of a request, as an agent reads them.
struct RequestHeader {
    std::int32_t version = 0;
    std::int32_t requestId = 0;
    std::string community;
};

// Uses the response parser on a request: both share the layout of version, community and PDU with
// a leading request-id, so the same fields come out.
RequestHeader headerOf(const std::string& message)
{
    TIdSNMP parser;
    parser.responseMsg.parseResponse(message);
    return {parser.responseMsg.version, parser.responseMsg.requestId, parser.responseMsg.community};
}

std::string communityOf(const std::string& message)
{
    return headerOf(message).community;
}

// An answer to `request` (its version and request-id unless told otherwise) carrying one binding
// (oid, OCTET STRING value), or none when `oid` is empty.
struct Answer {
    std::string oid;
    std::string value;
    // A non-zero status also makes answerTo set error-index to 1, pointing at the first binding.
    std::int32_t errorStatus = 0;
    // 0xA2 is the tag of a Response PDU; another tag turns the same content into a different kind
    // of message.
    std::uint8_t pdu = 0xA2;
    std::optional<std::int32_t> version;
    std::optional<std::int32_t> requestId;
};

// Builds the message from the inside out, because each berWrap needs its finished content to write
// the length. For oid "1.3" and value "beta" the parts are 06 01 2B and 04 04 62 65 74 61, nine
// bytes together, so the binding becomes 30 09 followed by them.
std::string answerTo(const std::string& request, const Answer& a)
{
    const RequestHeader h = headerOf(request);
    // An empty oid yields no binding at all rather than an empty one, so the binding list below is
    // encoded as 30 00.
    const std::string binding =
        a.oid.empty() ? std::string() : berWrap(berWrap(oidTextToBytes(a.oid), 0x06) + berWrap(a.value, 0x04), 0x30);
    const std::string pdu = berWrap(berEncodeSigned(a.requestId.value_or(h.requestId)), 0x02) +
        berWrap(berEncodeSigned(a.errorStatus), 0x02) + berWrap(berEncodeSigned(a.errorStatus ? 1 : 0), 0x02) +
        berWrap(binding, 0x30);
    return berWrap(berWrap(berEncodeSigned(a.version.value_or(h.version)), 0x02) + berWrap(h.community, 0x04) +
                       berWrap(pdu, a.pdu),
                   0x30);
}

std::string response(const std::string& request, const std::string& oid, const std::string& value)
{
    return answerTo(request, {oid, value});
}

// A request as hexadecimal text with its request-id shown as 0, to compare with fixed bytes.
std::string hexWithRequestIdZero(const std::string& request, std::int32_t& id)
{
    // The id that was replaced by 0 is handed back through the reference, so callers must make
    // this call before they check id.
    return toHex(withRequestIdZero(request, &id));
}

// The steady clock is used because a change of the system time must not disturb a measured wait.
long long msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

// These calls name no version and go out as SNMPv1, where a missing object is reported by an
// error-status and not by an exception value.
TEST_F(SnmpOperationsTest, GetGetNextAndSetAgainstARealAgent)
{
    EXPECT_EQ(ops.SNMPGet("10.10.10.4", "1.3.6.1.2.1.1.5.0", "public"), "core-router");
    EXPECT_EQ(ops.SNMPGet("10.10.10.4", "1.3.6.1.2.1.1.2.0", "public"), "1.3.6.1.4.1.8072.3.2.10");
    // noSuchName echoes the binding with a NULL value: an empty text, not "No reply!".
    EXPECT_EQ(ops.SNMPGet("10.10.10.4", "1.3.6.1.2.1.1.99.0", "public"), "");

    // A GetNext on a prefix returns the first object below it; feeding nextOID back in gives the
    // following one, which is how a walk moves on.
    GetNextResult next = ops.SNMPGetNext("10.10.10.4", "1.3.6.1.2.1.1", "public");
    EXPECT_EQ(next.nextOID, "1.3.6.1.2.1.1.1.0");
    EXPECT_EQ(next.value, agent->options().sysDescr);
    next = ops.SNMPGetNext("10.10.10.4", next.nextOID, "public");
    EXPECT_EQ(next.nextOID, "1.3.6.1.2.1.1.2.0");
    EXPECT_EQ(next.value, "1.3.6.1.4.1.8072.3.2.10");
    // Past the agent's last object the error response echoes the requested OID.
    next = ops.SNMPGetNext("10.10.10.4", "1.3.6.1.9", "public");
    EXPECT_EQ(next.nextOID, "1.3.6.1.9");

    EXPECT_EQ(ops.SNMPSet("10.10.10.4", "private", "1.3.6.1.2.1.1.4.0", "noc@lab", 0x04), "successful");
    EXPECT_EQ(agent->get("1.3.6.1.2.1.1.4.0"), "noc@lab");
    // A refused set names the agent's error.
    EXPECT_EQ(ops.SNMPSet("10.10.10.4", "private", "1.3.6.1.2.1.1.5.0", "renamed", 0x04), "unsuccessful (noSuchName)");
    // The public community may read but not write: the refusal comes back under the same error
    // name as for an object that cannot be written.
    EXPECT_EQ(ops.SNMPSet("10.10.10.4", "public", "1.3.6.1.2.1.1.6.0", "hall", 0x04), "unsuccessful (noSuchName)");
    EXPECT_EQ(agent->get("1.3.6.1.2.1.1.5.0"), "core-router");
    EXPECT_FALSE(ops.SNMPClient.Active());
}

// Each operation has its own wording for a missing answer: "No reply!" from a get, "no answer" in
// the value of a GetNext and "no reply" from a set. Code that compares these texts depends on the
// exact spelling.
TEST_F(SnmpOperationsTest, SilentAddressGivesTheNoReplyTextsAfterTheTimeOut)
{
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ops.SNMPGet("10.20.0.7", "1.3.6.1.2.1.1.5.0", "public"), "No reply!");
    // The limit is 10 ms under the 300 ms deadline, to leave slack for timer rounding.
    EXPECT_GE(msSince(t0), 290);
    GetNextResult next = ops.SNMPGetNext("10.20.0.7", "1.3.6.1.2.1.1.5.0", "public");
    EXPECT_EQ(next.nextOID, "");
    EXPECT_EQ(next.value, "no answer");
    EXPECT_EQ(ops.SNMPSet("10.20.0.7", "private", "1.3.6.1.2.1.1.4.0", "x", 0x04), "no reply");
    EXPECT_FALSE(ops.SNMPClient.Active());
}

TEST_F(SnmpOperationsTest, ClosedPortEndsTheWaitWithoutAnError)
{
    // The long deadline makes the early end visible: a client that waited it out would need 5000
    // ms and miss the 2500 ms limit below.
    SNMPtimeout = 5000;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ops.SNMPGet("10.10.10.5", "1.3.6.1.2.1.1.5.0", "public"), "No reply!");
    EXPECT_LT(msSince(t0), 2500) << "the port-unreachable report should end the wait";
    EXPECT_EQ(ops.SNMPGetNext("10.10.10.5", "1.3", "public").value, "no answer");
}

// A get goes out with a NULL value under a request-id of its own, new for every request.
TEST_F(SnmpOperationsTest, RequestGoesOutByteForByteAndAnswerFromAnotherSourceIsDropped)
{
    UdpResponder peer("10.10.10.6", 161, [](const Datagram& request) {
        // Same answer, first from another port and from another address: neither may be taken.
        const std::string spoof = response(request.bytes, "1.3.6.1.2.1.1.5.0", "spoof");
        sendDatagram("10.10.10.6", 1161, request.address, request.port, spoof);
        sendDatagram("10.10.10.7", 161, request.address, request.port, spoof);
        // Returned only after both stray datagrams were sent, so the client meets them first and
        // has to keep waiting.
        return std::optional<std::string>(response(request.bytes, "1.3.6.1.2.1.1.5.0", "genuine"));
    });
    peer.setReplyDelayMs(50);
    EXPECT_EQ(ops.SNMPGet("10.10.10.6", "1.3.6.1.2.1.1.5.0", "public"), "genuine");
    EXPECT_EQ(ops.SNMPGetNext("10.10.10.6", "1.3.6.1.2.1.1.5", "public").value, "genuine");
    // An assertion that stops the test, since the lines below index into the recorded requests.
    ASSERT_EQ(peer.requestCount(), 2);
    std::int32_t first = 0;
    std::int32_t second = 0;
    // Read as nested lengths: 02 01 00 is version 0, 04 06 the community "public", A0 the Get PDU,
    // then request-id, error-status and error-index. The OID takes 8 bytes, the binding 8+2+2 = 12
    // (0C), the list 14 (0E), the PDU 9+16 = 25 (19) and the message 3+8+27 = 38 (26).
    EXPECT_EQ(hexWithRequestIdZero(peer.requests()[0].bytes, first),
              "30 26 02 01 00 04 06 70 75 62 6C 69 63 A0 19 02 01 00 02 01 00 02 01 00 30 0E 30 0C 06 08 2B 06 01 "
              "02 01 01 05 00 05 00");
    // A1 marks a GetNext. The OID lacks the final 0, so it is one byte shorter and each enclosing
    // length drops by one, from 26 to 25 for the whole message.
    EXPECT_EQ(hexWithRequestIdZero(peer.requests()[1].bytes, second),
              "30 25 02 01 00 04 06 70 75 62 6C 69 63 A1 18 02 01 00 02 01 00 02 01 00 30 0D 30 0B 06 07 2B 06 01 "
              "02 01 01 05 05 00");
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    EXPECT_NE(first, second);
}

// Only a well-formed Response of the request's version under its request-id answers it; anything
// else from the agent's address is let go and the wait goes on to its deadline.
TEST_F(SnmpOperationsTest, AnswersThatDoNotMatchTheRequestAreIgnored)
{
    const std::string oid = "1.3.6.1.2.1.1.5.0";
    // Each entry carries a text that would show up in the result if it were accepted. The requests
    // go out as version 0, so version 1 is the wrong one here; the trap differs in both version
    // and PDU type.
    const std::vector<Answer> wrong = {
        {oid, "wrong request-id", 0, 0xA2, std::nullopt, 12345},
        {oid, "wrong version", 0, 0xA2, 1, std::nullopt},
        {oid, "wrong PDU type", 0, 0xA0, std::nullopt, std::nullopt},
        {oid, "a trap", 0, 0xA7, 1, std::nullopt},
    };
    // Atomic because the handler reads it on another thread while this one waits inside an
    // operation.
    std::atomic<bool> answer {true};
    UdpResponder peer("10.10.10.6", 161, [&](const Datagram& request) {
        for (const Answer& a : wrong)
            peer.sendFromHere(request.address, request.port, answerTo(request.bytes, a));
        // A malformed answer under the right request-id: an IpAddress of five bytes.
        std::string bad = response(request.bytes, oid, "12345");
        // The message ends with the value's tag, its length and five value bytes, so the tag
        // stands 7 bytes from the end. Changing it from 04 to 40 leaves all lengths valid but
        // claims an IpAddress, which must have four bytes.
        bad[bad.size() - 7] = 0x40;
        peer.sendFromHere(request.address, request.port, bad);
        if (!answer)
            return std::optional<std::string>();
        return std::optional<std::string>(response(request.bytes, oid, "genuine"));
    });
    peer.setReplyDelayMs(30);
    EXPECT_EQ(ops.SNMPGet("10.10.10.6", oid, "public"), "genuine");
    EXPECT_EQ(ops.SNMPSet("10.10.10.6", "private", oid, "genuine", 0x04), "successful");
    EXPECT_EQ(ops.SNMPGetNext("10.10.10.6", "1.3.6.1.2.1.1.5", "public").value, "genuine");

    // From here only the wrong answers arrive. They must neither be taken nor end the wait early,
    // hence the lower limit on the elapsed time.
    answer = false;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ops.SNMPGet("10.10.10.6", oid, "public"), "No reply!");
    EXPECT_GE(msSince(t0), 290);
    EXPECT_EQ(ops.SNMPGetNext("10.10.10.6", oid, "public").value, "no answer");
}

// An agent's error-status shows by its name, also when its answer carries no binding (tooBig).
TEST_F(SnmpOperationsTest, AgentErrorsAreNamed)
{
    // Both values are written here between operations and read by the handler on its own thread.
    std::atomic<int> status {0};
    std::atomic<bool> withBinding {false};
    UdpResponder peer("10.10.10.6", 161, [&](const Datagram& request) {
        return std::optional<std::string>(answerTo(
            request.bytes, {withBinding ? "1.3.6.1.2.1.1.5.0" : "", "", status.load(), 0xA2, std::nullopt, std::nullopt}));
    });
    // Each row gives the scripted status and the texts expected from it. For {5, true} the v1 get
    // shows the echoed empty string, the v2c get shows "genErr" and the set puts that name in
    // brackets. A status without a known name, such as 42, appears as its number, and a success
    // without a binding counts as no reply.
    const struct {
        int status;
        bool binding;
        const char* v1Get; // SNMPv1 keeps the echoed binding's text
        const char* v2cGet;
        const char* set;
    } rows[] = {
        {1, false, "tooBig", "tooBig", "unsuccessful (tooBig)"},
        {5, false, "genErr", "genErr", "unsuccessful (genErr)"},
        {5, true, "", "genErr", "unsuccessful (genErr)"},
        {2, true, "", "noSuchName", "unsuccessful (noSuchName)"},
        {17, true, "", "notWritable", "unsuccessful (notWritable)"},
        {42, false, "error 42", "error 42", "unsuccessful (error 42)"},
        {0, false, "No reply!", "No reply!", "no reply"},
    };
    for (const auto& r : rows) {
        status = r.status;
        withBinding = r.binding;
        EXPECT_EQ(ops.SNMPGet("10.10.10.6", "1.3.6.1.2.1.1.5.0", "public"), r.v1Get) << r.status;
        EXPECT_EQ(ops.SNMPGet("10.10.10.6", "1.3.6.1.2.1.1.5.0", "public", SnmpVersion::V2c), r.v2cGet) << r.status;
        for (std::int32_t version : {SnmpVersion::V1, SnmpVersion::V2c})
            EXPECT_EQ(ops.SNMPSet("10.10.10.6", "private", "1.3.6.1.2.1.1.5.0", "x", 0x04, version), r.set) << r.status;
        // GetNext hands over the raw status and the echoed OID instead of a text, so its caller
        // must check errorStatus before trusting nextOID: a failed request can still carry one.
        const GetNextResult next = ops.SNMPGetNext("10.10.10.6", "1.3.6.1.2.1.1.5", "public");
        EXPECT_EQ(next.errorStatus, r.status);
        EXPECT_EQ(next.nextOID, r.binding ? "1.3.6.1.2.1.1.5.0" : "");
        const GetNextResult answer = ops.SNMPGetAnswer("10.10.10.6", "1.3.6.1.2.1.1.5.0", "public");
        // answerText names the error even when a binding was echoed, as the v2c get does, unlike
        // the v1 get.
        EXPECT_EQ(answerText(answer), r.status ? r.v2cGet : "No reply!") << r.status;
    }
}

// A late answer is never taken by the next operation: by default each operation has a socket of
// its own; with the socket kept (as a walk keeps it) the late answer reaches the next operation's
// socket and is dropped by its request-id.
TEST_F(SnmpOperationsTest, LateAnswerIsNeverTakenByTheNextOperation)
{
    for (const bool keep : {false, true}) {
        // Counted anew for each pass, so the first request of either pass gets the late answer.
        std::atomic<int> seen {0};
        UdpResponder peer("10.10.10.7", 161, [&](const Datagram& request) {
            if (seen++ == 0) {
                // The first operation gives up after 200 ms and this answer leaves at about 500
                // ms, so it arrives while the second operation is already waiting.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                return std::optional<std::string>(response(request.bytes, "1.3.6.1.2.1.1.5.0", "late"));
            }
            return std::optional<std::string>(response(request.bytes, "1.3.6.1.2.1.1.5.0", "fresh"));
        });
        // A separate object, so that keeping the socket does not affect the fixture's ops.
        SnmpOperations operations;
        operations.keepSocket(keep);
        SNMPtimeout = 200;
        EXPECT_EQ(operations.SNMPGet("10.10.10.7", "1.3.6.1.2.1.1.5.0", "public"), "No reply!");
        EXPECT_EQ(operations.SNMPClient.Active(), keep);
        // Long enough to outlast the rest of the handler's sleep; with 200 ms the second request
        // could time out before it is served.
        SNMPtimeout = 2000;
        EXPECT_EQ(operations.SNMPGet("10.10.10.7", "1.3.6.1.2.1.1.5.0", "public"), "fresh");
        auto requests = peer.requests();
        ASSERT_EQ(requests.size(), 2u);
        // The source port seen by the peer tells whether the socket was reused.
        if (keep)
            EXPECT_EQ(requests[0].port, requests[1].port) << "the kept socket sends both";
        else
            EXPECT_NE(requests[0].port, requests[1].port) << "each operation sends from a fresh socket";
    }
}

TEST_F(SnmpOperationsTest, ConsecutiveOperationsSendTheirOwnCommunityToTheirOwnAddress)
{
    // The peer returns the community it received as the value, so the result text itself shows
    // what was sent: a get with "alpha" must come back as "alpha".
    auto answer = [](const Datagram& d) { return std::optional<std::string>(response(d.bytes, "1.3", communityOf(d.bytes))); };
    UdpResponder first("10.10.10.8", 161, answer);
    UdpResponder second("10.10.10.5", 161, answer);
    EXPECT_EQ(ops.SNMPGet("10.10.10.8", "1.3", "alpha"), "alpha");
    EXPECT_EQ(ops.SNMPGet("10.10.10.5", "1.3", "beta"), "beta");
    ASSERT_EQ(first.requestCount(), 1);
    ASSERT_EQ(second.requestCount(), 1);
    EXPECT_EQ(communityOf(second.requests()[0].bytes), "beta");
}

// Get and set reduce a socket error to "exception", while GetNext and GetBulk pass on the system's
// message, in value and in failure respectively.
TEST_F(SnmpOperationsTest, SocketErrorsBecomeResultTexts)
{
    // No route leaves the namespace: the send fails at once.
    EXPECT_EQ(ops.SNMPGet("192.0.2.1", "1.3.6.1.2.1.1.5.0", "public"), "exception");
    GetNextResult next = ops.SNMPGetNext("192.0.2.1", "1.3", "public");
    EXPECT_EQ(next.nextOID, "");
    EXPECT_EQ(next.value, "Network is unreachable");
    EXPECT_EQ(ops.SNMPSet("192.0.2.1", "private", "1.3", "x", 0x04), "exception");
    EXPECT_EQ(ops.SNMPGetBulk("192.0.2.1", "1.3", "public", 5).failure, "Network is unreachable");
    // The socket is closed after a failure too (a late answer must not wait in it for the next
    // operation), and the next operation works.
    EXPECT_FALSE(ops.SNMPClient.Active());
    EXPECT_EQ(ops.SNMPGet("10.10.10.4", "1.3.6.1.2.1.1.5.0", "public"), "core-router");
}

// Four threads share one ops object, the even ones calling SNMPGet and the odd ones SNMPGetNext,
// so a mixed-up answer would show as the wrong kind of result.
TEST_F(SnmpOperationsTest, OverlappingCallersEachGetTheirOwnAnswer)
{
    std::vector<std::thread> threads;
    std::atomic<int> right {0};
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest is
        // shared by reference and stays alive until the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                bool ok = (t % 2 == 0) ? ops.SNMPGet("10.10.10.4", "1.3.6.1.2.1.1.5.0", "public") == "core-router"
                                       : ops.SNMPGetNext("10.10.10.4", "1.3.6.1.2.1.1.4", "public").nextOID ==
                                             "1.3.6.1.2.1.1.4.0";
                right += ok ? 1 : 0;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    // 4 threads with 5 rounds each give 20. The count is read only after the joins, when no thread
    // can still add to it.
    EXPECT_EQ(right, 20);
}

// SNMPv2c: version 1 in the message, NULL values, whole header fields; a GetBulk carries its
// counts where error-status and error-index stand. The answer's bindings come back with their tags.
TEST_F(SnmpOperationsTest, V2cRequestsGoOutByteForByteAndBulkAnswersKeepTheirTags)
{
    UdpResponder peer("10.10.10.8", 161, [](const Datagram& request) {
        TIdSNMP codec;
        codec.requestMsg.parseResponse(request.bytes);
        TSNMPInfo& out = codec.responseMsg;
        out.reset();
        out.version = SnmpVersion::V2c;
        out.community = codec.requestMsg.community;
        out.pduType = ValueTag::GetResponse;
        out.requestId = codec.requestMsg.requestId;
        if (codec.requestMsg.pduType == ValueTag::GetBulkRequest) {
            // The largest Counter64, 2^64 - 1: it comes back intact only if no step narrows it to
            // 32 bits or to a signed number.
            out.addBinding("1.3.6.1.2.1.31.1.1.1.6.1", "18446744073709551615", ValueTag::Counter64);
            out.addBinding("1.3.6.1.2.1.31.1.1.1.6.1", "", ValueTag::EndOfMibView);
        } else {
            out.addBinding(codec.requestMsg.oidList.at(0), "", ValueTag::NoSuchInstance);
        }
        return std::optional<std::string>(out.encode());
    });
    EXPECT_EQ(ops.SNMPGet("10.10.10.8", "1.3.6.1.2.1.1.5.0", "public", SnmpVersion::V2c), "noSuchInstance");
    const BulkResult bulk = ops.SNMPGetBulk("10.10.10.8", "1.3.6.1.2.1.1", "public", 25);
    ASSERT_EQ(peer.requestCount(), 2);
    std::int32_t id = 0;
    EXPECT_EQ(hexWithRequestIdZero(peer.requests()[0].bytes, id),
              "30 26 02 01 01 04 06 70 75 62 6C 69 63 A0 19 02 01 00 02 01 00 02 01 00 30 0E 30 0C 06 08 2B 06 01 "
              "02 01 01 05 00 05 00");
    // A5 marks a GetBulk. After the request-id, 02 01 00 gives 0 non-repeaters and 02 01 19 gives
    // 25 repetitions, the last argument of the call.
    EXPECT_EQ(hexWithRequestIdZero(peer.requests()[1].bytes, id),
              "30 24 02 01 01 04 06 70 75 62 6C 69 63 A5 17 02 01 00 02 01 00 02 01 19 30 0C 30 0A 06 06 2B 06 01 "
              "02 01 01 05 00");
    ASSERT_EQ(bulk.bindings.size(), 2u);
    EXPECT_EQ(bulk.failure, "");
    EXPECT_EQ(bulk.bindings[0].value, "18446744073709551615");
    EXPECT_EQ(bulk.bindings[0].tag, ValueTag::Counter64);
    EXPECT_FALSE(bulk.bindings[0].isException());
    // An exception binding carries no value, so callers have to test isException before they use
    // its text.
    EXPECT_TRUE(bulk.bindings[1].isException());

    // Nothing answers: the failure text, no bindings.
    const BulkResult silent = ops.SNMPGetBulk("10.20.0.7", "1.3.6.1.2.1.1", "public", 25);
    EXPECT_TRUE(silent.bindings.empty());
    EXPECT_EQ(silent.failure, "no answer");
    EXPECT_FALSE(ops.SNMPClient.Active());
}

TEST_F(SnmpOperationsTest, V2cAgainstARealAgent)
{
    constexpr auto v2c = SnmpVersion::V2c;
    EXPECT_EQ(ops.SNMPGet("10.10.10.4", "1.3.6.1.2.1.1.5.0", "public", v2c), "core-router");
    // The two exceptions differ: nothing is defined under .99, whereas .5 exists and merely has no
    // instance 1.
    EXPECT_EQ(ops.SNMPGet("10.10.10.4", "1.3.6.1.2.1.1.99.0", "public", v2c), "noSuchObject");
    EXPECT_EQ(ops.SNMPGet("10.10.10.4", "1.3.6.1.2.1.1.5.1", "public", v2c), "noSuchInstance");
    EXPECT_EQ(ops.SNMPGetNext("10.10.10.4", "1.3.6.1.2.1.1", "public", v2c).nextOID, "1.3.6.1.2.1.1.1.0");
    // Past the last object SNMPv2c answers with an exception in the binding, where SNMPv1 reports
    // an error-status.
    EXPECT_TRUE(ops.SNMPGetNext("10.10.10.4", "1.3.6.1.9", "public", v2c).isException());

    const BulkResult bulk = ops.SNMPGetBulk("10.10.10.4", "1.3.6.1.2.1.1", "public", 3);
    ASSERT_EQ(bulk.bindings.size(), 3u);
    EXPECT_EQ(bulk.bindings[0].nextOID, "1.3.6.1.2.1.1.1.0");
    EXPECT_EQ(bulk.bindings[0].value, agent->options().sysDescr);
    EXPECT_EQ(bulk.bindings[1].nextOID, "1.3.6.1.2.1.1.2.0");
    EXPECT_EQ(bulk.bindings[2].nextOID, "1.3.6.1.2.1.1.3.0");
    EXPECT_EQ(bulk.bindings[2].tag, ValueTag::TimeTicks);
    const BulkResult end = ops.SNMPGetBulk("10.10.10.4", "1.3.6.1.9", "public", 3);
    // Only the first binding is checked, because an agent may stop repeating once it has reached
    // the end and return fewer than 3.
    ASSERT_FALSE(end.bindings.empty());
    EXPECT_EQ(end.bindings[0].tag, ValueTag::EndOfMibView);

    // A different text from the one the SNMPv1 test writes to this object, so a value left in the
    // shared agent cannot pass for this one.
    EXPECT_EQ(ops.SNMPSet("10.10.10.4", "private", "1.3.6.1.2.1.1.4.0", "noc@v2", 0x04, v2c), "successful");
    EXPECT_EQ(agent->get("1.3.6.1.2.1.1.4.0"), "noc@v2");
    // SNMPv2c has finer error names: the same refusal reads noSuchName in SNMPv1. The next set
    // sends an INTEGER (0x02) to an object that holds a string.
    EXPECT_EQ(ops.SNMPSet("10.10.10.4", "private", "1.3.6.1.2.1.1.5.0", "renamed", 0x04, v2c),
              "unsuccessful (notWritable)");
    EXPECT_EQ(ops.SNMPSet("10.10.10.4", "private", "1.3.6.1.2.1.1.4.0", "7", 0x02, v2c), "unsuccessful (wrongType)");
}

// A Get of several objects: one request carrying them all in order, in the device's version; only a
// well-formed Response of that version is an answer, and its error-status and error-index come back.
TEST_F(SnmpOperationsTest, GetOfSeveralObjectsInOneRequest)
{
    enum class Reply { Values, NoSuchName, Trap, OtherVersion, Truncated };
    // One entry is used up per request, so this order must match the order of the calls to get
    // below. An extra request would run past the end and make at() throw.
    std::vector<Reply> replies = {Reply::Values, Reply::NoSuchName, Reply::Trap, Reply::OtherVersion, Reply::Truncated,
                                  Reply::Values};
    std::size_t asked = 0;
    UdpResponder peer("10.10.10.8", 161, [&](const Datagram& request) {
        TIdSNMP codec;
        codec.requestMsg.parseResponse(request.bytes);
        TSNMPInfo& out = codec.responseMsg;
        out.reset();
        out.version = codec.requestMsg.version;
        out.community = codec.requestMsg.community;
        out.requestId = codec.requestMsg.requestId;
        out.pduType = ValueTag::GetResponse;
        const Reply reply = replies.at(asked++);
        if (reply == Reply::Trap)
            out.pduType = ValueTag::SNMPv2Trap;
        if (reply == Reply::OtherVersion)
            out.version = 1 - out.version;
        if (reply == Reply::NoSuchName) {
            out.errorStatus = 2;
            // The index counts from 1, so 2 points at the second binding.
            out.errorIndex = 2;
        }
        out.addBinding(codec.requestMsg.oidList.at(0), "4242", ValueTag::TimeTicks);
        out.addBinding(codec.requestMsg.oidList.at(1), "4294967295", ValueTag::Counter);
        std::string bytes = out.encode();
        if (reply == Reply::Truncated)
            bytes.pop_back();
        return std::optional<std::string>(bytes);
    });
    TIdSNMP client;
    const std::vector<std::string> oids = {"1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.2.2.1.10.3"};
    // The calls share one client, so each also shows that the one before left it usable.
    const auto get = [&](std::int32_t version) {
        return SnmpOperations::getObjects(client, "10.10.10.8", "public", oids, version);
    };

    GetObjectsResult a = get(SnmpVersion::V1);
    ASSERT_TRUE(a.answered()) << a.failure;
    ASSERT_EQ(a.bindings.size(), 2u);
    EXPECT_EQ(a.bindings[0].nextOID, oids[0]);
    EXPECT_EQ(a.bindings[0].value, "4242");
    EXPECT_EQ(a.bindings[0].tag, ValueTag::TimeTicks);
    EXPECT_EQ(a.bindings[1].value, "4294967295");
    EXPECT_EQ(a.bindings[1].tag, ValueTag::Counter);
    std::int32_t requestId = 0;
    // Both bindings stand in one list in the order of oids: 30 0C with an 8-byte OID and 30 0E
    // with a 10-byte one. With their headers they take 14+16 = 30 bytes, the 1E of the list.
    EXPECT_EQ(hexWithRequestIdZero(peer.requests()[0].bytes, requestId),
              "30 36 02 01 00 04 06 70 75 62 6C 69 63 A0 29 02 01 00 02 01 00 02 01 00 30 1E 30 0C 06 08 2B 06 01 "
              "02 01 01 03 00 05 00 30 0E 06 0A 2B 06 01 02 01 02 02 01 0A 03 05 00");
    EXPECT_FALSE(client.Active()) << "the socket closes after each Get";

    a = get(SnmpVersion::V2c);
    // An error response still counts as answered, so callers must look at errorStatus as well.
    EXPECT_TRUE(a.answered());
    EXPECT_EQ(a.errorStatus, 2);
    EXPECT_EQ(a.errorIndex, 2);
    EXPECT_EQ(hexWithRequestIdZero(peer.requests()[1].bytes, requestId),
              "30 36 02 01 01 04 06 70 75 62 6C 69 63 A0 29 02 01 00 02 01 00 02 01 00 30 1E 30 0C 06 08 2B 06 01 "
              "02 01 01 03 00 05 00 30 0E 06 0A 2B 06 01 02 01 02 02 01 0A 03 05 00");
    // What is no Response of the request's version, whole, is let go: the wait ends without an answer.
    for (const char* what : {"a notification", "another version", "a truncated message"}) {
        a = get(SnmpVersion::V2c);
        EXPECT_EQ(a.failure, "no answer") << what;
        EXPECT_TRUE(a.bindings.empty()) << what;
    }
    // Takes the last scripted reply and shows that three ignored messages do not spoil the client
    // for later use.
    EXPECT_TRUE(get(SnmpVersion::V2c).answered());
    EXPECT_EQ(SnmpOperations::getObjects(client, "10.20.0.7", "public", oids, SnmpVersion::V2c).failure, "no answer");
    EXPECT_EQ(SnmpOperations::getObjects(client, "10.10.10.8", "public", {}, SnmpVersion::V2c).failure, "nothing to ask");
    // One SNMPv1 get, one with an error, three ignored and one final get make 6. The empty list
    // adds none: it is refused before anything is sent.
    EXPECT_EQ(peer.requestCount(), 6);
}
