/*
 * Fills in a trap's arrival time and turns its numeric codes into the texts shown to the user. The
 * generic code arrives as text, so both code tables first pass it through genericCode() and share
 * the wording for 0 to 4. Codes outside a table end as "unknown".
 */
#include "traps/TrapObject.h"

void TrapObject::setArrival(qint64 msecsSinceEpoch)
{
    arTime = localTime(msecsSinceEpoch);
    timeText = longTimeText(arTime);
}

namespace {
// The generic code as a number; text that is not a number counts as an unknown code.
int genericCode(const QString& genTrap)
{
    // toInt() gives 0 on failure, which would read as "cold start"; `ok` tells the two apart, and
    // -1 matches no table entry.
    bool ok = false;
    const int code = genTrap.toInt(&ok);
    return ok ? code : -1;
}
} // namespace

namespace {
// The texts both tables share: generic codes 0 to 4.
const char* const sharedCodeTexts[] = {"cold start", "warm start", "link down", "link up", "authentication failure"};
} // namespace

QString trapGridCodeText(const QString& genTrap, const QString& specTrap)
{
    const int code = genericCode(genTrap);
    if (code >= 0 && code <= 4)
        return QLatin1String(sharedCodeTexts[code]);
    if (code == 5)
        return QStringLiteral("egp neighbor loss");
    // Only here does the specific code count: "12" gives "12 (enterprise)".
    if (code == 6)
        return specTrap + QStringLiteral(" (enterprise)");
    return QStringLiteral("unknown");
}

QString trapInfoGenericText(const QString& genTrap)
{
    const int code = genericCode(genTrap);
    if (code >= 0 && code <= 4)
        return QLatin1String(sharedCodeTexts[code]);
    if (code == 5)
        return QStringLiteral("egp neigbor loss");
    if (code == 6)
        return QStringLiteral("enterprise specific");
    return QStringLiteral("unknown");
}

QString trapVersionText(std::int32_t version)
{
    switch (version) {
    case 0: return QStringLiteral("v1");
    case 1: return QStringLiteral("v2c");
    case 2:
    case 3: return QStringLiteral("v3");
    default: return QStringLiteral("unknown");
    }
}

QString malformedNotificationsText(std::uint64_t count)
{
    // Only a count of 1 goes without the "s"; 0 takes it too.
    return QStringLiteral("%1 malformed notification%2 ignored").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}
