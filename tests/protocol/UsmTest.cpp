// The SNMPv3 engine byte for byte, without a network: the key vectors of RFC 3414 and the keys
// Net-SNMP's snmpd localises, messages captured from snmpget and snmpd read and rebuilt, the
// request's state machine against a scripted agent, and the receiving side of traps and informs.
#include "protocol/Ber.h"
#include "protocol/SnmpMessageCheck.h"
#include "protocol/SnmpV3Exchange.h"
#include "protocol/SnmpV3Message.h"
#include "protocol/TIdSNMP.h"
#include "protocol/Usm.h"
#include "protocol/UsmCrypto.h"
#include "protocol/UsmReceiver.h"
#include "support/HexBytes.h"
#include "support/SnmpBytes.h"

#include <gtest/gtest.h>

using namespace vireo::test;

namespace {

std::string hex(const char* text)
{
    return hexBytes(text);
}

// The engine ID of snmpd's "engineID vireotest": enterprise 8072, format 4 (text).
const std::string netSnmpEngine = hex("80001f8804766972656f74657374");

UsmUser user(const std::string& name, SecurityLevel level, AuthProtocol auth, PrivProtocol priv,
             const std::string& engineId = netSnmpEngine)
{
    UsmUser made;
    EXPECT_EQ(makeUsmUser(name, level, auth, "maplesyrup", priv, "privphrase42", engineId, made), UsmStatus::ok);
    return made;
}

// A GetRequest (or any PDU tag) of one OID with an empty value, as TSNMPInfo encodes it for v2c.
std::string pduOf(std::uint8_t tag, std::int32_t requestId, const std::string& oid, const std::string& value = {},
                  std::uint8_t valueTag = ValueTag::Null)
{
    TIdSNMP client;
    TSNMPInfo& r = client.requestMsg;
    r.version = SnmpVersion::V2c;
    r.pduType = tag;
    r.requestId = requestId;
    r.addBinding(oid, value, valueTag);
    return pduOfMessage(r.encode());
}

} // namespace

TEST(UsmKeys, Rfc3414PasswordToKeyAndLocalisation)
{
    struct Row {
        AuthProtocol auth;
        const char* ku;
        const char* kul;
    };
    // RFC 3414 A.3.1 and A.3.2: "maplesyrup" for the engine 00 .. 00 02.
    const Row rows[] = {
        {AuthProtocol::md5, "9faf3283884e92834ebc9847d8edd963", "526f5eed9fcce26f8964c2930787d82b"},
        {AuthProtocol::sha1, "9fb5cc0381497b3793528939ff788d5d79145211", "6695febc9288e36282235fc7151f128497b38f3f"},
    };
    const std::string engine = hex("000000000000000000000002");
    for (const Row& row : rows) {
        const std::string ku = passwordToKey(row.auth, "maplesyrup");
        EXPECT_EQ(toHex(ku), toHex(hex(row.ku))) << authProtocolName(row.auth);
        EXPECT_EQ(toHex(localizeKey(row.auth, ku, engine)), toHex(hex(row.kul))) << authProtocolName(row.auth);
        EXPECT_EQ(toHex(localizedAuthKey(row.auth, "maplesyrup", engine)), toHex(hex(row.kul)));
    }
}

// snmpd's "createUser" lines for "maplesyrup" and "privphrase42", as snmpd saved the keys it made.
// The privacy key of AES-256 is given in full; DES, AES and AES-192 use its first 16, 16 and 24
// bytes. Where the hash is shorter than 32 bytes (MD5, SHA-1, SHA-224) snmpd extends it.
TEST(UsmKeys, LocalisedAsNetSnmpLocalisesThem)
{
    struct Row {
        AuthProtocol auth;
        const char* authKey;
        const char* privKey256;
    };
    const Row rows[] = {
        {AuthProtocol::md5, "01fe26e32bd4bdcaf16a5aa9a6992658",
         "1ef954aadf867a0a83183458fd42ed193ea8c3f778b5b2483a8164edeaafcdfc"},
        {AuthProtocol::sha1, "9939ab0eb113505fb58b1dd798c3c2ed5ad4b81d",
         "b76a72e306af03d70657b7ab5a59d5b775df8d21bc27024e3147bccd1f08660a"},
        {AuthProtocol::sha224, "43442dab211f0715800f0b5a5acfbc37aa6a0ae0e624126914af3330",
         "2d5f3a61f9ea6b4ba2ce74ef20df0103483b0d7c0ae787bc50fe9ceab39f10f2"},
        {AuthProtocol::sha256, "4cad3df9bc1961927b2b81d7627fddb6cf18fb3d8bba1dad8a4a75ef3a24f3a5",
         "1177672b21689b246859271dea79cab9443462a2399fc4a5b40a0584bacce5b6"},
        {AuthProtocol::sha384,
         "d7c6f359143fd767b532ebf4cd0bce8056a1c99a1914def2ffed738d42510336ecbefeb48a06ce09d4b32b47e1f5756f",
         "7f5ef9fbe782a3250bbc5d3eb8e76c703642e98f0b7127689c9f36eb14ea7f44"},
        {AuthProtocol::sha512,
         "7c354399a17a8b843529e659bcdd5134bdb7035b08f04a985c9666411e259c9ffa0cd04bb5f1981edd38d7fc149561b6"
         "0bdacad3be7ee21be4d60da264396f63",
         "f609029d7dfda61d2cbb11a3be05a2b23dc8343a67abc6bcce10c7f06fd3040c"},
    };
    for (const Row& row : rows) {
        for (PrivProtocol priv :
             {PrivProtocol::des, PrivProtocol::aes128, PrivProtocol::aes192, PrivProtocol::aes256}) {
            const UsmUser u = user("u", SecurityLevel::authPriv, row.auth, priv);
            const std::string expected = hex(row.privKey256).substr(0, privKeyLength(priv));
            EXPECT_EQ(toHex(u.authKey), toHex(hex(row.authKey))) << authProtocolName(row.auth);
            EXPECT_EQ(toHex(u.privKey), toHex(expected)) << authProtocolName(row.auth) << " " << privProtocolName(priv);
        }
    }
}

TEST(UsmKeys, MakeUserRefusesWhatCannotWork)
{
    struct Row {
        const char* name;
        SecurityLevel level;
        AuthProtocol auth;
        const char* authPass;
        PrivProtocol priv;
        const char* privPass;
        std::string engine;
        UsmStatus expected;
    };
    const Row rows[] = {
        {"ops", SecurityLevel::authNoPriv, AuthProtocol::sha256, "1234567", PrivProtocol::none, "", netSnmpEngine,
         UsmStatus::badPassphrase},
        {"ops", SecurityLevel::authPriv, AuthProtocol::sha256, "12345678", PrivProtocol::aes128, "short",
         netSnmpEngine, UsmStatus::badPassphrase},
        {"ops", SecurityLevel::authNoPriv, AuthProtocol::none, "12345678", PrivProtocol::none, "", netSnmpEngine,
         UsmStatus::unsupportedProtocol},
        {"ops", SecurityLevel::authPriv, AuthProtocol::md5, "12345678", PrivProtocol::none, "12345678",
         netSnmpEngine, UsmStatus::unsupportedProtocol},
        {"", SecurityLevel::noAuthNoPriv, AuthProtocol::none, "", PrivProtocol::none, "", netSnmpEngine,
         UsmStatus::badUserName},
        {"an-operator-name-of-33-characters", SecurityLevel::noAuthNoPriv, AuthProtocol::none, "",
         PrivProtocol::none, "", netSnmpEngine, UsmStatus::badUserName},
        {"ops", SecurityLevel::authNoPriv, AuthProtocol::sha1, "12345678", PrivProtocol::none, "", "",
         UsmStatus::unknownEngineId},
        {"ops", SecurityLevel::authNoPriv, AuthProtocol::sha1, "12345678", PrivProtocol::none, "", hex("80000001"),
         UsmStatus::unknownEngineId},
        // At noAuthNoPriv nothing but the name counts.
        {"ops", SecurityLevel::noAuthNoPriv, AuthProtocol::md5, "", PrivProtocol::aes256, "", "", UsmStatus::ok},
    };
    for (const Row& row : rows) {
        UsmUser made;
        made.name = "untouched";
        const UsmStatus status =
            makeUsmUser(row.name, row.level, row.auth, row.authPass, row.priv, row.privPass, row.engine, made);
        EXPECT_EQ(status, row.expected) << row.name << " " << row.authPass << " " << row.privPass;
        if (status != UsmStatus::ok)
            EXPECT_EQ(made.name, "untouched");
        else
            EXPECT_TRUE(made.authKey.empty() && made.privKey.empty() && made.auth == AuthProtocol::none);
    }
}

namespace {

struct Captured {
    const char* user;
    SecurityLevel level;
    AuthProtocol auth;
    PrivProtocol priv;
    const char* request;  // snmpget -v3 ... 1.3.6.1.2.1.1.5.0
    const char* response; // snmpd's answer: sysName "vireo-agent"
};

// Captured from snmpget -v3 and snmpd 5.9.3 (engine "vireotest", boots 1, time 4 or 5) on a UDP relay
// inside a private network namespace; passphrases "maplesyrup" and "privphrase42".
const Captured captured[] = {
    {"v3none", SecurityLevel::noAuthNoPriv, AuthProtocol::none, PrivProtocol::none,
     "306e020103301102047787849d020300ffe304010402010304243022040e80001f8804766972656f7465737402010102"
     "0104040676336e6f6e65040004003030040e80001f8804766972656f746573740400a01c02043d2095e0020100020100"
     "300e300c06082b060102010105000500",
     "3079020103301102047787849d020300ffe304010002010304243022040e80001f8804766972656f7465737402010102"
     "0104040676336e6f6e6504000400303b040e80001f8804766972656f746573740400a22702043d2095e0020100020100"
     "3019301706082b06010201010500040b766972656f2d6167656e74"},
    {"v3md5", SecurityLevel::authNoPriv, AuthProtocol::md5, PrivProtocol::none,
     "3079020103301102041eb222d2020300ffe3040105020103042f302d040e80001f8804766972656f7465737402010102"
     "0104040576336d6435040ccd96874801c5074548b339e404003030040e80001f8804766972656f746573740400a01c02"
     "04326d54da020100020100300e300c06082b060102010105000500",
     "308184020103301102041eb222d2020300ffe3040101020103042f302d040e80001f8804766972656f74657374020101"
     "020104040576336d6435040c2330b512facfd8bde4cc04c30400303b040e80001f8804766972656f746573740400a227"
     "0204326d54da0201000201003019301706082b06010201010500040b766972656f2d6167656e74"},
    {"v3sha", SecurityLevel::authPriv, AuthProtocol::sha1, PrivProtocol::aes128,
     "3081830201033011020459fd20b4020300ffe304010702010304373035040e80001f8804766972656f74657374020101"
     "02010404057633736861040c68815c4327e86268351b69a20408c2c7120ebe0c719a04320eaaab0bfa11d64a4675654b"
     "c3d38b52e9d66ee3a299a9750f389eee9a7fb52fcb04e3ae4bb5364e61df2ef1bc08290e6347",
     "30818e0201033011020459fd20b4020300ffe304010302010304373035040e80001f8804766972656f74657374020101"
     "02010404057633736861040cd2dd14a7b06da8091554b651040811a82019561ab263043d443fe467bedafcae245773ea"
     "d6c71d62aa0c5841df66ecc7883eab89a55a739e98c1865c4735ecfc361f75e5c1ea500ed9ce75e711ddd01dcb70f8b5"
     "01"},
    {"v3sha224", SecurityLevel::authPriv, AuthProtocol::sha224, PrivProtocol::des,
     "308190020103301102041fca98ab020300ffe3040107020103043e303c040e80001f8804766972656f74657374020101"
     "020104040876337368613232340410b2e345f928c44550b8115cdce288fa64040800000001323536900438e84411e783"
     "e264938529ad7e5daca1d82d19bb85dac7aa5c4df78dc50389b89eb275dcd1ad1d37043fb1ac963b38a13e0184a64d68"
     "0db86e",
     "308198020103301102041fca98ab020300ffe3040103020103043e303c040e80001f8804766972656f74657374020101"
     "02010404087633736861323234041077688da88a138f54c292ddc519cdc9010408000000011edbad0604405803cde1d4"
     "43d5f317cf50f0f3fb6590cb606c924038518025f2a9b218ff7343b1332b007729ac5735f214ad90fb42e6767a343546"
     "d97e3f3d15b6d478db6e42"},
    {"v3sha256", SecurityLevel::authPriv, AuthProtocol::sha256, PrivProtocol::aes192,
     "30819202010330110204554680c0020300ffe304010702010304463044040e80001f8804766972656f74657374020101"
     "020104040876337368613235360418ea24dae4448c61b3bc163bf14f9e2f33af207fb4de30cc9b0408cd3f7f34eb6654"
     "9b0432466c05fa524118a2ec57750b3313364c146cb19e8ea53cf67f5058d51004205bceeb22f584c172a6d97f29a7d4"
     "7a27c5356f",
     "30819d02010330110204554680c0020300ffe304010302010304463044040e80001f8804766972656f74657374020101"
     "02010404087633736861323536041841e640ac94268c5f53398acf9be398369f63fe8c5f2ed257040811a82019561ab2"
     "64043d4d1c5669dca3042393a4463aa4ab13f66b4ea1cbe74527649d012fb180b7353bb8fec7d538de1f9ce0f2efc60b"
     "a5ee9b4269a701cabb6ba93aff08480c"},
    {"v3sha384", SecurityLevel::authPriv, AuthProtocol::sha384, PrivProtocol::aes256,
     "30819a020103301102047ffbb76c020300ffe3040107020103044e304c040e80001f8804766972656f74657374020101"
     "020105040876337368613338340420a5fa37892587154288656d1da9e8ba9c34f7dec91e22c77693be64cfd0fc84bc04"
     "08e3449b92acdabde904323b26a9bab49cb348ae42d9ab2e308b0b5c01d578032216083064ddd2cdc272e8e7d962d0db"
     "5984d3ad3e9693c110c15ad3a7",
     "3081a5020103301102047ffbb76c020300ffe3040103020103044e304c040e80001f8804766972656f74657374020101"
     "0201050408763373686133383404202ad1bf5d38fd48a98a76979858e226cebc4f3d84b176685fc3e1490f70bf130104"
     "0811a82019561ab265043dfd704828a9dca9dddb61014798963293ff86631d691319c7b8fe320b0603ee41517938c2c9"
     "4c535650a9c1f3e42949a46701beaf1e0549034e1cb78c68"},
    {"v3sha512", SecurityLevel::authPriv, AuthProtocol::sha512, PrivProtocol::aes128,
     "3081aa020103301102042b8c40ff020300ffe3040107020103045e305c040e80001f8804766972656f74657374020101"
     "020105040876337368613531320430802bb1a0be565d4bc9e9152ff84fdab95b5e28cf242a146f8bf1f1e58a9fa592ac"
     "ecf582299f8b9f7b5dc050e7c739e604085dab860bc4d9213304326e798471c8337460dc482a7d31aaf13aae83a87b39"
     "b2f146b53ce06432e94675e7ca6c18f8ff6473941a0a51f22624dd4835",
     "3081b5020103301102042b8c40ff020300ffe3040103020103045e305c040e80001f8804766972656f74657374020101"
     "020105040876337368613531320430205bbe77df0d26ed10783a5d3524e6ba2a2c5c968057a99229f3fe9c30139deaad"
     "e05b33374967bcb09e9e5fdbec0365040811a82019561ab266043d8f8a60ae685401ddb18ce0b2425005b077be59ee72"
     "3bd65c1366332af08d0ca1c30ed51c779eeaadaf55ac9caea39a219a1f0268a082049d096e95e31a"},
};

// Parses, checks the digest and decrypts one captured message with the user's keys.
SnmpV3Message openCaptured(const std::string& bytes, const UsmUser& u)
{
    SnmpV3Message m;
    std::size_t authOffset = 0;
    EXPECT_TRUE(parseV3Message(bytes, m, &authOffset));
    EXPECT_EQ(m.engineId, netSnmpEngine);
    EXPECT_EQ(m.userName, u.name);
    EXPECT_EQ(securityLevelOfFlags(m.flags), u.level);
    EXPECT_TRUE(u.level == SecurityLevel::noAuthNoPriv || digestMatches(bytes, authOffset, m, u));
    EXPECT_TRUE(openScopedPdu(m, u));
    EXPECT_EQ(m.scoped.contextEngineId, netSnmpEngine);
    EXPECT_EQ(m.scoped.contextName, "");
    return m;
}

} // namespace

// Every message of snmpget and snmpd is read, and the station rebuilds snmpget's request byte for
// byte from its fields: the same encoding, encryption (salt from the capture) and digest.
TEST(SnmpV3Capture, NetSnmpMessagesReadAndRebuilt)
{
    for (const Captured& c : captured) {
        SCOPED_TRACE(c.user);
        const UsmUser u = user(c.user, c.level, c.auth, c.priv);
        const std::string requestBytes = hex(c.request);
        SnmpV3Message request = openCaptured(requestBytes, u);
        EXPECT_EQ(request.flags & MsgFlag::reportable, MsgFlag::reportable);
        EXPECT_EQ(request.maxSize, 65507);
        PduSummary summary;
        ASSERT_TRUE(summarizePdu(request.scoped.pdu, summary));
        EXPECT_EQ(summary.tag, ValueTag::GetRequest);
        EXPECT_EQ(summary.firstOid, "1.3.6.1.2.1.1.5.0");
        EXPECT_EQ(toHex(request.scoped.pdu),
                  toHex(pduOf(ValueTag::GetRequest, summary.requestId, "1.3.6.1.2.1.1.5.0")));

        SnmpV3Message rebuilt = request;
        const std::string bytes =
            c.level == SecurityLevel::noAuthNoPriv ? encodeV3Message(rebuilt) : secureV3Message(rebuilt, u, rebuilt.boots);
        EXPECT_EQ(toHex(bytes), toHex(requestBytes));

        SnmpV3Message response = openCaptured(hex(c.response), u);
        EXPECT_EQ(response.msgId, request.msgId);
        TIdSNMP parser;
        parser.responseMsg.parseResponse(v2cMessageOfPdu(response.scoped.pdu));
        EXPECT_EQ(parser.responseMsg.pduType, ValueTag::GetResponse);
        EXPECT_EQ(parser.responseMsg.requestId, summary.requestId);
        ASSERT_EQ(parser.responseMsg.valueCount(), 1);
        EXPECT_EQ(parser.responseMsg.valueAt(0), "vireo-agent");
    }
}

// A changed byte anywhere, or the keys of another user or engine, fail the digest.
TEST(SnmpV3Capture, AlteredMessagesFailTheDigest)
{
    const Captured& c = captured[4];
    const UsmUser u = user(c.user, c.level, c.auth, c.priv);
    const std::string bytes = hex(c.request);
    SnmpV3Message m;
    std::size_t authOffset = 0;
    ASSERT_TRUE(parseV3Message(bytes, m, &authOffset));
    ASSERT_TRUE(digestMatches(bytes, authOffset, m, u));
    for (std::size_t at : {std::size_t(5), std::size_t(40), bytes.size() - 1}) {
        std::string altered = bytes;
        altered[at] = static_cast<char>(altered[at] ^ 0x01);
        SnmpV3Message a;
        std::size_t offset = 0;
        EXPECT_FALSE(parseV3Message(altered, a, &offset) && digestMatches(altered, offset, a, u)) << at;
    }
    EXPECT_FALSE(digestMatches(bytes, authOffset, m, user(c.user, c.level, c.auth, c.priv, hex("8000000001"))));
    EXPECT_FALSE(digestMatches(bytes, authOffset, m, user(c.user, c.level, AuthProtocol::sha384, c.priv)));
}

// snmpget's discovery probe and snmpd's Report carrying its engine ID, boots and time.
TEST(SnmpV3Capture, DiscoveryProbeAndReport)
{
    SnmpV3Message probe;
    ASSERT_TRUE(parseV3Message(hex("303e020103301102047787849e020300ffe30401040201030410300e04000201000201000400040004"
                                   "00301404000400a00e02043d2095e10201000201003000"),
                               probe));
    EXPECT_EQ(probe.flags, MsgFlag::reportable);
    EXPECT_TRUE(probe.engineId.empty() && probe.userName.empty() && probe.authParams.empty());
    SnmpV3Message report;
    ASSERT_TRUE(parseV3Message(hex("306b020103301102047787849e020300ffe3040100020103041e301c040e80001f8804766972656f74"
                                   "657374020101020104040004000400303304"
                                   "0e80001f8804766972656f746573740400a81f02043d2095e10201000201003011300f060a2b060106"
                                   "030f01010400410101"),
                               report));
    EXPECT_EQ(report.msgId, probe.msgId);
    EXPECT_EQ(report.engineId, netSnmpEngine);
    EXPECT_EQ(report.boots, 1);
    EXPECT_EQ(report.time, 4);
    PduSummary summary;
    ASSERT_TRUE(summarizePdu(report.scoped.pdu, summary));
    EXPECT_EQ(summary.tag, reportPduTag);
    EXPECT_EQ(usmStatusOfReport(summary.firstOid), UsmStatus::unknownEngineId);
}

TEST(SnmpV3Message, MalformedMessagesRefused)
{
    const std::string good = hex(captured[1].request);
    SnmpV3Message m;
    ASSERT_TRUE(parseV3Message(good, m));
    struct Row {
        const char* what;
        std::size_t at;
        char byte;
    };
    // Offsets into the MD5 request: 4 version, 15 to 17 maxSize, 20 flags, 23 security model, 29 the
    // engine ID's length.
    const Row rows[] = {
        {"version 2", 4, '\x02'},
        {"maxSize below 484", 16, '\x00'},
        {"privacy without authentication", 20, '\x02'},
        {"security model 2", 23, '\x02'},
        {"engine ID past its container", 29, '\x7F'},
    };
    for (const Row& row : rows) {
        std::string bad = good;
        bad[row.at] = row.byte;
        EXPECT_FALSE(parseV3Message(bad, m)) << row.what;
    }
    EXPECT_FALSE(parseV3Message(good + std::string(1, '\0'), m)) << "trailing byte";
    EXPECT_FALSE(parseV3Message(good.substr(0, good.size() - 1), m)) << "cut short";
    EXPECT_FALSE(parseV3Message(hex(captured[0].request).substr(0, 3), m));
    EXPECT_EQ(snmpMessageVersion(good), 3);
    EXPECT_EQ(snmpMessageVersion(hex("302602010004067075626C6963A01902010002010002010030"
                                     "0E300C06082B060102010105000400")),
              0);
}

// RFC 3411: an engine ID has 5 to 32 bytes; a message may leave it empty (discovery), nothing else,
// in its security parameters or its scoped PDU.
TEST(SnmpV3Message, EngineIdsOutsideFiveToThirtyTwoBytesRefused)
{
    struct Row {
        std::size_t authoritative;
        std::size_t context;
        bool taken;
    };
    const Row rows[] = {{0, 0, true}, {5, 5, true}, {32, 32, true}, {4, 13, false}, {1, 0, false},
                        {33, 13, false}, {13, 4, false}, {13, 33, false}};
    for (const Row& row : rows) {
        SnmpV3Message m;
        m.msgId = 1;
        m.engineId.assign(row.authoritative, '\x80');
        m.scoped.contextEngineId.assign(row.context, '\x80');
        m.scoped.pdu = pduOf(ValueTag::GetRequest, 1, "1.3.6.1.2.1.1.5.0");
        SnmpV3Message read;
        EXPECT_EQ(parseV3Message(encodeV3Message(m), read), row.taken) << row.authoritative << " " << row.context;
    }
}

namespace {

// A scripted agent for the exchange: it reads the station's datagrams with its user's keys and
// answers as a test tells it.
struct ScriptedAgent {
    std::string engineId = netSnmpEngine;
    std::int32_t boots = 7;
    std::int32_t time = 5000;
    UsmUser agentUser;

    SnmpV3Message read(const std::string& bytes) const
    {
        SnmpV3Message m;
        std::size_t authOffset = 0;
        EXPECT_TRUE(parseV3Message(bytes, m, &authOffset));
        EXPECT_TRUE(!(m.flags & MsgFlag::auth) || digestMatches(bytes, authOffset, m, agentUser));
        EXPECT_TRUE(openScopedPdu(m, agentUser));
        return m;
    }

    std::string answer(const SnmpV3Message& request, std::uint8_t flags, const std::string& pdu) const
    {
        SnmpV3Message m;
        m.msgId = request.msgId;
        m.flags = flags;
        m.engineId = engineId;
        m.boots = boots;
        m.time = time;
        m.userName = request.userName;
        m.scoped.contextEngineId = engineId;
        m.scoped.pdu = pdu;
        return flags & MsgFlag::auth ? secureV3Message(m, agentUser, boots) : encodeV3Message(m);
    }

    std::string report(const std::string& requestBytes, const std::string& oid, bool authenticated = false) const
    {
        const SnmpV3Message request = read(requestBytes);
        return answer(request, authenticated ? MsgFlag::auth : 0, pduOf(reportPduTag, 0, oid, "1", ValueTag::Counter));
    }

    std::string response(const std::string& requestBytes, const std::string& value = "vireo-agent") const
    {
        const SnmpV3Message request = read(requestBytes);
        PduSummary summary;
        EXPECT_TRUE(summarizePdu(request.scoped.pdu, summary));
        return answer(request, request.flags & (MsgFlag::auth | MsgFlag::priv),
                      pduOf(ValueTag::GetResponse, summary.requestId, summary.firstOid, value, ValueTag::OctetString));
    }
};

const std::string usmStats = "1.3.6.1.6.3.15.1.1.";

struct ExchangeFixture : ::testing::Test {
    SnmpEngineCache cache;
    ScriptedAgent agent;
    SnmpV3Credentials credentials;
    std::string out;

    void SetUp() override
    {
        agent.agentUser = user("ops", SecurityLevel::authPriv, AuthProtocol::sha256, PrivProtocol::aes128);
        credentials.user = agent.agentUser;
    }

    SnmpV3Exchange make(std::int32_t requestId = 4711)
    {
        return SnmpV3Exchange(cache, "10.0.0.5:161", credentials,
                              pduOf(ValueTag::GetRequest, requestId, "1.3.6.1.2.1.1.5.0"));
    }

    // Starts an exchange whose agent is already known, so its first datagram is the request.
    void knowAgent() { cache.discovered("10.0.0.5:161", agent.engineId, agent.boots, agent.time); }
};

using Step = SnmpV3Exchange::Step;

} // namespace

// Discovery, then the request with the engine's boots and time; the second request to the agent
// goes without discovery.
TEST_F(ExchangeFixture, DiscoversThenAsksAndCachesTheEngine)
{
    SnmpV3Exchange first = make();
    ASSERT_EQ(first.start(out), Step::send);
    const SnmpV3Message probe = agent.read(out);
    EXPECT_EQ(probe.flags, MsgFlag::reportable);
    EXPECT_TRUE(probe.engineId.empty());
    ASSERT_EQ(first.receive(agent.report(out, usmStats + "4.0"), out), Step::send);
    const SnmpV3Message request = agent.read(out);
    EXPECT_EQ(request.engineId, agent.engineId);
    EXPECT_EQ(request.boots, 7);
    EXPECT_NEAR(request.time, 5000, 1);
    EXPECT_EQ(request.flags, MsgFlag::auth | MsgFlag::priv | MsgFlag::reportable);
    EXPECT_EQ(request.scoped.contextEngineId, agent.engineId);
    ASSERT_EQ(first.receive(agent.response(out), out), Step::done);
    ASSERT_TRUE(first.result().ok()) << first.result().text();
    EXPECT_EQ(first.result().engineId, agent.engineId);
    TIdSNMP parser;
    parser.responseMsg.parseResponse(v2cMessageOfPdu(first.result().pdu));
    EXPECT_EQ(parser.responseMsg.valueAt(0), "vireo-agent");

    SnmpV3Exchange second = make();
    ASSERT_EQ(second.start(out), Step::send);
    EXPECT_EQ(agent.read(out).engineId, agent.engineId);
    ASSERT_EQ(second.receive(agent.response(out), out), Step::done);
    EXPECT_TRUE(second.result().ok());
}

// Datagrams that do not answer the request are ignored: another msgID, a forged digest, a response
// with another request-id, one without privacy, noise. The agent's own answer is still taken.
TEST_F(ExchangeFixture, IgnoresWhatDoesNotAnswerTheRequest)
{
    knowAgent();
    SnmpV3Exchange exchange = make(4711);
    ASSERT_EQ(exchange.start(out), Step::send);
    const std::string request = out;
    const SnmpV3Message read = agent.read(request);

    SnmpV3Message otherId = read;
    otherId.msgId ^= 1;
    std::string forged = agent.response(request);
    forged[forged.size() - 1] ^= 0x01; // inside the encrypted PDU: the digest no longer fits
    // Someone who knows the agent's engine and the user's name but not the passphrase.
    ScriptedAgent impostor = agent;
    ASSERT_EQ(makeUsmUser("ops", SecurityLevel::authPriv, AuthProtocol::sha256, "guessed-passphrase",
                          PrivProtocol::aes128, "guessed-passphrase", agent.engineId, impostor.agentUser),
              UsmStatus::ok);
    const std::string ignored[] = {
        agent.answer(otherId, MsgFlag::auth | MsgFlag::priv,
                     pduOf(ValueTag::GetResponse, 4711, "1.3.6.1.2.1.1.5.0", "x", ValueTag::OctetString)),
        forged,
        impostor.answer(read, MsgFlag::auth | MsgFlag::priv,
                        pduOf(ValueTag::GetResponse, 4711, "1.3.6.1.2.1.1.5.0", "x", ValueTag::OctetString)),
        agent.answer(read, MsgFlag::auth | MsgFlag::priv,
                     pduOf(ValueTag::GetResponse, 4712, "1.3.6.1.2.1.1.5.0", "x", ValueTag::OctetString)),
        agent.answer(read, MsgFlag::auth,
                     pduOf(ValueTag::GetResponse, 4711, "1.3.6.1.2.1.1.5.0", "x", ValueTag::OctetString)),
        std::string("\x30\x03\x02\x01\x03", 5),
    };
    for (const std::string& datagram : ignored)
        EXPECT_EQ(exchange.receive(datagram, out), Step::wait) << toHex(datagram);
    ASSERT_EQ(exchange.receive(agent.response(request), out), Step::done);
    EXPECT_TRUE(exchange.result().ok());
}

// notInTimeWindow (an agent restarted: boots grew) resynchronises from the authenticated Report and
// asks once more; a second one ends the request with its error.
TEST_F(ExchangeFixture, ResynchronisesOnceAfterNotInTimeWindow)
{
    knowAgent();
    SnmpV3Exchange exchange = make();
    ASSERT_EQ(exchange.start(out), Step::send);
    agent.boots = 8;
    agent.time = 3;
    ASSERT_EQ(exchange.receive(agent.report(out, usmStats + "2.0", true), out), Step::send);
    const SnmpV3Message again = agent.read(out);
    EXPECT_EQ(again.boots, 8);
    EXPECT_NEAR(again.time, 3, 1);
    ASSERT_EQ(exchange.receive(agent.response(out), out), Step::done);
    EXPECT_TRUE(exchange.result().ok());
    EXPECT_EQ(cache.find("10.0.0.5:161")->boots, 8);

    SnmpV3Exchange stubborn = make();
    ASSERT_EQ(stubborn.start(out), Step::send);
    ASSERT_EQ(stubborn.receive(agent.report(out, usmStats + "2.0", true), out), Step::send);
    ASSERT_EQ(stubborn.receive(agent.report(out, usmStats + "2.0", true), out), Step::done);
    EXPECT_EQ(stubborn.result().text(), "not in time window");
}

// The agent's Reports end the request with the texts an operator can act on.
TEST_F(ExchangeFixture, ReportsNameTheirErrors)
{
    const std::pair<std::string, std::string> rows[] = {
        {usmStats + "1.0", "unsupported security level"},
        {usmStats + "3.0", "unknown user name"},
        {usmStats + "5.0", "authentication failed: wrong passphrase or protocol"},
        {usmStats + "6.0", "decryption failed: wrong privacy passphrase or protocol"},
        {"1.3.6.1.6.3.12.1.5.0", "unknown context name"},
        {"1.3.6.1.6.3.11.2.1.3.0", "report from the agent: 1.3.6.1.6.3.11.2.1.3.0"},
    };
    knowAgent();
    for (const auto& [oid, text] : rows) {
        SnmpV3Exchange exchange = make();
        ASSERT_EQ(exchange.start(out), Step::send);
        ASSERT_EQ(exchange.receive(agent.report(out, oid), out), Step::done) << oid;
        EXPECT_EQ(exchange.result().text(), text);
    }
}

// Keys made for another engine are never used: a changed engine ID, cached or reported, ends the
// request before anything is sent with them.
TEST_F(ExchangeFixture, EngineIdChangedAsksForPassphrasesAgain)
{
    cache.discovered("10.0.0.5:161", hex("800000000102030405"), 1, 1);
    SnmpV3Exchange cached = make();
    EXPECT_EQ(cached.start(out), Step::done);
    EXPECT_EQ(cached.result().status, UsmStatus::engineIdChanged);
    EXPECT_EQ(toHex(cached.result().engineId), "80 00 00 00 01 02 03 04 05");

    cache.forget("10.0.0.5:161");
    knowAgent();
    SnmpV3Exchange reported = make();
    ASSERT_EQ(reported.start(out), Step::send);
    ScriptedAgent replaced = agent;
    replaced.engineId = hex("800000000102030405");
    ASSERT_EQ(reported.receive(replaced.report(out, usmStats + "4.0"), out), Step::done);
    EXPECT_EQ(reported.result().status, UsmStatus::engineIdChanged);
}

namespace {

// Confirms the agent's engine the way every answered request does: an authenticated Response.
void confirmEngine(ExchangeFixture& f)
{
    f.knowAgent();
    SnmpV3Exchange first = f.make();
    ASSERT_EQ(first.start(f.out), Step::send);
    ASSERT_EQ(first.receive(f.agent.response(f.out), f.out), Step::done);
    ASSERT_TRUE(f.cache.find("10.0.0.5:161")->authenticated);
}

} // namespace

// Once authenticated answers confirmed the agent's engine, unauthenticated Reports that anyone who
// saw a request could send neither replace nor downgrade it: the request waits for its answer, and
// the next one goes to the same engine.
TEST_F(ExchangeFixture, ConfirmedEngineSurvivesForgedReports)
{
    confirmEngine(*this);
    ScriptedAgent forger = agent;
    forger.engineId = hex("8000000001aabbccdd");
    forger.boots = 1;
    forger.time = 1;
    SnmpV3Exchange exchange = make();
    ASSERT_EQ(exchange.start(out), Step::send);
    const std::string request = out;
    ScriptedAgent stale = agent;
    stale.boots = 0;
    stale.time = 0;
    for (const std::string& forged : {forger.report(request, usmStats + "4.0"), forger.report(request, usmStats + "2.0"),
                                      stale.report(request, usmStats + "2.0"), stale.report(request, usmStats + "4.0")})
        EXPECT_EQ(exchange.receive(forged, out), Step::wait);
    const EngineTiming kept = *cache.find("10.0.0.5:161");
    EXPECT_EQ(kept.engineId, agent.engineId);
    EXPECT_EQ(kept.boots, 7);
    EXPECT_TRUE(kept.authenticated);
    EXPECT_EQ(kept.claimedEngineId, forger.engineId);
    ASSERT_EQ(exchange.receive(agent.response(request), out), Step::done);
    EXPECT_TRUE(exchange.result().ok()) << exchange.result().text();
    // The agent answered as itself: the claim is let go.
    EXPECT_TRUE(cache.find("10.0.0.5:161")->claimedEngineId.empty());

    SnmpV3Exchange next = make();
    ASSERT_EQ(next.start(out), Step::send);
    EXPECT_EQ(agent.read(out).engineId, agent.engineId);
    ASSERT_EQ(next.receive(agent.response(out), out), Step::done);
    EXPECT_TRUE(next.result().ok());
}

// A reinstalled agent names its new engine only in unauthenticated Reports: the request ends with
// engineIdChanged at its time-out. Keys renewed for that engine go out after the kept ones got no
// answer, and their authenticated answer moves the agent's entry to the new engine; renewed keys for
// an engine the agent does not have are never tried while the kept ones are answered.
TEST_F(ExchangeFixture, EngineChangeBelievedOnceRenewedKeysAreAnswered)
{
    confirmEngine(*this);
    ScriptedAgent reinstalled = agent;
    reinstalled.engineId = hex("8000000001aabbccdd");
    reinstalled.boots = 1;
    reinstalled.time = 30;
    reinstalled.agentUser = user("ops", SecurityLevel::authPriv, AuthProtocol::sha256, PrivProtocol::aes128,
                                 reinstalled.engineId);
    // The new engine's Report to a request under the old keys: read as it reads it, unauthenticated.
    const auto reportOfNewEngine = [&](const std::string& request) {
        SnmpV3Message m;
        EXPECT_TRUE(parseV3Message(request, m));
        return reinstalled.answer(m, 0, pduOf(reportPduTag, 0, usmStats + "4.0", "1", ValueTag::Counter));
    };

    SnmpV3Exchange unchanged = make();
    ASSERT_EQ(unchanged.start(out), Step::send);
    ASSERT_EQ(unchanged.receive(reportOfNewEngine(out), out), Step::wait);
    ASSERT_EQ(unchanged.expire(out), Step::done);
    EXPECT_EQ(unchanged.result().status, UsmStatus::engineIdChanged);
    EXPECT_EQ(unchanged.result().engineId, reinstalled.engineId);
    EXPECT_EQ(cache.find("10.0.0.5:161")->engineId, agent.engineId);

    credentials.renewed = reinstalled.agentUser;
    SnmpV3Exchange renewed = make();
    ASSERT_EQ(renewed.start(out), Step::send);
    EXPECT_EQ(agent.read(out).engineId, agent.engineId);
    ASSERT_EQ(renewed.receive(reportOfNewEngine(out), out), Step::wait);
    ASSERT_EQ(renewed.expire(out), Step::send);
    const SnmpV3Message tried = reinstalled.read(out);
    EXPECT_EQ(tried.engineId, reinstalled.engineId);
    EXPECT_EQ(tried.boots, 1);
    EXPECT_NEAR(tried.time, 30, 1);
    ASSERT_EQ(renewed.receive(reinstalled.response(out), out), Step::done);
    EXPECT_TRUE(renewed.result().ok()) << renewed.result().text();
    const EngineTiming moved = *cache.find("10.0.0.5:161");
    EXPECT_EQ(moved.engineId, reinstalled.engineId);
    EXPECT_TRUE(moved.authenticated);

    // Renewed keys for an engine that only a forger named: the agent answers the kept ones.
    cache.forget("10.0.0.5:161");
    credentials.renewed = reinstalled.agentUser;
    credentials.user = agent.agentUser;
    confirmEngine(*this);
    SnmpV3Exchange forged = make();
    ASSERT_EQ(forged.start(out), Step::send);
    const std::string request = out;
    EXPECT_EQ(forged.receive(reportOfNewEngine(request), out), Step::wait);
    ASSERT_EQ(forged.receive(agent.response(request), out), Step::done);
    EXPECT_TRUE(forged.result().ok());
    EXPECT_EQ(cache.find("10.0.0.5:161")->engineId, agent.engineId);
}

// Requests the station encrypts with DES carry a salt that begins with the station's own boots (RFC
// 3414 8.1.1.1: the boots of the engine that makes the message), not the agent's.
TEST_F(ExchangeFixture, DesSaltsBeginWithTheStationsOwnBoots)
{
    if (!privProtocolAvailable(PrivProtocol::des))
        GTEST_SKIP() << "DES is not available in this OpenSSL";
    agent.agentUser = user("ops", SecurityLevel::authPriv, AuthProtocol::sha1, PrivProtocol::des);
    credentials.user = agent.agentUser;
    knowAgent();
    setLocalEngineBoots(42);
    SnmpV3Exchange exchange = make();
    ASSERT_EQ(exchange.start(out), Step::send);
    const SnmpV3Message request = agent.read(out);
    EXPECT_EQ(request.boots, 7);
    EXPECT_EQ(toHex(request.privParams.substr(0, 4)), "00 00 00 2A");
    ASSERT_EQ(exchange.receive(agent.response(out), out), Step::done);
    EXPECT_TRUE(exchange.result().ok());
    setLocalEngineBoots(0);
}

// An authPriv request the agent drops (Net-SNMP does so when it cannot decrypt it) is followed by an
// authenticated time probe without privacy: an authenticated answer names the privacy key; silence
// is no reply. Requests without privacy end at the time-out.
TEST_F(ExchangeFixture, SilenceAfterPrivacyIsDiagnosed)
{
    knowAgent();
    SnmpV3Exchange answered = make();
    ASSERT_EQ(answered.start(out), Step::send);
    ASSERT_EQ(answered.expire(out), Step::send);
    const SnmpV3Message probe = agent.read(out);
    EXPECT_EQ(probe.flags, MsgFlag::auth | MsgFlag::reportable);
    EXPECT_EQ(probe.boots, 0);
    EXPECT_EQ(probe.time, 0);
    PduSummary summary;
    ASSERT_TRUE(summarizePdu(probe.scoped.pdu, summary));
    EXPECT_TRUE(summary.firstOid.empty());
    ASSERT_EQ(answered.receive(agent.report(out, usmStats + "2.0", true), out), Step::done);
    EXPECT_EQ(answered.result().text(), "decryption failed: wrong privacy passphrase or protocol");

    SnmpV3Exchange silent = make();
    ASSERT_EQ(silent.start(out), Step::send);
    ASSERT_EQ(silent.expire(out), Step::send);
    ASSERT_EQ(silent.expire(out), Step::done);
    EXPECT_EQ(silent.result().status, UsmStatus::noResponse);

    credentials.user = user("ops", SecurityLevel::authNoPriv, AuthProtocol::sha256, PrivProtocol::none);
    SnmpV3Exchange plain = make();
    ASSERT_EQ(plain.start(out), Step::send);
    ASSERT_EQ(plain.expire(out), Step::done);
    EXPECT_EQ(plain.result().status, UsmStatus::noResponse);
}

namespace {

std::string notificationPdu(std::uint8_t tag, std::int32_t requestId)
{
    return linkDownPdu(tag, requestId, false);
}

// A message from `u` as its sender builds it: at the user's own level unless `flags` says otherwise.
std::string sent(const UsmUser& u, std::uint8_t flags, const std::string& engineId, std::int32_t boots,
                 std::int32_t time, const std::string& pdu)
{
    SnmpV3Message m;
    m.msgId = 321;
    m.flags = flags;
    m.engineId = engineId;
    m.boots = boots;
    m.time = time;
    m.userName = u.name;
    m.scoped.contextEngineId = engineId;
    m.scoped.pdu = pdu;
    return flags & MsgFlag::auth ? secureV3Message(m, u, boots) : encodeV3Message(m);
}

struct ReceiverFixture : ::testing::Test {
    const std::string senderEngine = hex("800000000102030405");
    UsmReceiver receiver {makeLocalEngineId(), 3};
    UsmUser trapper =
        user("trapper", SecurityLevel::authPriv, AuthProtocol::sha256, PrivProtocol::aes128, senderEngine);
    UsmUser informer;

    void SetUp() override
    {
        ASSERT_EQ(makeUsmUser("informer", SecurityLevel::authNoPriv, AuthProtocol::md5, "maplesyrup",
                              PrivProtocol::none, "", receiver.engineId(), informer),
                  UsmStatus::ok);
        receiver.setUsers({trapper, informer});
    }
};

using Kind = UsmNotification::Kind;
constexpr std::uint8_t authPriv = MsgFlag::auth | MsgFlag::priv;

} // namespace

// Traps come only from their users, at the users' own level, with their keys, and never older than
// what the sender already sent; refusals send nothing back.
TEST_F(ReceiverFixture, TrapsTakenOnlyFromTheirUsers)
{
    UsmUser guesser;
    ASSERT_EQ(makeUsmUser("trapper", SecurityLevel::authPriv, AuthProtocol::sha256, "guessed-passphrase",
                          PrivProtocol::aes128, "guessed-passphrase", senderEngine, guesser),
              UsmStatus::ok);
    UsmUser stranger = trapper;
    stranger.name = "stranger";
    const std::string trap = notificationPdu(ValueTag::SNMPv2Trap, 9);
    struct Row {
        const char* what;
        std::string datagram;
        Kind kind;
        UsmStatus status;
    };
    const Row rows[] = {
        {"the user's trap", sent(trapper, authPriv, senderEngine, 4, 5000, trap), Kind::notification, UsmStatus::ok},
        {"without privacy", sent(trapper, MsgFlag::auth, senderEngine, 4, 5001, trap), Kind::refused,
         UsmStatus::unsupportedSecurityLevel},
        {"a guessed passphrase", sent(guesser, authPriv, senderEngine, 4, 5002, trap), Kind::refused,
         UsmStatus::wrongDigest},
        {"an unknown user", sent(stranger, authPriv, senderEngine, 4, 5003, trap), Kind::refused,
         UsmStatus::unknownUserName},
        {"older than the window", sent(trapper, authPriv, senderEngine, 4, 4000, trap), Kind::refused,
         UsmStatus::notInTimeWindow},
        {"a later boot", sent(trapper, authPriv, senderEngine, 5, 10, trap), Kind::notification, UsmStatus::ok},
        {"an inform to the sender's engine", sent(trapper, authPriv, senderEngine, 5, 11,
                                                  notificationPdu(ValueTag::InformRequest, 9)),
         Kind::refused, UsmStatus::malformed},
        {"noise", "\x30\x03\x02\x01\x03", Kind::refused, UsmStatus::malformed},
    };
    for (const Row& row : rows) {
        const UsmNotification n = receiver.process(row.datagram);
        EXPECT_EQ(n.kind, row.kind) << row.what;
        EXPECT_EQ(n.status, row.status) << row.what;
        EXPECT_TRUE(n.reply.empty()) << row.what;
        if (n.kind == Kind::notification) {
            EXPECT_EQ(n.pdu, trap);
            EXPECT_EQ(n.userName, "trapper");
            EXPECT_EQ(n.level, SecurityLevel::authPriv);
            EXPECT_EQ(n.engineId, senderEngine);
        }
    }
}

// For informs the station is the authoritative engine: a sender's discovery is answered with its
// engine ID, boots and time; an inform outside the time window with an authenticated Report; a
// good one with the Response that acknowledges it; a wrong digest with its Report.
TEST_F(ReceiverFixture, InformsAnsweredAsTheAuthoritativeEngine)
{
    const std::string& station = receiver.engineId();
    ASSERT_EQ(station.size(), 13u);
    EXPECT_EQ(toHex(station.substr(0, 5)), "80 00 00 00 05");
    const std::string inform = notificationPdu(ValueTag::InformRequest, 77);
    const std::uint8_t reportable = MsgFlag::auth | MsgFlag::reportable;
    UsmUser guesser = informer;
    guesser.authKey = localizedAuthKey(AuthProtocol::md5, "guessed-passphrase", station);
    struct Row {
        const char* what;
        std::string datagram;
        Kind kind;
        UsmStatus status;
        std::uint8_t replyTag;
        bool replyAuthenticated;
    };
    const Row rows[] = {
        {"discovery", sent(UsmUser(), MsgFlag::reportable, "", 0, 0, pduOf(ValueTag::GetRequest, 5, "1.3.6.1")),
         Kind::protocol, UsmStatus::unknownEngineId, reportPduTag, false},
        {"last boot's inform", sent(informer, reportable, station, 2, 0, inform), Kind::protocol,
         UsmStatus::notInTimeWindow, reportPduTag, true},
        {"an hour ahead", sent(informer, reportable, station, 3, 3600, inform), Kind::protocol,
         UsmStatus::notInTimeWindow, reportPduTag, true},
        {"the user's inform", sent(informer, reportable, station, 3, 0, inform), Kind::notification, UsmStatus::ok,
         ValueTag::GetResponse, true},
        {"a guessed passphrase", sent(guesser, reportable, station, 3, 0, inform), Kind::refused,
         UsmStatus::wrongDigest, reportPduTag, false},
    };
    for (const Row& row : rows) {
        const UsmNotification n = receiver.process(row.datagram);
        EXPECT_EQ(n.kind, row.kind) << row.what;
        EXPECT_EQ(n.status, row.status) << row.what;
        SnmpV3Message reply;
        std::size_t authOffset = 0;
        ASSERT_TRUE(parseV3Message(n.reply, reply, &authOffset)) << row.what;
        EXPECT_EQ(reply.msgId, 321);
        EXPECT_EQ(reply.engineId, station);
        EXPECT_EQ(reply.boots, 3);
        EXPECT_LE(reply.time, 2);
        EXPECT_EQ((reply.flags & MsgFlag::auth) != 0, row.replyAuthenticated) << row.what;
        EXPECT_TRUE(!row.replyAuthenticated || digestMatches(n.reply, authOffset, reply, informer)) << row.what;
        PduSummary summary;
        ASSERT_TRUE(summarizePdu(reply.scoped.pdu, summary));
        EXPECT_EQ(summary.tag, row.replyTag) << row.what;
        if (row.replyTag == reportPduTag)
            EXPECT_EQ(usmStatusOfReport(summary.firstOid), row.status) << row.what;
        else
            EXPECT_EQ(reply.scoped.pdu, pduOfMessage(informAcknowledgement(v2cMessageOfPdu(inform))));
    }
}

namespace {

// A GetRequest-style PDU of another tag (a Response, a Report, a trap) with no bindings.
std::string emptyPdu(std::uint8_t tag)
{
    return berWrap(std::string("\x02\x01\x05\x02\x01\x00\x02\x01\x00\x30\x00", 11), tag);
}

} // namespace

// RFC 3412 6.4: Reports go only to PDUs of the Confirmed Class (the reportable flag of a Response,
// a Report or a trap counts for nothing), and only while a user takes informs; they are limited per
// source and in all.
TEST_F(ReceiverFixture, ReportsOnlyForConfirmedPdusWhileInformsAreTakenAndWithinLimits)
{
    const auto now = std::chrono::steady_clock::now();
    const std::uint8_t probe = MsgFlag::reportable;
    struct Row {
        const char* what;
        std::string datagram;
        bool answered;
    };
    UsmUser stranger = informer;
    stranger.name = "stranger";
    const Row rows[] = {
        {"a discovery probe", sent(UsmUser(), probe, "", 0, 0, emptyPdu(ValueTag::GetRequest)), true},
        {"a GetBulk probe", sent(UsmUser(), probe, "", 0, 0, emptyPdu(ValueTag::GetBulkRequest)), true},
        {"a reportable trap", sent(UsmUser(), probe, "", 0, 0, emptyPdu(ValueTag::SNMPv2Trap)), false},
        {"a reportable Response", sent(UsmUser(), probe, "", 0, 0, emptyPdu(ValueTag::GetResponse)), false},
        {"a reportable Report", sent(UsmUser(), probe, "", 0, 0, emptyPdu(reportPduTag)), false},
        {"a probe without the flag", sent(UsmUser(), 0, "", 0, 0, emptyPdu(ValueTag::GetRequest)), false},
        {"an unknown user's inform", sent(stranger, MsgFlag::auth | probe, receiver.engineId(), 3, 0,
                                          notificationPdu(ValueTag::InformRequest, 5)), true},
        {"an unknown user's reportable trap", sent(stranger, MsgFlag::auth | probe, receiver.engineId(), 3, 0,
                                                   notificationPdu(ValueTag::SNMPv2Trap, 5)), false},
    };
    int source = 0;
    for (const Row& row : rows) {
        const std::string from = "10.0.0." + std::to_string(++source);
        EXPECT_EQ(!receiver.process(row.datagram, from, now).reply.empty(), row.answered) << row.what;
        // Without a user for informs the station's engine answers nobody.
        UsmReceiver trapsOnly(receiver.engineId(), 3);
        trapsOnly.setUsers({trapper});
        EXPECT_TRUE(trapsOnly.process(row.datagram, from, now).reply.empty()) << row.what;
    }

    // One source: 10 Reports at once, then 2 a second; another source has its own.
    const std::string discovery = rows[0].datagram;
    int answered = 0;
    for (int i = 0; i < 15; ++i)
        answered += !receiver.process(discovery, "10.1.0.1", now).reply.empty();
    EXPECT_EQ(answered, 10);
    EXPECT_FALSE(receiver.process(discovery, "10.1.0.2", now).reply.empty());
    answered = 0;
    for (int i = 0; i < 5; ++i)
        answered += !receiver.process(discovery, "10.1.0.1", now + std::chrono::seconds(1)).reply.empty();
    EXPECT_EQ(answered, 2);
    // All sources together: 100 at once, 50 a second; full again a second later, less the 2 above.
    answered = 0;
    for (int i = 0; i < 120; ++i)
        answered += !receiver.process(discovery, "10.2.0." + std::to_string(i), now + std::chrono::seconds(1)).reply.empty();
    EXPECT_EQ(answered, 98);
}

// An exact copy of an authenticated notification is a replay: a trap is refused, an inform is
// acknowledged again but marked repeated, so it is listed once.
TEST_F(ReceiverFixture, ExactCopiesOfAuthenticatedNotificationsAreTakenOnce)
{
    const std::string trap = sent(trapper, authPriv, senderEngine, 4, 5000, notificationPdu(ValueTag::SNMPv2Trap, 9));
    const std::string inform = sent(informer, MsgFlag::auth | MsgFlag::reportable, receiver.engineId(), 3, 0,
                                    notificationPdu(ValueTag::InformRequest, 10));
    EXPECT_EQ(receiver.process(trap).kind, Kind::notification);
    const UsmNotification first = receiver.process(inform);
    EXPECT_EQ(first.kind, Kind::notification);
    EXPECT_FALSE(first.repeated);
    for (int i = 0; i < 3; ++i) {
        const UsmNotification again = receiver.process(trap);
        EXPECT_EQ(again.kind, Kind::refused);
        EXPECT_EQ(again.status, UsmStatus::repeated);
        const UsmNotification informAgain = receiver.process(inform);
        EXPECT_EQ(informAgain.kind, Kind::notification);
        EXPECT_TRUE(informAgain.repeated);
        EXPECT_FALSE(informAgain.reply.empty());
    }
    // The same notification sent again by its sender (a new message) is taken.
    EXPECT_EQ(receiver.process(sent(trapper, authPriv, senderEngine, 4, 5001, notificationPdu(ValueTag::SNMPv2Trap, 9))).kind,
              Kind::notification);
}

// The trap senders' boots and time outlive the receiver: a trap sent before the latest one taken is
// refused by the next run, a later one taken.
TEST_F(ReceiverFixture, SendersTimesKeptAcrossRunsRefuseOldTraps)
{
    const std::string pdu = notificationPdu(ValueTag::SNMPv2Trap, 9);
    const std::string older = sent(trapper, authPriv, senderEngine, 4, 4990, pdu);
    const std::string latest = sent(trapper, authPriv, senderEngine, 4, 5000, pdu);
    EXPECT_EQ(receiver.process(latest).kind, Kind::notification);
    const std::vector<SenderTiming> kept = receiver.senders();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].engineId, senderEngine);
    EXPECT_EQ(kept[0].boots, 4);
    EXPECT_EQ(kept[0].latestReceivedTime, 5000);

    UsmReceiver next(receiver.engineId(), 4);
    next.setUsers({trapper, informer});
    next.restoreSenders(kept);
    for (const std::string& replay : {latest, older, sent(trapper, authPriv, senderEngine, 3, 9000, pdu)}) {
        const UsmNotification n = next.process(replay);
        EXPECT_EQ(n.kind, Kind::refused);
        EXPECT_EQ(n.status, UsmStatus::notInTimeWindow);
    }
    EXPECT_EQ(next.process(sent(trapper, authPriv, senderEngine, 4, 5001, pdu)).kind, Kind::notification);
    // Taken in order again from there.
    EXPECT_EQ(next.process(sent(trapper, authPriv, senderEngine, 4, 4995, pdu)).kind, Kind::notification);
}

// An inform acknowledged at authPriv with DES: the salt begins with the station's boots.
TEST_F(ReceiverFixture, InformAcknowledgementSaltsBeginWithTheStationsBoots)
{
    if (!privProtocolAvailable(PrivProtocol::des))
        GTEST_SKIP() << "DES is not available in this OpenSSL";
    UsmUser des = user("des", SecurityLevel::authPriv, AuthProtocol::sha1, PrivProtocol::des, receiver.engineId());
    receiver.setUsers({des});
    const UsmNotification n = receiver.process(sent(des, authPriv | MsgFlag::reportable, receiver.engineId(), 3, 0,
                                                    notificationPdu(ValueTag::InformRequest, 11)));
    ASSERT_EQ(n.kind, Kind::notification);
    SnmpV3Message ack;
    ASSERT_TRUE(parseV3Message(n.reply, ack));
    EXPECT_EQ(toHex(ack.privParams.substr(0, 4)), "00 00 00 03");
    ASSERT_TRUE(openScopedPdu(ack, des));
}

TEST(RecentKeys, RemembersWithinTheWindowAndUpToItsCapacity)
{
    const auto t0 = RecentKeys::Clock::time_point() + std::chrono::hours(1);
    RecentKeys keys(3, std::chrono::seconds(10));
    struct Step {
        const char* key;
        int at; // seconds after t0
        bool fresh;
    };
    const Step steps[] = {
        {"a", 0, true}, {"a", 9, false}, {"b", 1, true}, {"c", 2, true},
        {"a", 3, false},                  // still there at capacity
        {"d", 3, true},                   // the oldest ("a") goes for it
        {"a", 4, true},                   // and "b" for this one
        {"c", 11, false}, {"c", 12, true}, // "c" (seen at 2) leaves the window at 12
    };
    for (const Step& s : steps)
        EXPECT_EQ(keys.insert(s.key, t0 + std::chrono::seconds(s.at)), s.fresh) << s.key << " at " << s.at;
    EXPECT_LE(keys.size(), 3u);
}
