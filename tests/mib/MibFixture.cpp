/*
 * Supplies the MIB tests with files: finds standard modules in the MIB source folder, copies them
 * into folders of a test's own, and reads and writes whole files as raw bytes.
 */
#include "MibFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace mibtest {

QString standardMib(const QString& module)
{
    const QString dir = QStringLiteral(VIREO_MIB_DIR);
    // A module may be stored as .mib, as .txt or without an extension, and the first that exists
    // wins.
    for (const QString& name : {module + QStringLiteral(".mib"), module + QStringLiteral(".txt"), module}) {
        const QString path = dir + QLatin1Char('/') + name;
        if (QFile::exists(path))
            return path;
    }
    // The failure is recorded but the caller goes on, with a path that does not exist.
    ADD_FAILURE() << "standard MIB module missing: " << module.toStdString();
    return dir + QLatin1Char('/') + module + QStringLiteral(".mib");
}

QStringList sixStandardMibs()
{
    QStringList files;
    for (const char* module : {"SNMPv2-SMI", "SNMPv2-TC", "SNMPv2-CONF", "SNMPv2-MIB", "IF-MIB", "HOST-RESOURCES-MIB"})
        files << standardMib(QString::fromLatin1(module));
    return files;
}

QStringList copyStandardMibs(const QString& folder, const QStringList& modules)
{
    QDir().mkpath(folder);
    QStringList copied;
    for (const QString& module : modules) {
        const QString target = folder + QLatin1Char('/') + module + QStringLiteral(".mib");
        // QFile::copy does not overwrite, so an earlier copy has to go first.
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(standardMib(module), target)) << target.toStdString();
        // The copy takes over the permissions of its source, which may be read-only.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        copied << target;
    }
    return copied;
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(data), data.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

}  // namespace mibtest
