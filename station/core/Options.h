#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// config/options.txt: polling interval, SNMP time-out and ICMP time-out, one per CRLF line, and the
// graph interval on a fourth line, which files of earlier versions lack and earlier versions ignore.
namespace Options {

inline const QString fileName = QStringLiteral("config/options.txt");

// Reads the file into the settings. A missing file gives the defaults silently; an unreadable file
// or one of the first three lines that is not an integer shows an error box, then all defaults. A
// fourth line that is missing or no whole number of seconds from 1 on gives the default graph
// interval silently: earlier versions kept whatever they liked after the third line.
void loadOptions();

// Replaces the file with the four texts as typed. Throws std::runtime_error on failure.
void writeOptions(const QString& polling, const QString& snmp, const QString& icmp, const QString& graph);

// The graph interval a text gives: a whole number of seconds from 1 on; none for anything else.
std::optional<int> graphIntervalOf(const QString& text);

// Reads the file's lines (CRLF or LF ends); throws std::runtime_error when it cannot be read.
QStringList readLines(const QString& path);

} // namespace Options
