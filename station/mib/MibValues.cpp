/*
 * Turns node definitions and raw instance values into display text, and a typed enumeration label
 * back into its number. renderValue chooses by BER tag first and then by what the node offers:
 * names, a display hint, units, and for octets plain text before hexadecimal. The helpers that can
 * fail return false and leave their output text untouched, so renderValue can go on to the next
 * form. Nothing is kept between calls.
 */
#include "mib/MibValues.h"

#include "mib/MibNodeList.h"
#include "protocol/Ber.h"

#include <QStringList>

QString syntaxText(const MibNode& node)
{
    QString text = node.syntax;
    if (!node.enums.empty()) {
        QStringList names;
        for (const MibNamedNumber& n : node.enums)
            names << n.name + QLatin1Char('(') + QString::number(n.value) + QLatin1Char(')');
        // The space is left out when the node has no syntax text, so the braces then stand alone.
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QLatin1Char('{') + names.join(QStringLiteral(", "))
            + QLatin1Char('}');
    }
    return text;
}

QString statusText(int status)
{
    switch (status) {
    case MibStatusCurrent: return QStringLiteral("current");
    case MibStatusDeprecated: return QStringLiteral("deprecated");
    case MibStatusMandatory: return QStringLiteral("mandatory");
    case MibStatusOptional: return QStringLiteral("optional");
    case MibStatusObsolete: return QStringLiteral("obsolete");
    default: return QString();
    }
}

QString kindText(int kind)
{
    switch (kind) {
    case MibKindScalar: return QStringLiteral("scalar");
    case MibKindTable: return QStringLiteral("table");
    case MibKindRow: return QStringLiteral("row");
    case MibKindColumn: return QStringLiteral("column");
    case MibKindNotification: return QStringLiteral("notification");
    case MibKindGroup: return QStringLiteral("group");
    case MibKindCompliance: return QStringLiteral("compliance");
    case MibKindCapabilities: return QStringLiteral("capabilities");
    default: return QStringLiteral("node");
    }
}

QString indexText(const MibNode& row)
{
    if (row.kind != MibKindRow)
        return QString();
    QStringList names = row.index;
    // SMIv2 allows IMPLIED on the last index object only, so the one flag is enough to mark it.
    if (row.impliedIndex && !names.isEmpty())
        names.last() = QStringLiteral("IMPLIED ") + names.last();
    const QString index = names.join(QStringLiteral(", "));
    if (row.augments.isEmpty())
        return index;
    return QStringLiteral("AUGMENTS ") + row.augments + (index.isEmpty() ? QString() : QStringLiteral(": ") + index);
}

QString timeTicksText(std::uint32_t ticks)
{
    // Ticks are hundredths of a second: 8640000 make a day, 360000 an hour, 6000 a minute. For
    // 12345 that is 2 minutes, 3 seconds and 45 hundredths, shown as "(12345) 0:02:03.45".
    const std::uint32_t days = ticks / 8640000, hours = ticks / 360000 % 24, minutes = ticks / 6000 % 60,
                        seconds = ticks / 100 % 60, hundredths = ticks % 100;
    QString text = QStringLiteral("(%1) ").arg(ticks);
    if (days > 0)
        text += QStringLiteral("%1 %2, ").arg(days).arg(days == 1 ? QStringLiteral("day") : QStringLiteral("days"));
    return text
        + QStringLiteral("%1:%2:%3.%4")
              .arg(hours)
              .arg(minutes, 2, 10, QLatin1Char('0'))
              .arg(seconds, 2, 10, QLatin1Char('0'))
              .arg(hundredths, 2, 10, QLatin1Char('0'));
}

QString hexText(QByteArrayView octets)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(octets.size() * 3);
    for (qsizetype i = 0; i < octets.size(); ++i) {
        // char may be signed; without the cast an octet from 0x80 up could give a negative index
        // into digits.
        const auto b = static_cast<unsigned char>(octets[i]);
        if (i)
            text += QLatin1Char(' ');
        text += QLatin1Char(digits[b >> 4]);
        text += QLatin1Char(digits[b & 0x0F]);
    }
    return text;
}

namespace {

// Text as it stands when it is UTF-8 with no control characters but tab, CR and LF.
bool printable(QByteArrayView octets, QString& text)
{
    // Octets from 0x80 up pass here and are judged by the UTF-8 decoding below.
    for (char c : octets) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F)
            return false;
    }
    QString decoded = QString::fromUtf8(octets);
    // Decoding puts this character where the UTF-8 is broken; text that really contains it is
    // refused as well. Empty input passes as empty text.
    if (decoded.contains(QChar::ReplacementCharacter))
        return false;
    text = std::move(decoded);
    return true;
}

// Only hexadecimal is padded to `digits`; the other formats ignore it. An unlisted format gives
// decimal.
QString numberText(quint64 value, char format, int digits = 0)
{
    switch (format) {
    case 'x': return QString::number(value, 16).rightJustified(digits, QLatin1Char('0'));
    case 'o': return QString::number(value, 8);
    case 'b': return QString::number(value, 2);
    default: return QString::number(value);
    }
}

}  // namespace

// Reads the whole hint into specs first, then applies them to the octets. With
// "2d-1d-1d,1d:1d:1d.1d,1a1d:1d" the octets 07 E8 05 1A 0D 1E 0F 00 give "2024-5-26,13:30:15.0";
// the data ends there, so the time zone parts and the comma before them do not appear.
bool octetsByHint(QByteArrayView octets, const QString& hint, QString& text)
{
    // Each part of the hint: optional '*' (repeat count from the data), octet count, format, optional
    // separator, optional repeat terminator (only after '*'). The last one is reused until the
    // octets run out.
    struct Spec {
        bool star = false;
        int length = 0;
        char format = 0;
        QChar separator;
        QChar terminator;
    };
    std::vector<Spec> specs;
    const QString h = hint;
    for (qsizetype i = 0; i < h.size();) {
        Spec s;
        if (h[i] == QLatin1Char('*')) {
            s.star = true;
            ++i;
        }
        qsizetype start = i;
        while (i < h.size() && h[i].isDigit())
            ++i;
        // The octet count is mandatory, and a format letter must follow it.
        if (i == start || i >= h.size())
            return false;
        s.length = h.mid(start, i - start).toInt();
        const char f = h[i].toLatin1();
        if (f != 'd' && f != 'x' && f != 'o' && f != 'a' && f != 't')
            return false;
        s.format = f;
        ++i;
        // A digit or '*' starts the next part, so neither can serve as a separator or terminator.
        if (i < h.size() && !h[i].isDigit() && h[i] != QLatin1Char('*')) {
            s.separator = h[i++];
            if (s.star && i < h.size() && !h[i].isDigit() && h[i] != QLatin1Char('*'))
                s.terminator = h[i++];
        }
        specs.push_back(s);
    }
    if (specs.empty())
        return false;
    QString out;
    qsizetype pos = 0;
    size_t k = 0;
    while (pos < octets.size()) {
        // k may run past the end; the last part then repeats, which is how "1x:" covers an address
        // of six octets.
        const Spec& s = specs[std::min(k, specs.size() - 1)];
        ++k;
        int repeat = 1;
        // The count octet is consumed and not shown. A count of 0 skips the loop below.
        if (s.star)
            repeat = static_cast<unsigned char>(octets[pos++]);
        for (int r = 0; r < repeat && pos < octets.size(); ++r) {
            // The data may end inside a part, which then takes the octets that are left.
            const qsizetype n = std::min<qsizetype>(s.length, octets.size() - pos);
            const QByteArrayView part = octets.sliced(pos, n);
            pos += n;
            if (s.format == 'a' || s.format == 't') {
                // Text that is none (control characters, broken UTF-8) shows in hexadecimal instead.
                QString part8;
                // One unreadable part rejects the hint for the whole value, and text already
                // gathered in out is dropped.
                if (!printable(part, part8))
                    return false;
                out += part8;
            } else {
                quint64 value = 0;
                // The first octet is the most significant: 07 E8 under "2d" gives 2024.
                for (char c : part)
                    value = value << 8 | static_cast<unsigned char>(c);
                // Hexadecimal keeps leading zeros, two digits for each octet actually taken, so 0C
                // shows as "0c" and not "c".
                out += numberText(value, s.format, s.format == 'x' ? int(n) * 2 : 0);
            }
            const bool more = pos < octets.size();
            // Separators stand only between octets, never at the end of the data. After the last
            // repeat the terminator, if there is one, takes the separator's place.
            if (more && !s.separator.isNull() && !(r == repeat - 1 && !s.terminator.isNull()))
                out += s.separator;
        }
        if (pos < octets.size() && !s.terminator.isNull())
            out += s.terminator;
    }
    text = out;
    return true;
}

bool integerByHint(qint64 value, const QString& hint, QString& text)
{
    if (hint.isEmpty())
        return false;
    const char f = hint[0].toLatin1();
    if (f == 'x' || f == 'o' || f == 'b') {
        if (hint.size() != 1)
            return false;
        text = (value < 0 ? QStringLiteral("-") : QString()) + numberText(quint64(value < 0 ? -value : value), f);
        return true;
    }
    if (f != 'd')
        return false;
    if (hint.size() == 1) {
        text = QString::number(value);
        return true;
    }
    bool ok = false;
    // Skips the "d-"; whether the second character really is '-' is checked next, together with
    // the number.
    const int places = hint.mid(2).toInt(&ok);
    if (hint[1] != QLatin1Char('-') || !ok || places < 0 || places > 18)
        return false;
    // The sign is removed in unsigned arithmetic, where the magnitude of the smallest qint64 also
    // fits. Padding to places + 1 digits leaves a zero before the point: with "d-2", 5 becomes
    // "005" and then "0.05", and -5 gives "-0.05".
    QString digits = QString::number(value < 0 ? -quint64(value) : quint64(value)).rightJustified(places + 1, QLatin1Char('0'));
    if (places > 0)
        digits.insert(digits.size() - places, QLatin1Char('.'));
    text = (value < 0 ? QStringLiteral("-") : QString()) + digits;
    return true;
}

namespace {

// A number with the UNITS of its node, as the tools that operators know write it ("4096 Bytes").
QString withUnits(const MibNode* node, const QString& number)
{
    // Without a node, or for one without units, the number comes back unchanged.
    return node && !node->units.isEmpty() ? number + QLatin1Char(' ') + node->units : number;
}

}  // namespace

QString renderValue(const MibNode* node, std::uint8_t tag, const std::string& raw, const MibNodeList* nodes)
{
    // A tag that has an exception name is shown by that name alone; raw is not looked at.
    const std::string_view exception = exceptionName(tag);
    if (!exception.empty())
        return QString::fromLatin1(exception.data(), qsizetype(exception.size()));
    const QByteArrayView octets(raw.data(), qsizetype(raw.size()));
    switch (tag) {
    case ValueTag::Integer: {
        bool ok = false;
        const qint64 value = QString::fromLatin1(octets).toLongLong(&ok);
        // Without a node there are no names, hint or units to apply, so the codec's decimal text
        // is shown.
        if (!ok || !node)
            return QString::fromLatin1(octets);
        for (const MibNamedNumber& n : node->enums)
            if (n.value == value)
                return n.name + QLatin1Char('(') + QString::number(value) + QLatin1Char(')');
        QString text;
        // An enumerated node skips its hint: a value with no label shows as the plain number.
        if (node->enums.empty() && integerByHint(value, node->hint, text))
            return withUnits(node, text);
        return withUnits(node, QString::fromLatin1(octets));
    }
    case ValueTag::OctetString: {
        QString text;
        if (node && node->base == MibBaseBits) {
            text = hexText(octets);
            for (const MibNamedNumber& n : node->enums) {
                const qint64 byte = n.value / 8;
                // Bit 0 is the highest bit of the first octet, so bit 9 is tested in octet 1 with
                // mask 0x40. Bits past the end of the data count as not set.
                if (n.value >= 0 && byte < octets.size() && (static_cast<unsigned char>(octets[byte]) & (0x80 >> (n.value % 8))))
                    text += QLatin1Char(' ') + n.name + QLatin1Char('(') + QString::number(n.value) + QLatin1Char(')');
            }
            return text;
        }
        // The hint comes first, then plain text; hexadecimal is the form that can show any octets.
        if (node && !node->hint.isEmpty() && octetsByHint(octets, node->hint, text))
            return text;
        if (printable(octets, text))
            return text;
        return hexText(octets);
    }
    case ValueTag::Opaque:
        return hexText(octets);
    case ValueTag::ObjectId: {
        const QString oid = QString::fromLatin1(octets);
        const QString name = nodes ? nodes->nameOf(oid) : QString();
        return name.isEmpty() ? oid : name;
    }
    case ValueTag::TimeTicks: {
        bool ok = false;
        const uint ticks = QString::fromLatin1(octets).toUInt(&ok);
        // Ticks that do not read as an unsigned number are shown as they came.
        return ok ? timeTicksText(ticks) : QString::fromLatin1(octets);
    }
    case ValueTag::Null:
        return QString();
    case ValueTag::Counter:
    case ValueTag::Gauge:
    case ValueTag::Counter64:
        // Counters and gauges get their units, but a display hint is not applied to them.
        return withUnits(node, QString::fromLatin1(octets));
    default:
        return QString::fromLatin1(octets);
    }
}

QString setValueText(const MibNode& node, const QString& typed)
{
    const QString text = typed.trimmed();
    for (const MibNamedNumber& n : node.enums) {
        const QString number = QString::number(n.value);
        // Labels match with exact case, and the number in brackets must belong to the label:
        // "down(3)" for down(2) stays as typed.
        if (text == n.name || text == n.name + QLatin1Char('(') + number + QLatin1Char(')'))
            return number;
    }
    // Returns the untrimmed text, since spaces may be part of a string value.
    return typed;
}
