#include "SetupEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

SetupEnvironment SetupEnvironment::fromSystem()
{
    SetupEnvironment env;
    env.sourceFolder = QDir::currentPath();
    env.desktopFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    env.copyFile = [](const QString& from, const QString& to) { return QFile::copy(from, to); };
    return env;
}
