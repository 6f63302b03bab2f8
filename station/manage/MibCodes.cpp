#include "manage/MibCodes.h"

#include <array>

AccessView accessView(int accessCode)
{
    switch (accessCode) {
    case 0: return {QStringLiteral("not accessible"), false, false};
    case 1: return {QStringLiteral("read only"), true, false};
    case 2: return {QStringLiteral("write only"), false, true};
    case 3: return {QStringLiteral("read/write"), true, true};
    case 4: return {QStringLiteral("read/create"), true, false};
    case 5: return {QStringLiteral("notification only"), false, false};
    case 6: return {QStringLiteral("access not used"), false, false};
    default: return {QStringLiteral("unknown"), false, false};
    }
}

TypeView typeView(int typeCode)
{
    struct Row {
        const char* text;
        std::uint8_t valueType;
    };
    static const std::array<Row, 12> rows = {{{"null", 4},
                                              {"signed integer", 2},
                                              {"octet string", 4},
                                              {"Object ID", 4},
                                              {"IP address", 4},
                                              {"counter (unsigned int)", 2},
                                              {"guage (unsigned int)", 2},
                                              {"time ticks", 2},
                                              {"opaque (string)", 4},
                                              {"NSAP address", 4},
                                              {"unsigned 32bit integer", 2},
                                              {"unsigned 64bit integer", 2}}};
    if (typeCode >= 0 && typeCode < static_cast<int>(rows.size()))
        return {QString::fromLatin1(rows[typeCode].text), rows[typeCode].valueType};
    return {QStringLiteral("unknown"), 4};
}

void findLastChars(const QString& activeTabCaption, const QString& oid, QString& suffix)
{
    if (activeTabCaption == QStringLiteral("Address Table") || activeTabCaption == QStringLiteral("Routing Table")) {
        qsizetype skip = 20;
        for (const char* column : {"1.3.6.1.2.1.4.21.1.10", "1.3.6.1.2.1.4.21.1.11", "1.3.6.1.2.1.4.21.1.12",
                                   "1.3.6.1.2.1.4.21.1.13"})
            if (oid.contains(QLatin1String(column)))
                skip = 21;
        suffix = oid.size() > skip ? oid.mid(skip) : QString();
        return;
    }
    const qsizetype dot = oid.lastIndexOf(QLatin1Char('.'));
    suffix = dot < 0 ? QString() : oid.mid(dot);
}
