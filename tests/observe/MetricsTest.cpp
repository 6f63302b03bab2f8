/*
 * Checks the text of the metrics page and the reading of listen addresses, with no server or
 * network involved. The page tests fill a MetricsSnapshot, pass it to renderMetrics and compare
 * the text: a whole page, the page of an empty station, and the way numbers are written. The
 * thread through them is that an unknown value is left out while a known zero is printed. The
 * address tests run a table of texts through parseListenAddress, expecting either address and port
 * or a telling error, and check that listenAddressText reverses it.
 */
#include "core/Metrics.h"

#include <gtest/gtest.h>

namespace {

// The first device has every value, the second none beyond its address and name, so one page shows
// both treatments.
MetricsSnapshot twoDevices()
{
    MetricsSnapshot s;
    DeviceMetrics answering;
    answering.address = QStringLiteral("10.10.10.4");
    answering.name = QStringLiteral("core-sw1");
    answering.up = true;
    answering.snmpUp = true;
    answering.rttSeconds = 0.004;
    answering.sysUpTimeSeconds = 123456.78;
    DeviceMetrics silent;
    silent.address = QStringLiteral("10.10.10.5");
    // The name reads lab "west"\rack, a line break, then 2 é. Quote, backslash and line break must
    // be escaped, or they would end the label or the line early; é goes out as plain UTF-8.
    silent.name = QStringLiteral("lab \"west\"\\rack\n2 \u00e9");
    s.devices = {answering, silent};
    s.pollPassDurationSeconds = 1.25;
    s.trapsReceived = 42;
    s.trapsDropped = 3;
    s.notificationsMalformed = 2;
    // The largest 64-bit unsigned number. Passing through a double would round it up to
    // 18446744073709551616, so it shows that counters are written as integers.
    s.snmpv3Refused = 18446744073709551615ull;
    return s;
}

// Compared as one text, so the order of the families, of the devices and of the labels is fixed
// too. The silent device gets a 0 for up and snmp_up but no line at all for round-trip time and
// uptime.
TEST(MetricsRender, WholePageWithEscapedLabelsAndUnknownValuesLeftOut)
{
    // Escapes count twice here, once for C++ and once for the page: four backslashes in the source
    // are two on the page and stand for one in the name, and \\n is the two characters that stand
    // for a line break.
    const QByteArray expected =
        "# HELP vireo_device_up Whether the device list shows the device up (1) or down (0).\n"
        "# TYPE vireo_device_up gauge\n"
        "vireo_device_up{address=\"10.10.10.4\",name=\"core-sw1\"} 1\n"
        "vireo_device_up{address=\"10.10.10.5\",name=\"lab \\\"west\\\"\\\\rack\\n2 \xc3\xa9\"} 0\n"
        "# HELP vireo_device_snmp_up Whether the last poll got an SNMP answer from the device.\n"
        "# TYPE vireo_device_snmp_up gauge\n"
        "vireo_device_snmp_up{address=\"10.10.10.4\",name=\"core-sw1\"} 1\n"
        "vireo_device_snmp_up{address=\"10.10.10.5\",name=\"lab \\\"west\\\"\\\\rack\\n2 \xc3\xa9\"} 0\n"
        "# HELP vireo_device_rtt_seconds Round-trip time of the last echo to the device, when it was answered.\n"
        "# TYPE vireo_device_rtt_seconds gauge\n"
        "vireo_device_rtt_seconds{address=\"10.10.10.4\",name=\"core-sw1\"} 0.004\n"
        "# HELP vireo_device_sysuptime_seconds The device's sysUpTime at the last poll that read it.\n"
        "# TYPE vireo_device_sysuptime_seconds gauge\n"
        "vireo_device_sysuptime_seconds{address=\"10.10.10.4\",name=\"core-sw1\"} 123456.78\n"
        "# HELP vireo_poll_pass_duration_seconds Duration of the last polling pass.\n"
        "# TYPE vireo_poll_pass_duration_seconds gauge\n"
        "vireo_poll_pass_duration_seconds 1.25\n"
        "# HELP vireo_devices Number of devices in the device list.\n"
        "# TYPE vireo_devices gauge\n"
        "vireo_devices 2\n"
        "# HELP vireo_traps_received_total Traps received since the station started.\n"
        "# TYPE vireo_traps_received_total counter\n"
        "vireo_traps_received_total 42\n"
        "# HELP vireo_traps_dropped_total Traps dropped because they came faster than the station could take them in.\n"
        "# TYPE vireo_traps_dropped_total counter\n"
        "vireo_traps_dropped_total 3\n"
        "# HELP vireo_notifications_malformed_total Datagrams on the trap port that were no well-formed notification.\n"
        "# TYPE vireo_notifications_malformed_total counter\n"
        "vireo_notifications_malformed_total 2\n"
        "# HELP vireo_snmpv3_refused_total SNMPv3 notifications the station's engine refused (unknown user, wrong "
        "digest, ...).\n"
        "# TYPE vireo_snmpv3_refused_total counter\n"
        "vireo_snmpv3_refused_total 18446744073709551615\n";
    EXPECT_EQ(renderMetrics(twoDevices()).toStdString(), expected.toStdString());
}

TEST(MetricsRender, EmptyStationKeepsEveryFamilyButInventsNoSample)
{
    const QByteArray page = renderMetrics(MetricsSnapshot {});
    for (const char* family : {"vireo_device_up", "vireo_device_snmp_up", "vireo_device_rtt_seconds",
                               "vireo_device_sysuptime_seconds", "vireo_poll_pass_duration_seconds", "vireo_devices",
                               "vireo_traps_received_total", "vireo_traps_dropped_total",
                               "vireo_notifications_malformed_total", "vireo_snmpv3_refused_total"}) {
        // The trailing space ends the name, so only the whole family name counts, and exactly
        // once.
        EXPECT_EQ(page.count(QByteArray("# HELP ") + family + ' '), 1) << family;
        EXPECT_EQ(page.count(QByteArray("# TYPE ") + family + ' '), 1) << family;
    }
    // The brace occurs only in a sample; the HELP and TYPE lines name the family without one.
    EXPECT_FALSE(page.contains("vireo_device_up{"));
    // No pass has ended yet: no duration rather than a duration of 0.
    EXPECT_FALSE(page.contains("\nvireo_poll_pass_duration_seconds "));
    // The leading line break picks out the sample, as in HELP and TYPE lines the name follows a
    // space. The number of devices and of traps is known to be 0, so these are printed, unlike the
    // duration.
    EXPECT_TRUE(page.contains("\nvireo_devices 0\n"));
    EXPECT_TRUE(page.contains("\nvireo_traps_received_total 0\n"));
}

// A number has to be written with enough digits to give the same double when read again.
TEST(MetricsRender, ValuesReadBackExactly)
{
    MetricsSnapshot s;
    DeviceMetrics d;
    d.address = QStringLiteral("10.0.0.1");
    d.rttSeconds = 0.00001;    // 10 microseconds
    // In binary floating point this sum is 0.30000000000000004, not 0.3. Output cut to fewer
    // digits would read back as a different number.
    d.sysUpTimeSeconds = 0.1 + 0.2;
    s.devices = {d};
    // Setting 0 differs from leaving the duration unset, which the empty station above does.
    s.pollPassDurationSeconds = 0;
    const QByteArray page = renderMetrics(s);
    // Small values may come out with an exponent. An empty name still gets its label, so the set
    // of labels is the same for each device.
    EXPECT_TRUE(page.contains("vireo_device_rtt_seconds{address=\"10.0.0.1\",name=\"\"} 1e-05\n")) << page.constData();
    EXPECT_TRUE(page.contains("vireo_device_sysuptime_seconds{address=\"10.0.0.1\",name=\"\"} 0.30000000000000004\n"));
    // A known duration of 0 is shown.
    EXPECT_TRUE(page.contains("\nvireo_poll_pass_duration_seconds 0\n"));
}

// A refused text gives no value and an error naming the part at fault, so someone who mistyped a
// setting can find it.
TEST(ListenAddress, ParsesAddressesAndNamesWhatIsWrong)
{
    struct Case {
        // With an address the row must parse to it and the port, and errorPart is unused. With
        // nullptr the row must be refused, and port is unused.
        const char* text;
        const char* address; // nullptr: refused
        int port;
        const char* errorPart;
    };
    const Case cases[] = {
        {"127.0.0.1:9464", "127.0.0.1", 9464, nullptr},
        {" 0.0.0.0:1 ", "0.0.0.0", 1, nullptr},
        {"10.10.10.4:65535", "10.10.10.4", 65535, nullptr},
        {"[::1]:9464", "::1", 9464, nullptr},
        {"[::]:80", "::", 80, nullptr},
        {"[fe80::1%lo]:80", "fe80::1%lo", 80, nullptr},
        {"", nullptr, 0, "No address to listen on"},
        {"9464", nullptr, 0, "'9464' has no port"},
        {"127.0.0.1", nullptr, 0, "'127.0.0.1' has no port"},
        {"127.0.0.1:", nullptr, 0, "'' in '127.0.0.1:' is not a port"},
        {"127.0.0.1:0", nullptr, 0, "'0' in '127.0.0.1:0' is not a port from 1 to 65535"},
        {"127.0.0.1:65536", nullptr, 0, "'65536' in"},
        {"127.0.0.1:+80", nullptr, 0, "'+80' in"},
        {"127.0.0.1:http", nullptr, 0, "'http' in"},
        {"localhost:9464", nullptr, 0, "'localhost' is not an IPv4 address"},
        {"256.1.1.1:80", nullptr, 0, "'256.1.1.1' is not an IPv4 address"},
        {"010.1.1.1:80", nullptr, 0, "'010.1.1.1' is not an IPv4 address"},
        {"1.2.3:80", nullptr, 0, "'1.2.3' is not an IPv4 address"},
        {"::1:9464", nullptr, 0, "an IPv6 address goes in brackets"},
        {"[::1]9464", nullptr, 0, "'[::1]9464' has no port"},
        {"[::1:9464", nullptr, 0, "lacks the ']'"},
        {"[127.0.0.1]:80", nullptr, 0, "'127.0.0.1' is not an IPv6 address"},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<ListenAddress> parsed = parseListenAddress(QString::fromUtf8(c.text), &error);
        if (c.address) {
            // Asserted, because parsed is dereferenced next and an empty optional must not be.
            ASSERT_TRUE(parsed) << c.text << ": " << error.toStdString();
            EXPECT_EQ(parsed->address, QHostAddress(QString::fromUtf8(c.address))) << c.text;
            EXPECT_EQ(parsed->port, c.port) << c.text;
        } else {
            EXPECT_FALSE(parsed) << c.text;
            // Only a part of the message is compared, so its wording may change around the piece
            // that names the fault.
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart))) << c.text << ": " << error.toStdString();
        }
    }
}

// The text has to put the brackets back around an IPv6 address, or it could not be parsed again.
// The error argument is left out here: it is optional.
TEST(ListenAddress, TextReadsBack)
{
    for (const char* text : {"127.0.0.1:9464", "[::1]:9464"}) {
        const std::optional<ListenAddress> parsed = parseListenAddress(QString::fromLatin1(text));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(listenAddressText(*parsed), QString::fromLatin1(text));
    }
}

} // namespace
