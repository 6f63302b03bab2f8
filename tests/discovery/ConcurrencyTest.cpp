#include "DiscoveryFixture.h"

#include "core/Settings.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "discovery/PollingThread.h"
#include "discovery/TscanIPrangeForm.h"
#include "discovery/scanIPsThread.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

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
    PollingThread::stopAll();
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

} // namespace
