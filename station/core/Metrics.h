#pragma once

// What the station knows, as Prometheus reads it: a plain snapshot taken on the GUI thread, and
// its rendering in Prometheus' text exposition format (version 0.0.4).

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct DeviceMetrics {
    QString address;
    QString name;
    bool up = false;     // the device list's status is "up"
    bool snmpUp = false; // the last poll got an SNMP answer
    // The last echo's round-trip time; none when the last echo got no answer (or none was sent).
    std::optional<double> rttSeconds;
    // The agent's sysUpTime at the last poll that read it; none when no poll did.
    std::optional<double> sysUpTimeSeconds;
};

struct MetricsSnapshot {
    std::vector<DeviceMetrics> devices; // the device list, in its order
    // How long the last polling pass took; none before the first pass has ended.
    std::optional<double> pollPassDurationSeconds;
    std::uint64_t trapsReceived = 0;
    std::uint64_t trapsDropped = 0;
    std::uint64_t notificationsMalformed = 0;
    std::uint64_t snmpv3Refused = 0;
};

// The snapshot as a /metrics page: each metric with its HELP and TYPE lines, label values escaped
// (backslash, double quote, line feed), UTF-8. A value the snapshot does not know is left out,
// never shown as 0. vireo_devices is the number of devices in the snapshot.
QByteArray renderMetrics(const MetricsSnapshot& snapshot);

// The content type of the page.
inline constexpr char metricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";

// An address and port to listen on.
struct ListenAddress {
    QHostAddress address;
    quint16 port = 0;
};

// Parses "ADDRESS:PORT": a dotted IPv4 address or an IPv6 address in brackets ("[::1]:9464"), a
// colon and a port from 1 to 65535. Host names are not taken (what a name resolves to can change
// under a listening server). On bad input returns none and puts a text naming the fault in `error`.
std::optional<ListenAddress> parseListenAddress(const QString& text, QString* error = nullptr);
// "127.0.0.1:9464", "[::1]:9464".
QString listenAddressText(const ListenAddress& address);
