/*
 * Lays the station down in a fixed order: check the medium, create the folders, copy the files,
 * then write the launchers. A failure in one of the first three is shown through setupPrompts()
 * and makes install() return false; trouble with a launcher does not. What was created before a
 * stop stays on disk, and a later run passes over it. findSystemRoot() has to succeed before
 * programsFolder() is used with a relative menu path, because that path is built on systemRoot_.
 */
#include "Installer.h"

#include "DesktopLauncher.h"
#include "SetupPrompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <utility>

namespace {

const QString stationFolderName = QStringLiteral("Vireo-NMS");
const QString executableName = QStringLiteral("Vireo-NMS");
const QString launcherName = QStringLiteral("Vireo-NMS.desktop");

} // namespace

Installer::Installer(SetupEnvironment env) : env_(std::move(env))
{
    // Calling an empty std::function throws, so an environment without a copy function gets Qt's
    // copy.
    if (!env_.copyFile)
        env_.copyFile = [](const QString& from, const QString& to) { return QFile::copy(from, to); };
}

const QStringList& Installer::installedFiles()
{
    // A folder named in an entry must also be made by createFolders(), since copying a file does
    // not create its folder.
    static const QStringList files{
        QStringLiteral("config/Enterprises.txt"),
        QStringLiteral("config/MIBs.txt"),
        QStringLiteral("config/options.txt"),
        QStringLiteral("DataBases/trapNotification.mdb"),
        QStringLiteral("MIBs/SNMPv2-SMI.mib"),
        QStringLiteral("MIBs/SNMPv2-TC.mib"),
        QStringLiteral("MIBs/SNMPv2-CONF.mib"),
        QStringLiteral("MIBs/SNMPv2-MIB.mib"),
        QStringLiteral("MIBs/IF-MIB.mib"),
        QStringLiteral("MIBs/HOST-RESOURCES-MIB.mib"),
        executableName,
    };
    return files;
}

QString Installer::joinPath(const QString& folder, const QString& part)
{
    // The root "/" with "usr" gives "/usr", not "//usr"; "/opt" with "usr" gives "/opt/usr".
    if (folder.endsWith(u'/'))
        return folder + part;
    return folder + u'/' + part;
}

bool Installer::findSystemRoot()
{
    // The first match wins. With the default environment this tests "/usr" and keeps "/" as the
    // root; without a match systemRoot_ is left unchanged.
    for (const QString& root : env_.candidateRoots) {
        if (QFileInfo(joinPath(root, env_.systemFolderName)).isDir()) {
            systemRoot_ = root;
            return true;
        }
    }
    return false;
}

QString Installer::programsFolder() const
{
    // With the defaults and root "/", the result is "/usr/local/share/applications/Vireo-NMS". An
    // absolute menu path ignores systemRoot_.
    const QString menu = QDir::isAbsolutePath(env_.programsMenuPath)
                             ? env_.programsMenuPath
                             : joinPath(systemRoot_, env_.programsMenuPath);
    return joinPath(menu, stationFolderName);
}

QStringList Installer::missingMediumFiles() const
{
    const QString medium = joinPath(env_.sourceFolder, stationFolderName);
    QStringList missing;
    for (const QString& file : installedFiles()) {
        const QFileInfo source(joinPath(medium, file));
        // A folder bearing the file's name, or a file this user cannot read, counts as missing
        // too.
        if (!source.isFile() || !source.isReadable())
            missing << file;
    }
    return missing;
}

bool Installer::createFolders(const QString& stationFolder)
{
    // Parents come before children because mkdir() makes one level only. For the same reason the
    // folder chosen by the operator must already exist.
    const QStringList folders{
        stationFolder,
        joinPath(stationFolder, QStringLiteral("config")),
        joinPath(stationFolder, QStringLiteral("DataBases")),
        joinPath(stationFolder, QStringLiteral("MIBs")),
    };
    for (const QString& folder : folders) {
        if (QFileInfo(folder).isDir())
            continue;
        if (!QDir().mkdir(folder)) {
            setupPrompts().error(QStringLiteral("Error while creating folder ") + folder
                                 + QStringLiteral("\nInstallation will stop."));
            return false;
        }
    }
    return true;
}

namespace {
// Shows two boxes, the particular reason and then the general notice, and returns false so that a
// caller can return its result directly.
bool stopCopying(const QString& reason)
{
    setupPrompts().error(reason);
    setupPrompts().error(QStringLiteral("Error while coping files.\nInstallation will stop."));
    return false;
}
} // namespace

bool Installer::copyFiles(const QString& stationFolder)
{
    const QString medium = joinPath(env_.sourceFolder, stationFolderName);
    try {
        // The table's files first, in their order, then the modules the standard MIBs import,
        // which the medium carries beside them: without them those MIBs cannot be loaded.
        QStringList files = installedFiles();
        const QDir mibs(joinPath(medium, QStringLiteral("MIBs")));
        for (const QString& name : mibs.entryList({QStringLiteral("*.mib")}, QDir::Files, QDir::Name)) {
            const QString file = QStringLiteral("MIBs/") + name;
            // The table already names some of these modules. Without this test, one that failed to
            // copy would be tried and listed twice.
            if (!files.contains(file))
                files << file;
        }
        // An existing file stays as it is (the operator's settings and rules survive); a copy
        // that fails is named once all files have been tried, and the installation stops.
        QStringList failed;
        for (const QString& file : files) {
            const QString target = joinPath(stationFolder, file);
            // exists() follows links and is false for a link whose target is gone; isSymLink()
            // catches that case, so such a link is left alone too.
            if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
                continue;
            if (!env_.copyFile(joinPath(medium, file), target))
                failed << target;
        }
        if (!failed.isEmpty())
            return stopCopying(QStringLiteral("Could not copy ") + failed.join(QStringLiteral(", ")) + u'.');
    } catch (const std::exception& e) {
        // A copy function that throws ends the loop at once, whereas one that returns false lets
        // the remaining files be tried.
        return stopCopying(QString::fromLocal8Bit(e.what()));
    }
    return true;
}

bool Installer::install(const QString& target, bool desktopLink, bool programsLink)
{
    // Launchers need absolute paths, so the chosen folder is made absolute first.
    const QString stationFolder = joinPath(QDir(target).absolutePath(), stationFolderName);
    // A medium that lacks files would install a station that cannot run: nothing is laid down.
    const QStringList missing = missingMediumFiles();
    if (!missing.isEmpty()) {
        setupPrompts().error(QStringLiteral("The installation medium ") + joinPath(env_.sourceFolder, stationFolderName)
                             + QStringLiteral(" is incomplete; missing: ") + missing.join(QStringLiteral(", "))
                             + QStringLiteral("\nInstallation will stop."));
        return false;
    }
    // The order matters: copying starts only once the folders stand. Whichever step fails has
    // already told the operator why, so no further message is needed.
    if (!createFolders(stationFolder) || !copyFiles(stationFolder))
        return false;

    const QString executable = joinPath(stationFolder, executableName);
    if (desktopLink)
        createLink(executable, QStringLiteral("Desktop"), launcherName, env_.desktopFolder);
    if (programsLink) {
        const QString programs = programsFolder();
        // mkpath() also creates missing parents, unlike the mkdir() used for the station's own
        // folders. A failure is shown but does not stop the installation.
        if (!QFileInfo(programs).isDir() && !QDir().mkpath(programs))
            setupPrompts().error(QStringLiteral("Error while creating folder ") + programs);
        createLink(executable, programs, launcherName, env_.desktopFolder);
    }
    setupPrompts().information(QStringLiteral("Installation succeeded."));
    return true;
}
