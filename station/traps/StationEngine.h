#pragma once

#include <QString>
#include <cstdint>
#include <string>

// The station's own SNMPv3 engine, to which informs are sent: its engine ID, made once from a random
// value, and its boots, one more at every start, kept in config/snmpEngine.txt (the ID in
// hexadecimal, then the boots, one per CRLF line).
namespace StationEngine {

inline const QString fileName = QStringLiteral("config/snmpEngine.txt");

struct State {
    std::string engineId;
    std::int32_t boots = 0;
    // What went wrong reading or writing the file, for the operator; empty when nothing did.
    QString error;
};

// Counts this start: the ID and boots of the file, the boots one more (they stay at 2147483647,
// where RFC 3414 latches them), written back. A missing file gives a new engine ID with boots 1; so
// does a damaged one, and `error` says so. When the file cannot be written the engine runs all the
// same and `error` names the failure.
State start(const QString& path = fileName);

// The ID as operators type it for Net-SNMP's tools: "0x" and the bytes in hexadecimal.
QString engineIdText(const std::string& engineId);
// An engine ID typed by the operator: hexadecimal with or without "0x", 5 to 32 bytes (RFC 3411).
bool parseEngineId(const QString& text, std::string& engineId);

} // namespace StationEngine
