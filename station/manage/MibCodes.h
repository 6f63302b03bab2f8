#pragma once

#include <QString>
#include <cstdint>

// How the MIB browser and the cell editor present a node's access code.
struct AccessView {
    QString text;
    bool get = false;    // Get button (MIB browser)
    bool set = false;    // Set button; the value can be typed into
};
AccessView accessView(int accessCode);

// How they present a node's type code, and the value tag a set sends for it (2 INTEGER, 4 OCTET STRING).
struct TypeView {
    QString text;
    std::uint8_t valueType = 4;
};
TypeView typeView(int typeCode);

// The index suffix of a table cell's instance OID ("." included), for the manage window's active tab.
void findLastChars(const QString& activeTabCaption, const QString& oid, QString& suffix);
