/*
 * Checks the address arithmetic behind scans: stepping, ordering, counting and walking ranges, and
 * deriving a range from a subnet mask. Most tests are tables of inputs and expected results, with
 * the failing input in the message. The rules for typing masks and address bytes are tested in the
 * same way. The helpers turn text into addresses and collect a walk as text, so expectations stay
 * readable.
 */
#include "discovery/IPAddressing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The text must be a valid address, since the optional is dereferenced unchecked.
IPQuad q(const std::string& text)
{
    return *parseAddress(text);
}

// Returns the addresses in the order walked and checks that the count passed with each starts at 1
// and rises by one. A negative stopAfter never asks the walk to stop.
std::vector<std::string> walk(const std::string& first, const std::string& last, int stopAfter = -1)
{
    std::vector<std::string> probed;
    walkAddresses(
        q(first), q(last), [&](const IPQuad& a, int count) {
            probed.push_back(addressText(a));
            EXPECT_EQ(count, static_cast<int>(probed.size()));
        },
        [&] { return stopAfter >= 0 && static_cast<int>(probed.size()) >= stopAfter; });
    return probed;
}

TEST(Addressing, AddressAfterCarriesAt254AndStopsTheFirstByte)
{
    const struct {
        const char* from;
        const char* next;
    } cases[] = {
        {"10.10.10.1", "10.10.10.2"},   {"10.10.10.253", "10.10.10.254"}, {"10.10.10.254", "10.10.11.1"},
        {"10.10.254.254", "10.11.1.1"}, {"10.254.254.254", "11.1.1.1"},   {"254.254.254.254", "254.1.1.1"},
        {"10.10.10.0", "10.10.10.1"},   {"172.16.0.0", "172.16.0.1"},     {"10.10.10.255", "10.10.11.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addressText(addressAfter(q(c.from))), c.next) << c.from;
}

TEST(Addressing, OrderAndSpan)
{
    EXPECT_TRUE(addressGreater(q("10.10.10.4"), q("10.10.10.1")));
    EXPECT_FALSE(addressGreater(q("10.10.10.1"), q("10.10.10.4")));
    EXPECT_FALSE(addressGreater(q("10.10.10.1"), q("10.10.10.1")));
    EXPECT_TRUE(addressGreater(q("10.10.11.1"), q("10.10.10.254")));
    EXPECT_TRUE(addressGreater(q("11.0.0.0"), q("10.254.254.254")));

    const struct {
        const char* last;
        const char* first;
        std::int64_t span;
    } spans[] = {
        {"10.10.10.4", "10.10.10.1", 4},      {"10.10.10.1", "10.10.10.4", 4},
        {"10.10.11.2", "10.10.10.250", 7},    {"10.10.10.250", "10.10.11.2", 7},
        {"10.10.10.7", "10.10.10.7", 1},      {"10.10.10.254", "10.10.10.1", 254},
        {"192.168.5.126", "192.168.5.65", 62}, {"172.16.255.254", "172.16.0.1", 65024},
        {"11.1.1.1", "10.254.254.254", 16646144 - 253 * 65024 - 253 * 254 - 253 + 1},
    };
    for (const auto& s : spans)
        EXPECT_EQ(addressSpan(q(s.last), q(s.first)), s.span) << s.first << " .. " << s.last;
}

TEST(Addressing, WalksInOrderWhicheverAddressComesFirst)
{
    const std::vector<std::string> four {"10.10.10.1", "10.10.10.2", "10.10.10.3", "10.10.10.4"};
    EXPECT_EQ(walk("10.10.10.1", "10.10.10.4"), four);
    EXPECT_EQ(walk("10.10.10.4", "10.10.10.1"), four);
    EXPECT_EQ(walk("10.10.10.250", "10.10.11.2"),
              (std::vector<std::string> {"10.10.10.250", "10.10.10.251", "10.10.10.252", "10.10.10.253", "10.10.10.254",
                                         "10.10.11.1", "10.10.11.2"}));
    EXPECT_EQ(walk("10.10.10.9", "10.10.10.9"), std::vector<std::string> {"10.10.10.9"});
    // The walk must end at its last address here, because the next step would lead back to
    // 254.1.1.1.
    EXPECT_EQ(walk("254.254.254.252", "254.254.254.254"),
              (std::vector<std::string> {"254.254.254.252", "254.254.254.253", "254.254.254.254"}));
    // A stop request ends the walk after the address being probed.
    EXPECT_EQ(walk("10.10.10.1", "10.10.10.200", 3).size(), 3u);
}

TEST(Addressing, WalkAcrossThirdBytesSkipsZeroAnd255)
{
    const auto probed = walk("172.16.0.1", "172.16.255.254");
    ASSERT_EQ(probed.size(), 254u + 254u * 254u); // third byte 0, then 1 to 254
    EXPECT_EQ(probed[253], "172.16.0.254");
    EXPECT_EQ(probed[254], "172.16.1.1");
    EXPECT_EQ(probed.back(), "172.16.254.254");
}

TEST(Addressing, MaskHostCounts)
{
    const struct {
        const char* mask;
        std::int64_t hosts; // -1: refused
    } cases[] = {
        {"255.192.0.0", 4194302}, {"255.224.0.0", 2097150}, {"255.240.0.0", 1048574}, {"255.248.0.0", 524286},
        {"255.252.0.0", 262142},  {"255.254.0.0", 131070},  {"255.255.0.0", 65534},   {"255.255.128.0", 32766},
        {"255.255.192.0", 16382}, {"255.255.224.0", 8190},  {"255.255.240.0", 4094},  {"255.255.248.0", 2046},
        {"255.255.252.0", 1022},  {"255.255.254.0", 510},   {"255.255.255.0", 254},   {"255.255.255.128", 126},
        {"255.255.255.192", 62},  {"255.255.255.224", 30},  {"255.255.255.240", 14},  {"255.255.255.248", 6},
        {"255.255.255.252", 2},   {"255.0.0.0", -1},        {"255.128.0.0", -1},      {"254.255.255.0", -1},
        {"255.255.255.254", -1},  {"255.255.255.255", -1},  {"255.255.100.0", -1},    {"255.255.255.1", -1},
        // Bytes after the deciding one are not looked at.
        {"255.192.7.9", 4194302},
    };
    for (const auto& c : cases) {
        const auto hosts = maskHostCount(q(c.mask));
        EXPECT_EQ(hosts.value_or(-1), c.hosts) << c.mask;
    }
}

TEST(Addressing, SubnetworkRanges)
{
    const struct {
        const char* seed;
        const char* mask;
        const char* first;
        const char* last;
    } cases[] = {
        {"10.10.10.4", "255.255.255.0", "10.10.10.1", "10.10.10.254"},
        {"192.168.5.77", "255.255.255.192", "192.168.5.65", "192.168.5.126"},
        {"172.16.3.9", "255.255.0.0", "172.16.0.1", "172.16.255.254"},
        {"10.10.10.4", "255.255.255.248", "10.10.10.1", "10.10.10.6"},
        {"10.20.30.40", "255.255.252.0", "10.20.28.1", "10.20.31.254"},
    };
    for (const auto& c : cases) {
        const auto range = subnetworkRange(q(c.seed), q(c.mask));
        ASSERT_TRUE(range) << c.seed << "/" << c.mask;
        EXPECT_EQ(addressText(range->first), c.first);
        EXPECT_EQ(addressText(range->second), c.last);
    }
    EXPECT_FALSE(subnetworkRange(q("10.10.10.4"), q("255.0.0.0")));
    EXPECT_EQ(addressSpan(q("192.168.5.126"), q("192.168.5.65")), 62);
    EXPECT_EQ(walk("192.168.5.65", "192.168.5.126").size(), 62u);
    // With a 24-bit or longer mask the last address is count steps of the walk.
    IPQuad a = q("10.10.10.0");
    // Starting at .0, the first step gives .1 and the 254th gives .254, with no carry on the way.
    for (int i = 0; i < 254; ++i)
        a = addressAfter(a);
    EXPECT_EQ(a, findToIP(q("10.10.10.0"), 254));
}

// Each row is one value typed into mask edit 0 to 3, with the texts of the second and third edits
// beside it. A byte counts only when those before it are full: 128 in the third is refused after
// 192. A partial byte such as 252 in the second is accepted and asks for zeros in the edits behind
// it.
TEST(Addressing, MaskEditRules)
{
    const struct {
        int edit;
        int value;
        const char* second;
        const char* third;
        bool accepted;
        bool zeroThird;
        bool zeroFourth;
    } cases[] = {
        {0, 255, "255", "255", true, false, false}, {0, 254, "255", "255", false, false, false},
        {1, 255, "255", "255", true, false, false}, {1, 252, "255", "255", true, true, true},
        {1, 192, "255", "255", true, true, true},   {1, 254, "255", "255", true, true, true},
        {1, 128, "255", "255", false, false, false}, {1, 0, "255", "255", false, false, false},
        {1, 100, "255", "255", false, false, false}, {2, 0, "192", "255", true, false, true},
        {2, 128, "255", "255", true, false, true},  {2, 255, "255", "0", true, false, false},
        {2, 128, "192", "255", false, false, false}, {2, 255, "192", "0", false, false, false},
        {2, 7, "255", "255", false, false, false},  {3, 0, "255", "0", true, false, false},
        {3, 128, "255", "255", true, false, false}, {3, 252, "255", "255", true, false, false},
        {3, 128, "255", "0", false, false, false},  {3, 254, "255", "255", false, false, false},
        {3, 255, "255", "255", false, false, false},
    };
    for (const auto& c : cases) {
        const MaskEditVerdict v = maskEditVerdict(c.edit, c.value, c.second, c.third);
        EXPECT_EQ(v.accepted, c.accepted) << "edit " << c.edit << " value " << c.value;
        EXPECT_EQ(v.zeroThird, c.zeroThird) << "edit " << c.edit << " value " << c.value;
        EXPECT_EQ(v.zeroFourth, c.zeroFourth) << "edit " << c.edit << " value " << c.value;
    }
}

// An empty text passes, so an edit may be left blank while typing. The fourth byte has its own
// lower limit of 1 and its own wording; the range text passed in appears in the messages for the
// other bytes.
TEST(Addressing, ByteEditChecks)
{
    const struct {
        const char* text;
        bool fourth;
        const char* problem; // "" when the text passes
    } cases[] = {
        {"", false, ""},
        {"0", false, ""},
        {"254", false, ""},
        {"255", false, "255 is not between 0 and 255."},
        {"-1", false, "-1 is not between 0 and 255."},
        {"x", false, "x is not a number."},
        {"1", true, ""},
        {"254", true, ""},
        {"0", true, "0 is not between 1 and 254."},
        {"255", true, "255 is not between 1 and 254."},
        {"1a", true, "1a is not a number."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addressByteProblem(c.text, c.fourth, "0 and 255").value_or(""), c.problem) << c.text;
}

} // namespace
