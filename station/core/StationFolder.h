#pragma once

#include <QString>

// The folder the station works in. Every file of the station is named relative to the working
// directory, so choosing the folder ends in entering it:
//  - the folder named by VIREO_NMS_FOLDER, when set (the service unit sets it);
//  - for an installed program (a shared data folder ../share/vireo-nms beside its own folder and no
//    station folder beside the executable): $XDG_DATA_HOME/vireo-nms, one per user;
//  - otherwise the working directory, as the installer's launchers and scripts/run set it.
// The first two are created when missing and laid out from the shared data at every start: the
// files they lack are copied in, none is ever overwritten.
class StationFolder {
public:
    // What the choice depends on; fromProcess() reads it from the running process.
    struct Environment {
        QString executableFolder;
        QString explicitFolder; // VIREO_NMS_FOLDER
        QString dataHome;       // XDG_DATA_HOME
        QString home;           // the user's home folder
        static Environment fromProcess();
    };

    enum class Kind { WorkingDirectory, Explicit, PerUser };

    static StationFolder choose(const Environment& env);

    Kind kind() const { return kind_; }
    // The folder to work in; empty for the working directory.
    const QString& folder() const { return folder_; }
    // The shipped files to lay the folder out from; empty when there are none.
    const QString& sharedData() const { return sharedData_; }

    // Creates the folder (mode 0700, with its missing parents) and copies every file of the
    // shared data it lacks (mode 0600). Returns an error text, empty on success.
    QString layOut() const;
    // layOut(), then makes the folder the working directory. Returns an error text, empty on success.
    QString enter() const;

private:
    Kind kind_ = Kind::WorkingDirectory;
    QString folder_;
    QString sharedData_;
};

// The program's first step: enters the station folder. On failure it says why on standard error
// and returns false.
bool enterStationFolder();
