#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Where the installer looks for things. The program uses fromSystem(); tests lay out folders of
// their own and point the installer at them.
struct SetupEnvironment {
    // The installation medium: the folder holding the Vireo-NMS tree.
    QString sourceFolder;
    // The folder the folder window starts in (the system root when empty or missing).
    QString startFolder;
    // Searched in order for the system folder; the first root that has it is the system root.
    QStringList candidateRoots{QStringLiteral("/")};
    QString systemFolderName{QStringLiteral("usr")};
    // The menu folder of all users, relative to the system root (or absolute).
    QString programsMenuPath{QStringLiteral("usr/local/share/applications")};
    // The current user's desktop directory.
    QString desktopFolder;
    // Copies one file; fails when the target exists already.
    std::function<bool(const QString& from, const QString& to)> copyFile;

    // The running installer's environment: the medium is the folder of the installer's own
    // executable, wherever it was started from; the operator's home folder; the user's desktop.
    static SetupEnvironment fromSystem();
};
