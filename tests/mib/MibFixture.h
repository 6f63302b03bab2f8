#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace mibtest {

// A standard module file from the MIB source folder, e.g. standardMib("IF-MIB").
QString standardMib(const QString& module);
// The six standard modules the station loads at start, in the order the installer lists them.
QStringList sixStandardMibs();
// Copies standard modules into a folder, named <module>.mib; returns the copied paths.
QStringList copyStandardMibs(const QString& folder, const QStringList& modules);
void writeFile(const QString& path, const QByteArray& data);
QByteArray readFile(const QString& path);

}  // namespace mibtest
