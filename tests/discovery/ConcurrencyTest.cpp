#include "DiscoveryFixture.h"

#include "core/Settings.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "discovery/PollingThread.h"
#include "discovery/TscanIPrangeForm.h"
#include "discovery/scanIPsThread.h"

#include "core/RadioGroup.h"
#include "protocol/EchoInbox.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

using namespace vireo::test;

namespace {

using DiscoveryConcurrency = DiscoveryFixture;

// A range scan, two overlapping polling passes and GUI-thread operations share the one SNMP client
// and the one ICMP client: every operation gets its own answer and the registry ends consistent.
TEST_F(DiscoveryConcurrency, ScanPassesAndGuiOperationsShareTheClients)
{
    SNMPtimeout = 300;
    ICMPtimeout = 300;
    for (const Agent& a : agents())
        MainForm->addDevice(a.ip, true, true, "unknown", "unknown", "public", "down", "unknown");
    processEvents();

    TscanIPrangeForm* w = scanIPrangeForm;
    w->showForm();
    processEvents();
    const char* from[] = {"10", "77", "1", "8"};
    const char* to[] = {"10", "77", "1", "42"};
    for (int i = 0; i < 4; ++i) {
        w->fromEdits[i]->setText(from[i]);
        w->toEdits[i]->setText(to[i]);
    }
    w->startButtonClick();
    MainForm->TimerTimer();
    MainForm->TimerTimer();

    // Meanwhile the GUI thread reads objects of each agent through the same client.
    int mismatches = 0;
    for (int round = 0; round < 5; ++round)
        for (const Agent& a : agents()) {
            if (w->SNMPGet(a.ip, "1.3.6.1.2.1.1.5.0", "public") != a.name)
                ++mismatches;
            const GetNextResult next = w->SNMPGetNext(a.ip, "1.3.6.1.2.1.1.1", "public");
            if (next.nextOID != "1.3.6.1.2.1.1.1.0" || next.value != a.descr)
                ++mismatches;
            processEvents();
        }
    EXPECT_EQ(mismatches, 0);

    ASSERT_TRUE(waitFor([&] { return w->startButton->isEnabled() && !w->isVisible(); }, 60000));
    ASSERT_TRUE(waitFor([&] { return w->polling().running() == 0; }, 60000));
    processEvents();
    EXPECT_EQ(deviceCount(), static_cast<int>(agents().size()));
    for (const Agent& a : agents())
        EXPECT_EQ(row(a.ip), QStringList({a.ip, a.name, "SNMP & ICMP", a.type, a.vendor, "up", "v1"})) << a.ip;
}


// The scan's probes use sockets of their own: a get of the GUI during a long scan waits for no
// probe and takes no time beyond its own exchange.
TEST_F(DiscoveryConcurrency, GuiGetDuringAScanAnswersWithinOneOperation)
{
    SNMPtimeout = 2000;
    ICMPtimeout = 2000;
    TscanIPrangeForm* w = scanIPrangeForm;
    w->showForm();
    processEvents();
    const char* from[] = {"10", "77", "1", "1"};
    const char* to[] = {"10", "77", "1", "254"};
    for (int i = 0; i < 4; ++i) {
        w->fromEdits[i]->setText(from[i]);
        w->toEdits[i]->setText(to[i]);
    }
    w->startButtonClick();
    QElapsedTimer t;
    qint64 longest = 0;
    for (int round = 0; round < 3; ++round)
        for (const Agent& a : agents()) {
            t.start();
            EXPECT_EQ(w->SNMPGet(a.ip, "1.3.6.1.2.1.1.5.0", "public"), a.name);
            longest = std::max(longest, t.elapsed());
            processEvents();
        }
    // One operation's time is at most its own time-out; an answered get takes far less.
    EXPECT_LT(longest, 2000);
    ASSERT_TRUE(waitFor([&] { return w->startButton->isEnabled() && !w->isVisible(); }, 60000));
    processEvents();
    EXPECT_EQ(deviceCount(), static_cast<int>(agents().size()));
}

// Three engines at once over the same 1,000 addresses, all answering the echo at once: a range scan,
// a polling pass and the probes of a loaded list share the station's one ICMP socket (raw, as the
// station runs as root here) and its 256 probes in flight. Every address is listed and "up".
TEST_F(DiscoveryConcurrency, ScanPassAndLoadedListOverAThousandAnsweringAddresses)
{
    SNMPtimeout = 2000;
    ICMPtimeout = 2000;
    ASSERT_TRUE(EchoInbox().raw());
    static const bool routed = [] {
        // Every address of 10.79.0.0/22 is the namespace's own: the system answers each echo.
        sh("ip route add local 10.79.0.0/22 dev lo");
        return true;
    }();
    (void)routed;
    // The scan's walk: 10.79.0.1 .. 10.79.3.238, 254 addresses in each of the first three blocks.
    std::vector<QString> addresses;
    for (int i = 0; i < 1000; ++i)
        addresses.push_back(QStringLiteral("10.79.%1.%2").arg(i / 254).arg(1 + i % 254));
    for (const QString& ip : addresses)
        MainForm->addDevice(ip, false, true, "unknown", "unknown", "unknown", "down", "unknown");
    processEvents();
    ASSERT_EQ(deviceCount(), 1000);

    TscanIPrangeForm* w = scanIPrangeForm;
    w->showForm();
    processEvents();
    const char* from[] = {"10", "79", "0", "1"};
    const char* to[] = {"10", "79", "3", "238"};
    for (int i = 0; i < 4; ++i) {
        w->fromEdits[i]->setText(from[i]);
        w->toEdits[i]->setText(to[i]);
    }
    w->protocolRadioGroup->button(protocolICMP)->click();
    w->startButtonClick();
    MainForm->TimerTimer();
    std::vector<ListedDevice> loaded;
    for (const QString& ip : addresses)
        loaded.push_back({ip, QStringLiteral("public"), 0, MainForm->registry().generation().stamp(ip)});
    w->polling().probeList(loaded);
    ASSERT_TRUE(waitFor([&] { return !w->scanning() && w->polling().running() == 0; }, 60000));
    processEvents();
    w->protocolRadioGroup->button(protocolBoth)->click();
    EXPECT_EQ(deviceCount(), 1000);
    int up = 0;
    for (const QString& ip : addresses)
        up += row(ip).value(5) == "up";
    EXPECT_EQ(up, 1000);
}

// At the open-file limit a probe waits for a socket instead of counting as "no answer": every agent
// is still found, and the operator reads the cause once in the status line.
TEST_F(DiscoveryConcurrency, OpenFileLimitIsShownAndMissesNoDevice)
{
    SNMPtimeout = 300;
    ICMPtimeout = 300;
    // A pass over the empty list lets the station raise its limit as it does at its first probes.
    MainForm->TimerTimer();
    ASSERT_TRUE(waitFor([] { return !scanIPrangeForm->polling().passRunning(); }, 5000));
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    const auto open = std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                    std::filesystem::directory_iterator {});
    rlimit tight = before;
    tight.rlim_cur = static_cast<rlim_t>(open + 24);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);

    TscanIPrangeForm* w = scanIPrangeForm;
    w->showForm();
    processEvents();
    const char* from[] = {"10", "77", "1", "1"};
    const char* to[] = {"10", "77", "1", "60"};
    for (int i = 0; i < 4; ++i) {
        w->fromEdits[i]->setText(from[i]);
        w->toEdits[i]->setText(to[i]);
    }
    w->startButtonClick();
    const bool ended = waitFor([&] { return !w->scanning(); }, 60000);
    ::setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_TRUE(ended);
    processEvents();
    // Said when it happened, and kept by the scan's end.
    EXPECT_EQ(statusText(), "Status: Idle (Cannot open a socket: Too many open files)");
    EXPECT_EQ(deviceCount(), static_cast<int>(agents().size()));
    for (const Agent& a : agents())
        EXPECT_EQ(row(a.ip), QStringList({a.ip, a.name, "SNMP & ICMP", a.type, a.vendor, "up", "v1"})) << a.ip;
}

} // namespace
