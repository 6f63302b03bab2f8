#pragma once

#include "core/Metrics.h"

#include <functional>
#include <memory>

class QHttpServer;

// The station's metrics page for Prometheus: an HTTP server (Qt HTTP Server) that answers GET
// /metrics with the rendered snapshot and 404 to any other path. It lives on the GUI thread and
// takes the snapshot there, from the provider, for each request: nothing waits for a job.
//
// The page is plain HTTP without a login, as Prometheus exporters are: listen on a management
// address (or 127.0.0.1 behind a proxy), not on every interface of a machine that faces users.
// Connections are kept for further requests (Prometheus reuses its connection) but never without
// bound: at most maxConnections at once (more are closed at once) and each closed after
// idleTimeoutMs without a request, so clients that leave connections open cannot use up the
// station's descriptors.
class MetricsServer {
public:
    using Provider = std::function<MetricsSnapshot()>;

    static constexpr int maxConnections = 64;
    static constexpr int defaultIdleTimeoutMs = 90000;

    explicit MetricsServer(Provider provider);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Listens at the address, in place of where it listened before. Throws std::runtime_error
    // naming the address and the system's reason when it cannot (the address is taken or belongs
    // to no interface); it then listens nowhere.
    void listen(const ListenAddress& at);
    // Stops listening; open connections are closed.
    void close();
    bool listening() const { return port_ != 0; }
    // The port it listens on (the one the system chose for port 0); 0 when not listening.
    quint16 port() const { return port_; }
    // For connections accepted from now on (tests shorten it).
    void setIdleTimeoutMs(int ms) { idleTimeoutMs_ = ms; }

private:
    Provider provider_;
    int idleTimeoutMs_ = defaultIdleTimeoutMs;
    std::unique_ptr<QHttpServer> http_;
    quint16 port_ = 0;
};
