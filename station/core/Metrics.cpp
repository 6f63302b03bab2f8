/*
 * Renders a metrics snapshot as Prometheus text, and converts listen addresses from and to text.
 * Rendering appends to one byte array, family by family: the HELP and TYPE lines first, then the
 * samples, with a value that is not known skipped. Parsing splits the text into host and port,
 * checks each strictly and stops at the first fault with a message for the user. Neither half
 * keeps state between calls.
 */
#include "core/Metrics.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <functional>

namespace {

// A sample value as Prometheus reads it: the shortest text that reads back as the same double.
void appendValue(QByteArray& out, double value)
{
    // to_chars would write "nan" and "inf", so the spellings of the format are set by hand here
    // and below.
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "+Inf" : "-Inf";
        return;
    }
    char text[32];
    // The shortest form of a double fits well within 32 characters. to_chars writes no terminating
    // zero, so the length comes from the end pointer it returns.
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr - text);
}

// Counters have an overload of their own so that they stay whole numbers: as a double, a count
// above 2^53 could lose its last digits.
void appendValue(QByteArray& out, std::uint64_t value)
{
    out += QByteArray::number(static_cast<qulonglong>(value));
}

// A label value between its double quotes: backslash, double quote and line feed escaped.
void appendLabelValue(QByteArray& out, const QString& value)
{
    // Going byte by byte is sound in UTF-8, where each byte of a multi-byte character is 0x80 or
    // above and cannot be mistaken for one of the escaped characters.
    for (const char c : value.toUtf8()) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
}

// Name and help go out unescaped, so they must hold no backslash or line feed; the callers here
// pass plain literals.
void appendFamily(QByteArray& out, const char* name, const char* type, const char* help)
{
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// The type of the value picks the appendValue overload: double for gauges, 64-bit integer for
// counts.
template <class V>
void appendSample(QByteArray& out, const char* name, V value)
{
    out += name;
    out += ' ';
    appendValue(out, value);
    out += '\n';
}

// One sample per device that knows the value.
void appendDeviceFamily(QByteArray& out, const MetricsSnapshot& snapshot, const char* name, const char* help,
                        const std::function<std::optional<double>(const DeviceMetrics&)>& value)
{
    // The heading lines are written even when no device has a value, so the family stays visible
    // on the page.
    appendFamily(out, name, "gauge", help);
    for (const DeviceMetrics& device : snapshot.devices) {
        const std::optional<double> v = value(device);
        if (!v)
            continue;
        out += name;
        out += "{address=\"";
        appendLabelValue(out, device.address);
        out += "\",name=\"";
        appendLabelValue(out, device.name);
        out += "\"} ";
        appendValue(out, *v);
        out += '\n';
    }
}

} // namespace

QByteArray renderMetrics(const MetricsSnapshot& snapshot)
{
    QByteArray out;
    // A size guess that saves regrowing, not a limit: 10 devices reserve 1024 + 4000 = 5024 bytes,
    // and longer names just make the array grow.
    out.reserve(1024 + static_cast<qsizetype>(snapshot.devices.size()) * 400);
    // The format wants all samples of a family together, so the device list is walked once per
    // family rather than once per device.
    appendDeviceFamily(out, snapshot, "vireo_device_up", "Whether the device list shows the device up (1) or down (0).",
                       [](const DeviceMetrics& d) { return std::optional<double>(d.up ? 1 : 0); });
    appendDeviceFamily(out, snapshot, "vireo_device_snmp_up", "Whether the last poll got an SNMP answer from the device.",
                       [](const DeviceMetrics& d) { return std::optional<double>(d.snmpUp ? 1 : 0); });
    appendDeviceFamily(out, snapshot, "vireo_device_rtt_seconds",
                       "Round-trip time of the last echo to the device, when it was answered.",
                       [](const DeviceMetrics& d) { return d.rttSeconds; });
    appendDeviceFamily(out, snapshot, "vireo_device_sysuptime_seconds",
                       "The device's sysUpTime at the last poll that read it.",
                       [](const DeviceMetrics& d) { return d.sysUpTimeSeconds; });

    appendFamily(out, "vireo_poll_pass_duration_seconds", "gauge", "Duration of the last polling pass.");
    // Before the first pass has ended the family has its heading but no sample, so a missing
    // duration is not read as 0 seconds.
    if (snapshot.pollPassDurationSeconds)
        appendSample(out, "vireo_poll_pass_duration_seconds", *snapshot.pollPassDurationSeconds);
    appendFamily(out, "vireo_devices", "gauge", "Number of devices in the device list.");
    // The cast selects the integer overload whatever type size() returns.
    appendSample(out, "vireo_devices", static_cast<std::uint64_t>(snapshot.devices.size()));
    appendFamily(out, "vireo_traps_received_total", "counter", "Traps received since the station started.");
    appendSample(out, "vireo_traps_received_total", snapshot.trapsReceived);
    appendFamily(out, "vireo_traps_dropped_total", "counter",
                 "Traps dropped because they came faster than the station could take them in.");
    appendSample(out, "vireo_traps_dropped_total", snapshot.trapsDropped);
    appendFamily(out, "vireo_notifications_malformed_total", "counter",
                 "Datagrams on the trap port that were no well-formed notification.");
    appendSample(out, "vireo_notifications_malformed_total", snapshot.notificationsMalformed);
    appendFamily(out, "vireo_snmpv3_refused_total", "counter",
                 "SNMPv3 notifications the station's engine refused (unknown user, wrong digest, ...).");
    appendSample(out, "vireo_snmpv3_refused_total", snapshot.snmpv3Refused);
    return out;
}

namespace {

const QString example = QStringLiteral("127.0.0.1:9464");

// Fills in the message only when the caller asked for one. The result is the same each time, and
// the parser below returns its own nullopt.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Four decimal numbers of 0 to 255 joined by points, without leading zeros (which some readers
// take as octal).
bool dottedIPv4(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(0|[1-9][0-9]{0,2})(\\.(0|[1-9][0-9]{0,2})){3}$"));
    if (!form.match(text).hasMatch())
        return false;
    for (const QString& part : text.split(QLatin1Char('.')))
        if (part.toInt() > 255)
            return false;
    return true;
}

} // namespace

std::optional<ListenAddress> parseListenAddress(const QString& text, QString* error)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        fail(error, QStringLiteral("No address to listen on: give ADDRESS:PORT, such as %1").arg(example));
        return std::nullopt;
    }
    ListenAddress result;
    QString host;
    QString port;
    // An IPv6 address has colons of its own, so the brackets mark where it ends and the port
    // begins.
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close < 0) {
            fail(error, QStringLiteral("'%1' lacks the ']' that ends the IPv6 address").arg(t));
            return std::nullopt;
        }
        // In "[::1]:9464" the bracket closes at index 4: the host is the 3 characters from index
        // 1, and the port starts at index 6.
        host = t.mid(1, close - 1);
        // The length is tested first, so "[::1]" with nothing after it is never indexed past its
        // end.
        if (close + 1 >= t.size() || t[close + 1] != QLatin1Char(':')) {
            fail(error, QStringLiteral("'%1' has no port: give ADDRESS:PORT, such as [::1]:9464").arg(t));
            return std::nullopt;
        }
        port = t.mid(close + 2);
        if (!result.address.setAddress(host) || result.address.protocol() != QAbstractSocket::IPv6Protocol) {
            fail(error, QStringLiteral("'%1' is not an IPv6 address").arg(host));
            return std::nullopt;
        }
    } else {
        // Splitting at the last colon leaves "::1" as the host of an unbracketed "::1:9464". The
        // colon still in it brings the hint about brackets below, which helps more than a plain
        // refusal.
        const qsizetype colon = t.lastIndexOf(QLatin1Char(':'));
        if (colon < 0) {
            fail(error, QStringLiteral("'%1' has no port: give ADDRESS:PORT, such as %2").arg(t, example));
            return std::nullopt;
        }
        host = t.left(colon);
        port = t.mid(colon + 1);
        if (host.contains(QLatin1Char(':'))) {
            fail(error, QStringLiteral("'%1' is not an IPv4 address (an IPv6 address goes in brackets: [::1]:9464)").arg(host));
            return std::nullopt;
        }
        // The strict form is checked first, so QHostAddress gets to read only four full decimal
        // parts, not the other spellings it may accept.
        if (!dottedIPv4(host) || !result.address.setAddress(host)) {
            fail(error, QStringLiteral("'%1' is not an IPv4 address (a host name is not taken; give the address "
                                       "of the interface to listen on, or 0.0.0.0 for all)")
                            .arg(host));
            return std::nullopt;
        }
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    // At most five digits means toInt cannot overflow. Signs, blanks, an empty port or a longer
    // number become 0 and fall to the range check, as 70000 does by its value.
    const int number = digits.match(port).hasMatch() ? port.toInt() : 0;
    if (number < 1 || number > 65535) {
        fail(error, QStringLiteral("'%1' in '%2' is not a port from 1 to 65535").arg(port, t));
        return std::nullopt;
    }
    result.port = static_cast<quint16>(number);
    return result;
}

QString listenAddressText(const ListenAddress& address)
{
    // The brackets go back on for IPv6, so that the port stays distinguishable and
    // parseListenAddress can read the text again.
    const QString host = address.address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.address.toString() + QLatin1Char(']')
                             : address.address.toString();
    return host + QLatin1Char(':') + QString::number(address.port);
}
