/*
 * Serves the rendered metrics over HTTP from a listening socket that limits its connections.
 * listen builds a new HTTP server with its routes, binds the socket and only then stores the
 * server and port as members. A request for the page calls the provider, renders its snapshot and
 * sends it back. The socket counts open connections and gives each an idle timer before passing it
 * on.
 */
#include "core/MetricsServer.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <exception>
#include <stdexcept>

using StatusCode = QHttpServerResponder::StatusCode;

namespace {

// The listening socket: bounds the connections it hands to the HTTP server, in number and in the
// time each may sit idle.
class BoundedTcpServer : public QTcpServer {
public:
    BoundedTcpServer(int idleTimeoutMs, QObject* parent) : QTcpServer(parent), idleTimeoutMs_(idleTimeoutMs) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        // The count is tested before it is raised, so with 64 connections open the next one is
        // aborted.
        if (!socket->setSocketDescriptor(descriptor) || open_ >= MetricsServer::maxConnections) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        ++open_;
        // The count falls when the socket object is destroyed, not when the peer disconnects, so
        // it covers sockets still being torn down.
        connect(socket, &QObject::destroyed, this, [this] { --open_; });
        // The HTTP server lets a socket go once it is disconnected.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(idleTimeoutMs_);
        connect(idle, &QTimer::timeout, socket, &QTcpSocket::disconnectFromHost);
        // Bytes in either direction restart the timer, so a long answer that is still being sent
        // does not count as idle.
        connect(socket, &QIODevice::readyRead, idle, qOverload<>(&QTimer::start));
        connect(socket, &QIODevice::bytesWritten, idle, qOverload<>(&QTimer::start));
        idle->start();
        addPendingConnection(socket);
    }

private:
    const int idleTimeoutMs_;
    int open_ = 0;
};

} // namespace

MetricsServer::MetricsServer(Provider provider) : provider_(std::move(provider)) {}

// Defined here because unique_ptr needs the full QHttpServer type to delete it, and the header
// only declares it.
MetricsServer::~MetricsServer() = default;

void MetricsServer::listen(const ListenAddress& at)
{
    // Closing first frees the old port, so the same address can be listened on again.
    close();
    auto http = std::make_unique<QHttpServer>();
    // The handler uses this object's provider, and the server holding the handler is owned by this
    // object.
    http->route(QStringLiteral("/metrics"), QHttpServerRequest::Method::Get, [this](const QHttpServerRequest&) {
        try {
            return QHttpServerResponse(QByteArray(metricsContentType), renderMetrics(provider_()), StatusCode::Ok);
        } catch (const std::exception& e) {
            // Nothing escapes into Qt: the scrape fails and says why.
            return QHttpServerResponse(QByteArray("text/plain; charset=utf-8"),
                                       QByteArray("The metrics could not be taken: ") + e.what() + '\n',
                                       StatusCode::InternalServerError);
        }
    });
    http->setMissingHandler([](const QHttpServerRequest&, QHttpServerResponder&& responder) {
        responder.write(QByteArray("Not found. The metrics are at /metrics.\n"), QByteArray("text/plain; charset=utf-8"),
                        StatusCode::NotFound);
    });
    // Our own server socket, so a failure to bind is known with its reason.
    auto* tcp = new BoundedTcpServer(idleTimeoutMs_, http.get());
    // On a throw, the local server goes and takes its child socket along; the members stay as
    // close left them.
    if (!tcp->listen(at.address, at.port))
        throw std::runtime_error(QStringLiteral("Metrics cannot listen on %1: %2")
                                     .arg(listenAddressText(at), tcp->errorString())
                                     .toStdString());
    http->bind(tcp);
    port_ = tcp->serverPort();
    http_ = std::move(http);
}

void MetricsServer::close()
{
    http_.reset();
    port_ = 0;
}
