#pragma once

#include <QString>
#include <string>

// SNMP values travel as byte strings (std::string). The station shows them as text: UTF-8 when
// the bytes are valid UTF-8, else one character per byte, so nothing is lost or replaced.
QString fromBytes(const std::string& bytes);
// Text typed by the operator, as the bytes to send (UTF-8).
std::string toBytes(const QString& text);

// Whether an SNMP value's bytes are printable text: valid UTF-8 without control characters other
// than tab, carriage return and line feed.
bool printableText(const std::string& bytes);
// An SNMP value as the operator sees it: printable text as it is, anything else in hexadecimal
// ("00 0C 29 FF"), as snmpget shows a Hex-STRING, so no byte is lost or replaced.
QString valueText(const std::string& bytes);
