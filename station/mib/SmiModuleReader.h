#pragma once

#include "mib/MibNode.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// Reads MIB module files with libsmi and turns their definitions into MibNode records.
// libsmi keeps one global state and is not thread-safe: only one reader may exist at a time,
// and the MIB component uses it on the GUI thread only. The reader starts libsmi afresh and
// ends it again when destroyed, so nothing of libsmi outlives one load.
class SmiModuleReader {
public:
    // Imported modules are looked up in these folders, in this order.
    explicit SmiModuleReader(const QStringList& importFolders);
    ~SmiModuleReader();
    SmiModuleReader(const SmiModuleReader&) = delete;
    SmiModuleReader& operator=(const SmiModuleReader&) = delete;

    // Parses the module file and the modules it imports, and appends the definitions of every
    // module that this reader had not loaded before to `out`, module by module in load order.
    // Throws MibError naming the file and libsmi's reason when the file is not a usable module.
    void read(const QString& path, std::vector<MibNode>& out);

private:
    void collectNewModules(std::vector<MibNode>& out);
    QSet<QString> collected_;
};
