// The metrics page served over HTTP, and Debian's Prometheus scraping it (private network namespace).

#include "core/EventLoopWait.h"
#include "core/MetricsServer.h"
#include "support/HttpGet.h"
#include "support/Prometheus.h"

#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

using namespace vireo::test;

namespace {

// A GET from another thread while this one, the GUI thread, runs the server's event loop.
HttpReply served(const std::string& address, int port, const std::string& path)
{
    // The server answers from this thread's event loop, so a blocking GET made here would wait for
    // a reply that can't be sent. The lambda copies its arguments for use on the other thread. Its
    // timeout of 20000 is below the 30000 given to the loop, so the GET gives up first and get()
    // doesn't block for long.
    auto reply = std::async(std::launch::async, [=] { return httpGet(address, port, path, 20000); });
    // A wait of zero seconds only asks whether the reply is there; a longer one would stop the
    // event loop.
    processEventsUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000);
    return reply.get();
}

// One device with all its values and one left at the defaults, to tell known from unknown values.
// The name reads core "sw1"\a and so holds two characters that labels must escape. The trap count
// is the only input, by which a test can tell a fresh snapshot from an earlier one.
MetricsSnapshot station(std::uint64_t traps)
{
    MetricsSnapshot s;
    DeviceMetrics core;
    core.address = QStringLiteral("10.10.10.4");
    core.name = QStringLiteral("core \"sw1\"\\a");
    core.up = true;
    core.snmpUp = true;
    core.rttSeconds = 0.0025;
    core.sysUpTimeSeconds = 864000.5;
    DeviceMetrics gone;
    gone.address = QStringLiteral("10.10.10.5");
    gone.name = QStringLiteral("unknown");
    s.devices = {core, gone};
    s.pollPassDurationSeconds = 0.75;
    s.trapsReceived = traps;
    return s;
}

// Counts the snapshots taken and notes on which thread. The provider keeps a pointer to this
// object, so the object has to outlive the server; the tests declare it first, which makes it the
// last to be destroyed.
struct Provided {
    int calls = 0;
    bool offGuiThread = false;
    std::uint64_t traps = 7;
    MetricsServer::Provider provider()
    {
        return [this] {
            ++calls;
            // Once true it stays true, so a single call from the wrong thread shows at the end.
            offGuiThread = offGuiThread || QThread::currentThread() != QCoreApplication::instance()->thread();
            return station(traps);
        };
    }
};

// Port 0 lets the system choose a free port, which the tests then read from server.port(). That
// way they don't collide over a fixed number.
ListenAddress loopback(quint16 port = 0)
{
    return ListenAddress {QHostAddress(QStringLiteral("127.0.0.1")), port};
}

TEST(MetricsServer, ServesTheSnapshotTakenOnTheGuiThreadForEachScrape)
{
    Provided provided;
    MetricsServer server(provided.provider());
    server.listen(loopback());
    ASSERT_TRUE(server.listening());

    HttpReply reply = served("127.0.0.1", server.port(), "/metrics");
    ASSERT_EQ(reply.status, 200) << reply.error;
    EXPECT_EQ(reply.headers["content-type"], "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_EQ(reply.body, renderMetrics(station(7)).toStdString());

    // The page is made again for every request: nothing is kept from the last one.
    provided.traps = 9;
    // A query string doesn't alter the path, so this is still the metrics page.
    reply = served("127.0.0.1", server.port(), "/metrics?x=1");
    ASSERT_EQ(reply.status, 200) << reply.error;
    EXPECT_NE(reply.body.find("\nvireo_traps_received_total 9\n"), std::string::npos);
    // One snapshot for each of the two requests.
    EXPECT_EQ(provided.calls, 2);
    EXPECT_FALSE(provided.offGuiThread);
}

// The path has to match whole and in lower case. A refused path must not cost a snapshot either,
// hence the zero calls.
TEST(MetricsServer, AnyOtherPathIsNotFound)
{
    Provided provided;
    MetricsServer server(provided.provider());
    server.listen(loopback());
    for (const char* path : {"/", "/metrics/", "/metricsx", "/metrics/x", "/api/v1/query", "/METRICS"}) {
        const HttpReply reply = served("127.0.0.1", server.port(), path);
        EXPECT_EQ(reply.status, 404) << path << " " << reply.error;
        EXPECT_EQ(reply.body.find("vireo_"), std::string::npos) << path;
    }
    EXPECT_EQ(provided.calls, 0);
}

// The exception is turned into a 500 reply with its text as the reason, so a scraper sees a
// failure and not an empty but valid page.
TEST(MetricsServer, FailingProviderAnswersAnErrorNotAPage)
{
    MetricsServer server([]() -> MetricsSnapshot { throw std::runtime_error("registry gone"); });
    server.listen(loopback());
    const HttpReply reply = served("127.0.0.1", server.port(), "/metrics");
    EXPECT_EQ(reply.status, 500) << reply.error;
    EXPECT_NE(reply.body.find("registry gone"), std::string::npos);
}

// A failed listen throws with address, port and the system's reason, leaves that server not
// listening, and doesn't disturb the one that holds the port.
TEST(MetricsServer, AddressThatCannotBeBoundIsNamedWithTheReason)
{
    Provided provided;
    MetricsServer first(provided.provider());
    first.listen(loopback());
    const quint16 taken = first.port();

    MetricsServer second(provided.provider());
    try {
        second.listen(loopback(taken));
        // FAIL records the failure and returns from the test; it throws nothing, so the handler
        // below can't mistake it for the expected error.
        FAIL() << "a port in use was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Metrics cannot listen on 127.0.0.1:" + std::to_string(taken) + ": "),
                  std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(second.listening());

    // An address of no interface here.
    try {
        second.listen(ListenAddress {QHostAddress(QStringLiteral("192.0.2.77")), 9464});
        FAIL() << "an address of no interface was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("192.0.2.77:9464"), std::string::npos) << e.what();
    }
    // The first one still serves.
    EXPECT_EQ(served("127.0.0.1", taken, "/metrics").status, 200);
}

// Listening again replaces the earlier socket: the old port gives status 0, meaning no HTTP answer
// at all, and the new one serves.
TEST(MetricsServer, ListensAgainElsewhereAndStops)
{
    Provided provided;
    MetricsServer server(provided.provider());
    server.listen(loopback());
    const quint16 before = server.port();
    server.listen(loopback());
    EXPECT_NE(server.port(), before);
    EXPECT_EQ(served("127.0.0.1", before, "/metrics").status, 0);
    EXPECT_EQ(served("127.0.0.1", server.port(), "/metrics").status, 200);
    // Read before close, since the port is needed to show that nobody answers there afterwards.
    const quint16 last = server.port();
    server.close();
    EXPECT_FALSE(server.listening());
    EXPECT_EQ(served("127.0.0.1", last, "/metrics").status, 0);
}

// A raw TCP connection to 127.0.0.1:port that sends nothing, made while the server's loop runs.
struct IdleConnection {
    // Owned by this object and closed in the destructor. A copy would close the same descriptor
    // twice, so the tests keep these objects as locals or behind unique_ptr.
    int fd = -1;
    explicit IdleConnection(int port)
    {
        // Non-blocking, so that connect returns at once and the server's loop can run while the
        // connection is being made.
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        // The socket becomes writable when the connect has ended. poll waits zero milliseconds,
        // which leaves the waiting to the event loop.
        EXPECT_TRUE(processEventsUntil([this] {
            pollfd p {fd, POLLOUT, 0};
            return ::poll(&p, 1, 0) > 0;
        }));
    }
    ~IdleConnection() { ::close(fd); }
    // The server closed (or reset) it.
    bool closedByServer() const
    {
        // Nothing to read means the connection is still open and silent; poll also reports an end
        // of stream as readable.
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        char c;
        // 0 is an orderly close and -1 a reset; either counts as closed. A received byte would
        // mean the server is still talking.
        return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
    }
};

TEST(MetricsServer, ConnectionsAreBoundedInNumberAndIdleTime)
{
    Provided provided;
    {
        MetricsServer server(provided.provider());
        server.listen(loopback());
        std::vector<std::unique_ptr<IdleConnection>> open;
        for (int i = 0; i < MetricsServer::maxConnections; ++i)
            open.push_back(std::make_unique<IdleConnection>(server.port()));
        // One more than the limit. The newcomer is the one dropped, and the loop below checks that
        // no older connection was given up for it.
        IdleConnection surplus(server.port());
        ASSERT_TRUE(processEventsUntil([&] { return surplus.closedByServer(); }));
        for (const auto& c : open)
            EXPECT_FALSE(c->closedByServer());
        // Once clients let their connections go, the page is served again.
        open.clear();
        // Tried repeatedly, because the server learns of the closed connections only as its loop
        // runs, and an early request may still find it full.
        EXPECT_TRUE(processEventsUntil([&] { return served("127.0.0.1", server.port(), "/metrics").status == 200; }));
    }
    MetricsServer server(provided.provider());
    // Shortened before listening, so the test doesn't have to sit out the normal idle time.
    server.setIdleTimeoutMs(200);
    server.listen(loopback());
    IdleConnection idle(server.port());
    EXPECT_TRUE(processEventsUntil([&] { return idle.closedByServer(); }));
}

// Debian's Prometheus scrapes the page and reads back what the snapshot says.
TEST(MetricsServer, PrometheusScrapesThePage)
{
    Provided provided;
    provided.traps = 1234;
    MetricsServer server(provided.provider());
    // A fixed port this time, since it has to match the target handed to Prometheus on the next
    // line.
    server.listen(loopback(9464));
    PrometheusServer prometheus(PrometheusOptions {{"127.0.0.1:9464"}});
    // Prometheus scrapes while this thread waits for it, so the wait has to keep the server's
    // event loop turning or no scrape would be answered.
    const auto pump = [](int ms) { processEventsFor(ms); };

    // Prometheus itself sets up to 1 after a successful scrape. The other values can't appear
    // before that, so this wait is the longest and ends the test if it fails.
    ASSERT_TRUE(prometheus.waitForValue("up{job=\"vireo\"}", 1, 60000, pump)) << prometheus.log();
    EXPECT_TRUE(prometheus.waitForValue("vireo_traps_received_total", 1234, 10000, pump));
    EXPECT_TRUE(prometheus.waitForValue("vireo_devices", 2, 10000, pump));
    EXPECT_TRUE(prometheus.waitForValue("vireo_device_up{address=\"10.10.10.5\"}", 0, 10000, pump));
    EXPECT_TRUE(prometheus.waitForValue("vireo_device_rtt_seconds{address=\"10.10.10.4\"}", 0.0025, 10000, pump));
    // The escaped name reads back as it was.
    const auto up = prometheus.query("vireo_device_up{address=\"10.10.10.4\"}");
    // Asserted before up[0] is read, as an empty result would be indexed out of range.
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].value, 1);
    EXPECT_EQ(up[0].labels.at("name"), "core \"sw1\"\\a");
    // A device whose echo went unanswered has no round-trip time, not one of 0.
    EXPECT_TRUE(prometheus.query("vireo_device_rtt_seconds{address=\"10.10.10.5\"}").empty());

    // A later scrape sees the station's new figures.
    provided.traps = 1300;
    // The old figure stays visible until the next scrape, so this wait is longer than those for
    // values already scraped.
    EXPECT_TRUE(prometheus.waitForValue("vireo_traps_received_total", 1300, 30000, pump));
}

} // namespace
