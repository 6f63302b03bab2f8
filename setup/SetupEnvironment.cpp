/*
 * Builds the running program's environment from Qt's paths, so the application object must exist
 * first; roots, system folder name and menu path keep their defaults.
 */
#include "SetupEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

SetupEnvironment SetupEnvironment::fromSystem()
{
    SetupEnvironment env;
    env.sourceFolder = QCoreApplication::applicationDirPath();
    env.startFolder = QDir::homePath();
    env.desktopFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    env.copyFile = [](const QString& from, const QString& to) { return QFile::copy(from, to); };
    return env;
}
