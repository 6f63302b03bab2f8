// The trap forwarder against collectors in the test's private network namespace: socket listeners
// that check every byte, and Debian's rsyslog.

#include "SyslogCollectors.h"
#include "core/EventLoopWait.h"
#include "mib/ISnmpMib.h"
#include "traps/TrapForwardFormat.h"
#include "traps/TrapForwarder.h"
#include "traps/TrapObject.h"
#include "traps/TrapRecord.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

using namespace vireo::test;

namespace {

// Trap `n` of a test: its time-stamp is n, so the order can be read back.
TrapObject trap(int n)
{
    TrapObject t;
    t.host = QStringLiteral("10.10.10.%1").arg(n % 250 + 1);
    t.port = 161;
    t.enterprise = QStringLiteral("1.3.6.1.4.1.8072.3.2.10");
    t.genTrap = QStringLiteral("%1").arg(n % 7);
    t.specTrap = QStringLiteral("%1").arg(n);
    t.version = n % 2;
    t.timeTicks = static_cast<std::uint32_t>(n);
    t.community = QStringLiteral("public");
    t.mibOID = {QStringLiteral("ifIndex.2"), QStringLiteral("sysLocation.0")};
    // Quotes, a closing bracket and a backslash make every trap depend on correct escaping, and n
    // makes each value distinct.
    t.mibValue = {QString::number(n), QStringLiteral("rack \"%1\" [b] \\ end").arg(n)};
    t.setArrival(1709647629250 + n);
    return t;
}

// The compact records of traps first..last, as the listing step hands them over.
std::string records(int first, int last)
{
    // Records are simply appended one after another, so a single forward() call can carry many
    // traps.
    std::string out;
    for (int n = first; n <= last; ++n)
        trapRecord::append(out, trap(n));
    return out;
}

// The message the collector must receive for trap n: the record read back as the forwarder reads it.
std::string expectedMessage(int n)
{
    // Going through append and read gives the expected text whatever the record format does to a
    // field. The origin is taken in this same process, so host name and process ID match those of
    // the forwarder.
    std::string one;
    trapRecord::append(one, trap(n));
    return trapSyslog::message(trapRecord::read(one.data()), SyslogOrigin::local(), nullptr).toStdString();
}

// Collects the report texts of one or more forwarders. The callback holds a pointer to this
// object, so it must outlive them; the tests ensure this by declaring it before the forwarder.
struct Reports {
    QStringList texts;
    TrapForwarder::Report report()
    {
        return [this](const QString& text) { texts << text; };
    }
    bool any(const QString& part) const
    {
        for (const QString& t : texts)
            if (t.contains(part))
                return true;
        return false;
    }
    // Counts texts that contain the part, not occurrences within a text.
    int count(const QString& part) const
    {
        int n = 0;
        for (const QString& t : texts)
            n += t.contains(part) ? 1 : 0;
        return n;
    }
};

ForwardTarget target(const char* text)
{
    const std::optional<ForwardTarget> t = parseForwardTarget(QString::fromLatin1(text));
    EXPECT_TRUE(t) << text;
    return *t;
}

// Works for any collector with a messages() method. It is satisfied by more messages than asked
// for, so a test that needs an exact number checks the size as well. False means the time ran out.
template <class Collector>
bool received(const Collector& collector, std::size_t count, int timeoutMs = 30000)
{
    return processEventsUntil([&] { return collector.messages().size() >= count; }, timeoutMs);
}

TEST(TrapForwarder, UdpDatagramPerTrapInListOrder)
{
    UdpCollector collector;
    Reports reports;
    // An empty MIB must give the same text as none at all, because expectedMessage() passes a null
    // name list.
    const ISnmpMib noMibs;
    // The collector let the kernel choose its port, so the address is put together at run time.
    // The temporary string lives until the end of this declaration, long enough for target() to
    // convert it.
    TrapForwarder forwarder(target(("udp://127.0.0.1:" + std::to_string(collector.port())).c_str()), &noMibs,
                            reports.report());
    forwarder.start();
    forwarder.forward(records(1, 3));
    forwarder.forward(records(4, 5));
    ASSERT_TRUE(received(collector, 5));
    const std::vector<std::string> got = collector.messages();
    // Checked before indexing, and it also rules out duplicates.
    ASSERT_EQ(got.size(), 5u);
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(got[n - 1], expectedMessage(n)) << n;
    // A datagram can reach the collector before the forwarder has finished its own bookkeeping, so
    // the counters are read only once it is idle.
    EXPECT_TRUE(processEventsUntil([&] { return forwarder.idle(); }));
    EXPECT_EQ(forwarder.forwarded(), 5u);
    EXPECT_EQ(forwarder.dropped(), 0u);
    EXPECT_TRUE(reports.texts.isEmpty()) << reports.texts.join('\n').toStdString();
}

TEST(TrapForwarder, TcpFramesByOctetCounting)
{
    TcpCollector collector(6514);
    Reports reports;
    TrapForwarder forwarder(target("tcp://127.0.0.1:6514"), nullptr, reports.report());
    forwarder.start();
    forwarder.forward(records(1, 40));
    ASSERT_TRUE(received(collector, 40));
    // Correct messages alone would not reveal stray bytes after the last frame that was taken;
    // this does if they cannot begin a length.
    EXPECT_EQ(collector.framingError(), "");
    const std::vector<std::string> got = collector.messages();
    for (int n = 1; n <= 40; ++n)
        EXPECT_EQ(got[n - 1], expectedMessage(n)) << n;
    // All 40 frames have to share one connection instead of opening one per trap.
    EXPECT_EQ(collector.connections(), 1);
    EXPECT_TRUE(reports.texts.isEmpty()) << reports.texts.join('\n').toStdString();
}

// A collector that is down keeps the traps waiting; once it is up they all arrive, in order.
TEST(TrapForwarder, CollectorDownThenUpLosesNoTrap)
{
    Reports reports;
    // Uses a host name where the other tests use an address, so name lookup is covered too.
    // Nothing listens on the port yet.
    TrapForwarder forwarder(target("tcp://localhost:6515"), nullptr, reports.report());
    forwarder.setRetryDelays(20, 200);
    forwarder.start();
    forwarder.forward(records(1, 4));
    // Waiting for the first failure proves that the outage was noticed before more traps are
    // added.
    ASSERT_TRUE(processEventsUntil([&] { return reports.any(QStringLiteral("trying again")); }));
    EXPECT_TRUE(reports.texts.first().startsWith(QStringLiteral("Trap forwarding to tcp://localhost:6515: ")))
        << reports.texts.first().toStdString();
    forwarder.forward(records(5, 6));
    EXPECT_EQ(forwarder.forwarded(), 0u);
    // The four traps from before the failure and the two from after it: a failed attempt must not
    // use up a trap.
    EXPECT_EQ(forwarder.waiting(), 6u);

    TcpCollector collector(6515);
    ASSERT_TRUE(received(collector, 6));
    const std::vector<std::string> got = collector.messages();
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(got[n - 1], expectedMessage(n)) << n;
    EXPECT_TRUE(processEventsUntil([&] { return reports.any(QStringLiteral("resumed")); }));
    // Further attempts may fail before the collector is up, but they must not repeat the message.
    EXPECT_EQ(reports.count(QStringLiteral("trying again")), 1) << "one report per outage";
    EXPECT_EQ(forwarder.dropped(), 0u);
    EXPECT_TRUE(forwarder.connected());
}

// The queue is bounded: what does not fit is dropped and counted, what fits arrives.
TEST(TrapForwarder, DropsPastTheBoundAreCounted)
{
    Reports reports;
    // The last argument limits the queue to 3 traps.
    TrapForwarder forwarder(target("tcp://127.0.0.1:6516"), nullptr, reports.report(), 3);
    forwarder.setRetryDelays(20, 200);
    forwarder.start();
    forwarder.forward(records(1, 5));
    // Of five traps three fit and two are dropped. The count is checked right after the call, so
    // forward() itself has to do the counting. Trap 6 then finds the queue still full and makes it
    // three.
    EXPECT_EQ(forwarder.dropped(), 2u);
    forwarder.forward(records(6, 6));
    EXPECT_EQ(forwarder.dropped(), 3u);
    EXPECT_EQ(forwarder.waiting(), 3u);
    // Drops happened in two separate calls, yet the full queue is reported once.
    EXPECT_EQ(reports.count(QStringLiteral("3 traps wait for the collector; further traps are dropped")), 1)
        << reports.texts.join('\n').toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return reports.any(QStringLiteral("trying again")); }));

    TcpCollector collector(6516);
    ASSERT_TRUE(received(collector, 3));
    ASSERT_TRUE(processEventsUntil([&] { return reports.any(QStringLiteral("resumed")); }));
    // The total covers both calls: 2 + 1 = 3.
    EXPECT_TRUE(reports.any(QStringLiteral("resumed; 3 traps were dropped meanwhile")))
        << reports.texts.join('\n').toStdString();
    const std::vector<std::string> got = collector.messages();
    ASSERT_EQ(got.size(), 3u);
    // The oldest traps are the ones kept; a full queue turns away new arrivals and does not push
    // out waiting ones.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(got[n - 1], expectedMessage(n)) << n;

    // With room again, traps go through.
    forwarder.forward(records(7, 7));
    ASSERT_TRUE(received(collector, 4));
    EXPECT_EQ(collector.messages()[3], expectedMessage(7));
    // The counter is a running total that recovery does not reset.
    EXPECT_EQ(forwarder.dropped(), 3u);
}

// A collector that closes the connection (a restart) is noticed before the next trap is written
// into the dead connection; the trap waits for the new one.
TEST(TrapForwarder, CollectorRestartLosesNoTrap)
{
    Reports reports;
    TrapForwarder forwarder(target("tcp://127.0.0.1:6517"), nullptr, reports.report());
    forwarder.setRetryDelays(20, 200);
    forwarder.start();
    {
        // Its destructor at the end of the block closes both the connection and the listening
        // port, which plays the part of the collector going down.
        TcpCollector first(6517);
        forwarder.forward(records(1, 2));
        // Makes sure traps 1 and 2 are delivered before the shutdown, so the second collector can
        // expect 3 and 4 alone.
        ASSERT_TRUE(received(first, 2));
    }
    forwarder.forward(records(3, 4));
    // The second collector is opened only after the loss was reported; otherwise a quick reconnect
    // could hide whether it was noticed.
    ASSERT_TRUE(processEventsUntil([&] { return reports.any(QStringLiteral("trying again")); }));
    TcpCollector second(6517);
    ASSERT_TRUE(received(second, 2));
    EXPECT_EQ(second.messages()[0], expectedMessage(3));
    EXPECT_EQ(second.messages()[1], expectedMessage(4));
}

TEST(TrapForwarder, StoppedForwarderTakesNothingAndTellsNothing)
{
    Reports reports;
    auto forwarder = std::make_unique<TrapForwarder>(target("tcp://127.0.0.1:6518"), nullptr, reports.report());
    forwarder->setRetryDelays(20, 200);
    forwarder->start();
    forwarder->forward(records(1, 2));
    // Stopping has to discard the two waiting traps and make the next forward() a no-op, which is
    // why waiting() is 0 after three traps were handed over.
    forwarder->requestStop();
    forwarder->forward(records(3, 3));
    EXPECT_EQ(forwarder->waiting(), 0u);
    // Once its job has returned nothing can be sent any more.
    ASSERT_TRUE(processEventsUntil([] { return Jobs::workersAlive() == 0; }));
    // Opened on the very port the forwarder was aiming at, so anything still trying to send would
    // find a listener.
    TcpCollector collector(6518);
    // Runs events that are still pending, so a late report would show up in the check below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(collector.messages().empty());
    EXPECT_TRUE(reports.texts.isEmpty()) << reports.texts.join('\n').toStdString();
}

// Debian's rsyslog reads every forwarded trap as RFC 5424, over UDP and over TCP, with the
// structured data's values as they were in the trap.
TEST(TrapForwarder, RsyslogParsesEveryTrap)
{
    // The constructor returns only when both inputs listen. That matters most for UDP, where a
    // datagram sent too early would be lost without notice.
    Rsyslog rsyslog(5514);
    Reports reports;
    TrapForwarder udp(target("udp://127.0.0.1:5514"), nullptr, reports.report());
    TrapForwarder tcp(target("tcp://127.0.0.1:5514"), nullptr, reports.report());
    udp.start();
    tcp.start();
    // Each transport gets its own range of numbers, so a missing number also tells which one
    // failed.
    udp.forward(records(1, 3));
    tcp.forward(records(4, 6));
    ASSERT_TRUE(processEventsUntil([&] { return rsyslog.lines().size() >= 6; }, 30000)) << rsyslog.log();
    EXPECT_TRUE(reports.texts.isEmpty()) << reports.texts.join('\n').toStdString();

    const std::vector<std::string> lines = rsyslog.lines();
    ASSERT_EQ(lines.size(), 6u);
    // Indexed directly by trap number, with slot 0 unused. The order of lines is not checked,
    // since two independent connections feed the same file.
    std::vector<bool> seen(7, false);
    for (const std::string& line : lines) {
        QJsonParseError error;
        const QJsonObject got = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
        const QJsonObject sd = got[QStringLiteral("sd")].toObject()[QStringLiteral("trap@32473")].toObject();
        // A missing or non-numeric value becomes 0, which the range check below rejects before it
        // can be used as an index.
        const int n = sd[QStringLiteral("timeticks")].toString().toInt();
        ASSERT_TRUE(n >= 1 && n <= 6) << line;
        seen[n] = true;
        const TrapObject sent = trap(n);
        EXPECT_EQ(got[QStringLiteral("raw")].toString().toStdString(), expectedMessage(n));
        EXPECT_EQ(got[QStringLiteral("version")].toString(), QStringLiteral("1"));
        // Trap 1 has generic code 1 and severity 5, so 128 + 5 = 133; trap 2 has severity 4 and
        // gives 132.
        EXPECT_EQ(got[QStringLiteral("pri")].toString().toInt(), 16 * 8 + trapSyslog::severity(sent.genTrap)) << line;
        EXPECT_EQ(got[QStringLiteral("app")].toString(), QStringLiteral("vireo-nms"));
        EXPECT_EQ(got[QStringLiteral("msgid")].toString(), QStringLiteral("trap"));
        EXPECT_EQ(got[QStringLiteral("procid")].toString(), QString::number(QCoreApplication::applicationPid()));
        EXPECT_EQ(sd[QStringLiteral("source")].toString(), sent.host);
        EXPECT_EQ(sd[QStringLiteral("enterprise")].toString(), sent.enterprise);
        EXPECT_EQ(sd[QStringLiteral("bindings")].toString(), QStringLiteral("2"));
        EXPECT_EQ(sd[QStringLiteral("name.2")].toString(), sent.mibOID[1]);
        // Compared with the value before escaping, so this holds only if the escapes written by
        // the forwarder are undone exactly by an independent parser.
        EXPECT_EQ(sd[QStringLiteral("value.2")].toString(), sent.mibValue[1]) << line;
        EXPECT_FALSE(sd.contains(QStringLiteral("community")));
        EXPECT_TRUE(got[QStringLiteral("msg")].toString().contains(QStringLiteral(" from ") + sent.host +
                                                                     QStringLiteral(": ifIndex.2=")))
            << line;
    }
    // Together with the check for exactly six lines, this shows that each trap arrived once and
    // none twice.
    for (int n = 1; n <= 6; ++n)
        EXPECT_TRUE(seen[n]) << "trap " << n << " never reached rsyslog";
}

} // namespace
