#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class ISnmpMib;

// The list of MIB files the station loads: remembered in MIBsFile (one path per line, CRLF),
// reloaded at start, extended by "Load MIB", listed by "View MIBs". Message boxes and the file
// dialog go through prompts(); status texts through the callback given at construction.
//
// Runs on the GUI thread, like the MIB component it drives; getNameFromOID may also be called
// from other threads and then waits while the GUI thread does the look-up.
class MibLibrary {
public:
    static const QString MIBOpenDialogFilter;

    MibLibrary(ISnmpMib& mib, std::function<void(const QString&)> setStatus);

    QString MIBsFile = QStringLiteral("config/MIBs.txt");
    QStringList MIBList;  // the MIB files in load order, handed whole to the component

    // Reads MIBsFile into a fresh MIBList and loads it. Files that cannot be loaded are named in
    // one error box and left out of MIBList and this run's load; the others load.
    void loadMIBs();
    void loadMIBButtonClick();
    // Lists the files of MIBsFile that are loaded; when some of them could not be loaded, names
    // them and offers to remove their lines from the file.
    void viewMIBsButtonClick();

    // The lines of MIBsFile that could not be loaded in this run.
    QStringList failedFiles;

    // "" (or " ") when the loaded MIBs give no name.
    QString getNameFromOID(const QString& OID) const;
    QString getOIDFromName(const QString& name) const;

private:
    // Loads MIBList as it stands (the MIBs of this run when no list file exists).
    void reloadList();

    ISnmpMib& mib_;
    std::function<void(const QString&)> setStatus_;
};
