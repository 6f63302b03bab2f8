#pragma once

#include <QString>
#include <string>

// SNMP values travel as byte strings (std::string). The station shows them as text: UTF-8 when
// the bytes are valid UTF-8, else one character per byte, so nothing is lost or replaced.
QString fromBytes(const std::string& bytes);
// Text typed by the operator, as the bytes to send (UTF-8).
std::string toBytes(const QString& text);
