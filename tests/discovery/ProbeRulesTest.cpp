/*
 * Checks the rules that turn a device's SNMP texts into a type and its object identifier into a
 * vendor, without any probe being sent. The type rules run over a table of description and name
 * pairs. The vendor look-up reads a text table from a given path and reports read errors through a
 * callback; it is tried first on temporary files written by each test, then on the table shipped
 * with the station. In both parts the first match wins, so the order of rules and lines is what
 * many cases test.
 */
#include "discovery/DeviceProbe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace {

TEST(NodeTypeRules, FirstRuleThatHoldsGivesTheType)
{
    // Several rows match more than one rule and fix their order: "Wireless Access Point" named
    // "router-1" is an Access Point, not a Router. Others, such as "12-port HUB" beside "hub-3",
    // show that letter case is ignored.
    const struct {
        const char* descr;
        const char* name;
        const char* type;
    } cases[] = {
        {"Hardware: x86 Family 6 - Software: Windows 2000", "pc1", "Windows-PC"},
        {"Hardware: x86 Family 6 - Software: Windows 2000 Server", "pc1", "Server"},
        {"unrelated text", "ACCESS-POINT-1", "Access Point"},
        {"ETHERNET MULTI-ENVIRONMENT", "lab", "Printer"},
        {"Wireless Access Point", "router-1", "Access Point"},
        {"IEEE 802.11b bridge", "x", "Access Point"},
        {"plain box", "wlan-802.11", "Access Point"},
        {"Cisco IOS Software, Router", "sw1", "Router"},
        {"Linux box", "core-router", "Router"},
        {"Linux file server", "router", "Router"}, // rule 6 (name router) before rule 7 (descr server)
        {"Linux", "mail-server", "Server"},
        {"HP LaserJet Printer", "x", "Printer"},
        {"JetDirect", "print-2", "Printer"},
        {"12-port HUB", "x", "Hub"},
        {"x", "hub-3", "Hub"},
        {"Ethernet Switch 24 ports", "x", "Switch"},
        {"x", "SWITCH-A", "Switch"},
        // The two words of a pair must stand in the same text.
        {"access", "point", "unknown"},
        {"windows", "x86", "unknown"},
        {"multi", "environment", "unknown"},
        {"No reply!", "host", "unknown"},
        {"Linux vireo 6.1.0 x86_64", "vireo-agent", "unknown"},
        {"", "", "unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nodeTypeFromTexts(c.descr, c.name), c.type) << c.descr << " / " << c.name;
}

class VendorTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time from sharing one file.
        path = (std::filesystem::temp_directory_path() / ("vireo-vendors-" + std::to_string(::getpid()) + ".txt")).string();
    }
    // Also copes with a path that is already gone and with an empty folder, both of which tests
    // below leave behind.
    void TearDown() override { std::filesystem::remove(path); }
    void write(const std::string& content)
    {
        // Binary mode writes the line ends exactly as given, so a test decides between CRLF and
        // LF. The stream closes on return, before any look-up reads the file.
        std::ofstream f(path, std::ios::binary);
        f << content;
    }
    std::string vendor(const std::string& oid)
    {
        return vendorFromTable(path, oid, [this](const std::string& e) { errors.push_back(e); });
    }
    std::string path;
    std::vector<std::string> errors;
};

TEST_F(VendorTable, FirstMatchingLineWinsWithThePlainTextPrefix)
{
    // The shortest prefix stands last because it would catch every longer one after it:
    // 1.3.6.1.4.1.4526.100 fails all the lines above and ends at "Anybody". The line without a
    // colon is passed over, and the one line with a bare LF reads like the others.
    write("no colon here\r\n"
          "1.3.6.1.4.1.311:Microsoft\r\n"
          "1.3.6.1.4.1.9:Acme\r\n"
          "1.3.6.1.4.1.8072:x:y: Net SNMP\r\n"
          "1.3.6.1.4.1.2636:Juniper\n"
          "1.3.6.1.4.1:Anybody\r\n");
    const struct {
        const char* oid;
        const char* vendor;
    } cases[] = {
        {"1.3.6.1.4.1.311.1.1.3.1.1", "Microsoft"},
        {"1.3.6.1.4.1.9.1.122", "Acme"},
        {"1.3.6.1.4.1.99.1", "Acme"},            // a prefix of the text, not of the OID's arcs
        {"1.3.6.1.4.1.8072.3.2.10", " Net SNMP"}, // after the last colon, leading blank kept
        {"1.3.6.1.4.1.2636.1.1.1.2.21", "Juniper"},
        {"1.3.6.1.4.1.4526.100", "Anybody"},
        {"1.3.6.1.4", "unknown"},                // shorter than every prefix
        {"1.3.6.1.2.1.1", "unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vendor(c.oid), c.vendor) << c.oid;
    // A line without a colon is not reported as an error either.
    EXPECT_TRUE(errors.empty());
}

TEST_F(VendorTable, LetterCaseIgnoredEmptyPrefixMatchesAllMissingFileGivesUnknown)
{
    // The empty prefix comes second, so "abc.1" still finds "Letters" before it.
    write("ABC:Letters\r\n:Everyone\r\n");
    EXPECT_EQ(vendor("abc.1"), "Letters");
    EXPECT_EQ(vendor("1.3.6.1.4.1.5"), "Everyone");
    std::filesystem::remove(path);
    EXPECT_EQ(vendor("1.3.6.1.4.1.9.1"), "unknown");
}

TEST_F(VendorTable, LastingReadErrorIsReportedOnceAndGivesUnknown)
{
    // A folder where the table should be: it opens, and every read of it fails.
    std::filesystem::create_directory(path);
    int calls = 0;
    const auto look = [&] {
        return vendorFromTable(path, "1.3.6.1.4.1.9.1.1", [&](const std::string& e) {
            errors.push_back(e);
            // Ends a look-up that would otherwise retry forever.
            if (++calls > 20)
                throw std::runtime_error("endless read");
        });
    };
    std::string result;
    // The guard's exception would surface here, turning an endless retry into a failed check
    // instead of a hung test.
    EXPECT_NO_THROW(result = look());
    EXPECT_EQ(result, "unknown");
    EXPECT_EQ(errors, std::vector<std::string> {"Read error in " + path});
}

TEST(ShippedVendorTable, KnownEnterprisesAndNoShadowedPrefix)
{
    const std::string path = std::string(VIREO_SOURCE_DIR) + "/station/data/config/Enterprises.txt";
    // Any reported read error fails the test.
    const auto none = [](const std::string&) { FAIL(); };
    EXPECT_EQ(vendorFromTable(path, "1.3.6.1.4.1.8072.3.2.10", none), "Net-SNMP");
    EXPECT_EQ(vendorFromTable(path, "1.3.6.1.4.1.9.1.516", none), "Cisco Systems");
    EXPECT_EQ(vendorFromTable(path, "1.3.6.1.4.1.311.1.1.3.1.2", none), "Microsoft");
    EXPECT_EQ(vendorFromTable(path, "1.3.6.1.4.1.2636.1.1.1.2.29", none), "Juniper Networks");
    // An enterprise number that merely starts with the digits of a listed one is not taken for it.
    EXPECT_EQ(vendorFromTable(path, "1.3.6.1.4.1.99.1", none), "unknown");
    EXPECT_EQ(vendorFromTable(path, "1.3.6.1.4.1.94.1.21", none), "Nokia");

    // Every line is "prefix:vendor" with CRLF, and no prefix is shadowed by an earlier one it extends.
    std::ifstream f(path, std::ios::binary);
    std::string line;
    std::vector<std::string> prefixes;
    while (std::getline(f, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        // The prefix ends at the first colon, whereas the look-up takes the vendor after the last
        // one.
        const auto colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << line;
        const std::string prefix = line.substr(0, colon);
        // rfind with position 0 returns 0 only when the prefix starts with the earlier one, which
        // also catches duplicates. For example, 1.3.6.1.4.1.9 listed before 1.3.6.1.4.1.94 would
        // take all of the latter's devices.
        for (const auto& earlier : prefixes)
            EXPECT_NE(prefix.rfind(earlier, 0), 0u) << prefix << " is hidden by " << earlier;
        prefixes.push_back(prefix);
    }
    // If the file were missing or cut short, the loop would have little or nothing to check and
    // would pass; this minimum catches that.
    EXPECT_GE(prefixes.size(), 40u);
}

} // namespace
