#pragma once

#include "SetupEnvironment.h"

#include <QString>
#include <QStringList>

// The installation itself, without windows: finding the system root, laying down the station's
// folder tree and files under a target folder, and placing the launchers.
class Installer {
public:
    explicit Installer(SetupEnvironment env);

    // The eleven files in copy order, relative to the Vireo-NMS folder of medium and target.
    static const QStringList& installedFiles();
    // Appends a relative part to a folder with exactly one separator between them.
    static QString joinPath(const QString& folder, const QString& part);

    // Looks for the system folder under each candidate root in turn; false when none has it.
    bool findSystemRoot();
    const QString& systemRoot() const { return systemRoot_; }
    const SetupEnvironment& environment() const { return env_; }
    void setSourceFolder(const QString& folder) { env_.sourceFolder = folder; }
    // The all-users menu folder that receives the programs launcher.
    QString programsFolder() const;
    // The files of the table that the medium lacks (not there as readable files), in table order.
    QStringList missingMediumFiles() const;

    // Installs into target and reports through the setup prompts. True when "Installation
    // succeeded." was shown, false when the installation stopped; either way the installer ends.
    bool install(const QString& target, bool desktopLink, bool programsLink);

private:
    bool createFolders(const QString& stationFolder);
    bool copyFiles(const QString& stationFolder);

    SetupEnvironment env_;
    QString systemRoot_;
};
