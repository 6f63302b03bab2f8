/*
 * Builds the syslog text of a trap from its fields alone, without sending anything or keeping
 * state. message() writes the header, then the structured data, then the line for people, and the
 * small helpers above it each make one of these pieces valid. The trap's OID and its name are
 * worked out once and used twice, as parameters and as the start of the readable line.
 * octetCounted() is a separate last step, applied to the finished bytes when they go onto a
 * stream.
 */
#include "traps/TrapForwardFormat.h"

#include "mib/MibNodeList.h"
#include "traps/TrapObject.h"

#include <QCoreApplication>
#include <QSysInfo>

namespace {

// A header field: printable US-ASCII only, at most `limit` characters; "-" (the nil value) when
// nothing is left.
QByteArray headerField(const QString& text, int limit)
{
    QByteArray out;
    for (const QChar c : text) {
        // Spaces go too, since a space ends a header field: "my host" becomes "myhost".
        if (c.unicode() >= 33 && c.unicode() <= 126 && out.size() < limit)
            out += static_cast<char>(c.unicode());
    }
    return out.isEmpty() ? QByteArray("-") : out;
}

// "2024-03-05T14:07:09.250+01:00"; "-" for an unknown or unwritable time.
QByteArray timestamp(const QDateTime& at)
{
    if (!at.isValid())
        return "-";
    const QDate d = at.date();
    const QTime t = at.time();
    // The year has exactly four digits in this format, so one outside 0 to 9999 cannot be written.
    if (d.year() < 0 || d.year() > 9999)
        return "-";
    const QByteArray out = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(), d.month(), d.day(),
                                             t.hour(), t.minute(), t.second(), t.msec())
                               .toLatin1();
    const int offset = at.offsetFromUtc();
    if (offset == 0)
        return out + 'Z';
    // The sign is taken off before dividing, so that it is written once and both parts are
    // positive: -12600 s gives 210 minutes, written "-03:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return out + QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60).toLatin1();
}

// One SD-PARAM, with a space before it: name="value", the value's '"', '\' and ']' escaped.
void appendParam(QByteArray& out, const char* name, const QString& value)
{
    out += ' ';
    out += name;
    out += "=\"";
    // Going byte by byte cannot split a character: in UTF-8 the bytes of a non-ASCII character are
    // all above 0x7F, so none equals one of the three escaped ones.
    for (const char c : value.toUtf8()) {
        if (c == '"' || c == '\\' || c == ']')
            out += '\\';
        out += c;
    }
    out += '"';
}

void appendParam(QByteArray& out, const QByteArray& name, const QString& value)
{
    appendParam(out, name.constData(), value);
}

// The name the loaded MIBs give an OID; empty when none does.
QString nameOf(const MibNodeList* names, const QString& oid)
{
    if (!names || oid.isEmpty())
        return QString();
    const QString name = names->nameOf(oid).trimmed();
    // A lookup that gives back the OID itself counts as no name, so the name parameters are left
    // out instead of repeating the number.
    return name == oid ? QString() : name;
}

// The generic code as a number; text that is no number gives -1, which the callers treat as none
// of the known codes.
int genericCode(const QString& genTrap)
{
    bool ok = false;
    const int code = genTrap.toInt(&ok);
    return ok ? code : -1;
}

// Control characters as spaces, so the line stays one line wherever it is shown.
QString oneLine(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    return text;
}

QString shortened(const QString& text, qsizetype limit)
{
    return text.size() <= limit ? text : text.left(limit) + QStringLiteral("...");
}

// "linkDown from 10.10.10.4: ifIndex.2=2, ifDescr.2=eth1 (+3 more)".
QString readableLine(const TrapObject& trap, const QString& trapName, const QString& oid)
{
    constexpr qsizetype shownBindings = 3;
    constexpr qsizetype valueLimit = 64;
    QString what = trapName;
    if (what.isEmpty()) {
        const int code = genericCode(trap.genTrap);
        // Without a name from the MIBs, codes 0 to 5 still have a text of their own; the others
        // show the OID if there is one.
        what = code >= 0 && code <= 5 ? trapGridCodeText(trap.genTrap, trap.specTrap)
               : oid.isEmpty()        ? QStringLiteral("trap")
                                      : QStringLiteral("trap ") + oid;
    }
    QString line = what + QStringLiteral(" from ") + trap.host;
    const qsizetype count = trap.mibOID.size();
    for (qsizetype i = 0; i < count && i < shownBindings; ++i)
        line += (i == 0 ? QStringLiteral(": ") : QStringLiteral(", ")) + trap.mibOID[i] + QLatin1Char('=') +
                shortened(trap.mibValue.value(i), valueLimit);
    // With five bindings, three are shown and this adds "(+2 more)".
    if (count > shownBindings)
        line += QStringLiteral(" (+%1 more)").arg(count - shownBindings);
    return oneLine(line);
}

bool plainAscii(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) > 0x7F)
            return false;
    return true;
}

} // namespace

SyslogOrigin SyslogOrigin::local()
{
    return SyslogOrigin {QSysInfo::machineHostName(), QCoreApplication::applicationPid()};
}

namespace trapSyslog {

// Code 6 and the -1 of an unreadable code fall to the default, notice.
int severity(const QString& genTrap)
{
    constexpr int warning = 4;
    constexpr int notice = 5;
    switch (genericCode(genTrap)) {
    case 2: // linkDown
    case 4: // authenticationFailure
    case 5: // egpNeighborLoss
        return warning;
    default:
        return notice;
    }
}

QString trapOid(const TrapObject& trap)
{
    const int code = genericCode(trap.genTrap);
    // The OIDs count from 1 and the codes from 0: linkDown, code 2, ends in .5.3.
    if (code >= 0 && code <= 5)
        return QStringLiteral("1.3.6.1.6.3.1.1.5.%1").arg(code + 1);
    // Enterprise 1.3.6.1.4.1.32473 with specific code 7 gives 1.3.6.1.4.1.32473.0.7. An empty
    // enterprise gives an empty OID, not one that starts with a point.
    if (code == 6 && !trap.enterprise.isEmpty())
        return trap.enterprise + QStringLiteral(".0.") + trap.specTrap;
    return QString();
}

QByteArray message(const TrapObject& trap, const SyslogOrigin& origin, const MibNodeList* names)
{
    QByteArray out;
    out.reserve(512);
    // Facility 16 with severity 4 gives 16 * 8 + 4 = 132, written "<132>1 "; a notice gives 133.
    out += '<' + QByteArray::number(facility * 8 + severity(trap.genTrap)) + ">1 ";
    out += timestamp(trap.arTime.at) + ' ';
    out += headerField(origin.hostName, 255) + ' ';
    out += appName;
    out += ' ' + QByteArray::number(origin.processId) + ' ';
    out += messageId;

    out += " [";
    out += structuredDataId;
    appendParam(out, "source", trap.host);
    appendParam(out, "port", QString::number(trap.port));
    appendParam(out, "version", trapVersionText(trap.version));
    // One of the two is enough to write both, so the other may appear with an empty value.
    if (!trap.userName.isEmpty() || !trap.securityLevel.isEmpty()) {
        appendParam(out, "user", trap.userName);
        appendParam(out, "level", trap.securityLevel);
    }
    appendParam(out, "enterprise", trap.enterprise);
    if (const QString name = nameOf(names, trap.enterprise); !name.isEmpty())
        appendParam(out, "enterprise-name", name);
    const QString oid = trapOid(trap);
    const QString trapName = nameOf(names, oid);
    if (!oid.isEmpty()) {
        appendParam(out, "trap-oid", oid);
        if (!trapName.isEmpty())
            appendParam(out, "trap-name", trapName);
    }
    appendParam(out, "generic", trap.genTrap);
    appendParam(out, "specific", trap.specTrap);
    appendParam(out, "timeticks", QString::number(trap.timeTicks));
    appendParam(out, "bindings", QString::number(trap.mibOID.size()));
    for (qsizetype i = 0; i < trap.mibOID.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        appendParam(out, "name." + n, trap.mibOID[i]);
        // value() gives an empty string past the end, so a binding without a value text is still
        // listed and the numbers stay in step with "bindings".
        appendParam(out, "value." + n, trap.mibValue.value(i));
    }
    out += "] ";

    const QByteArray line = readableLine(trap, trapName, oid).toUtf8();
    if (!plainAscii(line))
        out += "\xEF\xBB\xBF";
    out += line;
    return out;
}

// The length is that of the UTF-8 bytes, the byte order mark included, so this has to be applied
// after the message is complete.
QByteArray octetCounted(const QByteArray& message)
{
    return QByteArray::number(message.size()) + ' ' + message;
}

} // namespace trapSyslog
