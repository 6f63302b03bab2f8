#pragma once

#include "mib/MibNode.h"
#include "mib/MibNodeList.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

// The MIB component: loads MIB module files (text modules through libsmi, or the component's
// own ".bin" form) and answers look-ups over the loaded nodes.
//
// Use it on the GUI thread only (other threads hand their look-ups to the GUI thread, see
// MibLibrary). Text modules are parsed by libsmi in a child process (MibParserProcess), so a
// module that makes libsmi fail can only be rejected, never harm the station.
// Failures are thrown as MibError, whose text is meant for the operator.
class ISnmpMib {
public:
    // Loads every file of the list, in order, and makes exactly their content the loaded MIBs.
    // A text module's imports are looked up in the folders of the listed files. All or
    // nothing: when a file is rejected, the MIBs loaded before the call stay loaded and the
    // error names the file and the reason.
    void load(const QStringList& files);
    // Drops every loaded MIB.
    void clear();

    // Name of an OID: "sysName", "ifDescr.3" below a node; empty when no loaded MIB knows it.
    QString nameOf(const QString& oid) const { return nodes().nameOf(oid); }
    // OID of a name ("sysName" or "SNMPv2-MIB::sysName"); empty when no loaded MIB defines it.
    QString oidOf(const QString& name) const { return nodes().oidOf(name); }

    const MibNodeList& nodes() const { return *nodes_; }
    // The loaded nodes for any thread: an immutable list that a load or clear replaces as a whole,
    // so a reader keeps a consistent list for as long as it holds it.
    std::shared_ptr<const MibNodeList> snapshot() const
    {
        std::lock_guard lock(nodesMutex_);
        return nodes_;
    }

    // Writes what is loaded in the ".bin" form, which load accepts in place of the modules.
    void save(const QString& path) const;

private:
    void replaceNodes(std::shared_ptr<const MibNodeList> nodes);

    // Keeps the definitions in load order too, as the ".bin" form does. Replaced on the GUI thread
    // only, under the lock, which snapshot() takes on other threads.
    std::shared_ptr<const MibNodeList> nodes_ = std::make_shared<const MibNodeList>();
    mutable std::mutex nodesMutex_;
};
