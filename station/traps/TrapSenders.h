#pragma once

#include "protocol/UsmReceiver.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The SNMPv3 trap senders' latest boots and time, kept across runs in config/trapSenders.txt beside
// the trap users and under the same rules (mode 0600, replaced in one step, in a folder only the
// owner may enter): a trap sent before the latest one the station had taken from its sender when it
// stopped is not taken again after a restart. One CRLF line per sender: its engine ID in hexadecimal,
// its boots, its time when the line was written, the latest time received from it, and when the line
// was written (seconds since 1970).
namespace TrapSenders {

inline const QString fileName = QStringLiteral("config/trapSenders.txt");

QByteArray encode(const std::vector<SenderTiming>& senders, qint64 writtenAt);
// The senders of a file read at `now` (seconds since 1970): each one's time moved on by the seconds
// since its line was written (not back, should the clock have gone back). Throws std::runtime_error
// naming the first damaged line.
std::vector<SenderTiming> decode(const QByteArray& content, qint64 now);

// Puts the file's senders back into the engine: none when it is missing; throws std::runtime_error
// when it cannot be read or is damaged (nothing put back then).
void load(UsmReceiver& engine, const QString& path = fileName);
// Writes the engine's senders; throws std::runtime_error when that fails.
void save(const UsmReceiver& engine, const QString& path = fileName);

} // namespace TrapSenders
