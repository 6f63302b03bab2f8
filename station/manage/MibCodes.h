#pragma once

#include <QString>
#include <cstdint>
#include <string>

// How the MIB browser and the cell editor present a node's access code.
struct AccessView {
    QString text;
    bool get = false;    // Get button (MIB browser)
    bool set = false;    // Set button; the value can be typed into
};
AccessView accessView(int accessCode);

// How they present a node's type code, and the value tag a set sends for it: the BER type the
// syntax names (INTEGER 02, OCTET STRING 04, OBJECT IDENTIFIER 06, IpAddress 40, Counter32 41,
// Gauge32 and Unsigned32 42, TimeTicks 43, Opaque 44, Counter64 46); OCTET STRING for the rest.
struct TypeView {
    QString text;
    std::uint8_t valueType = 4;
};
TypeView typeView(int typeCode);

// A value typed for a Set, checked against the value tag before anything is sent: the text the
// codec encodes under the tag (for an OCTET STRING its bytes), or the reason it does not fit.
struct SetValue {
    std::string value;
    QString error; // empty when the value fits
};
// `text` is what the value edit holds; `textIsHex` says it shows bytes that are no printable text in
// hexadecimal (as a Get or a table cell showed them), so an OCTET STRING is those bytes, not the
// text. Counter64 exists only in SNMPv2c.
SetValue setValueFor(std::uint8_t valueType, const QString& text, bool textIsHex, std::int32_t version);

// The index suffix of a table cell's instance OID ("." included), for the manage window's active tab.
void findLastChars(const QString& activeTabCaption, const QString& oid, QString& suffix);
