#pragma once

#include <QString>
#include <QStringList>

// config/options.txt: polling interval, SNMP time-out and ICMP time-out, one per CRLF line.
namespace Options {

inline const QString fileName = QStringLiteral("config/options.txt");

// Reads the file into the three settings. A missing file gives the defaults silently; an
// unreadable file or a line that is not an integer shows an error box, then all defaults.
void loadOptions();

// Replaces the file with the three texts as typed. Throws std::runtime_error on failure.
void writeOptions(const QString& polling, const QString& snmp, const QString& icmp);

// Reads the file's lines (CRLF or LF ends); throws std::runtime_error when it cannot be read.
QStringList readLines(const QString& path);

} // namespace Options
