#pragma once

#include "mib/MibNode.h"

#include <QHash>
#include <QMultiHash>
#include <QString>
#include <vector>

// The nodes of the loaded MIBs in ascending OID order, one per OID. Indexes run from 1 (the
// first node) to count(); indexOf answers in the same numbering, so its answer can be passed
// to item directly.
class MibNodeList {
public:
    MibNodeList() = default;
    // Builds the list from definitions in load order: where several define the same OID, or
    // the same name, the first one counts.
    explicit MibNodeList(std::vector<MibNode> definitions);

    int count() const { return int(order_.size()); }
    // Throws MibError outside 1..count().
    MibNode item(int index) const;
    // The node at an index of 1..count(), without a copy.
    const MibNode& definitionAt(int index) const { return node(size_t(index - 1)); }
    // The first node whose OID follows the given OID; throws MibError after the last node or
    // for text that is not a dotted OID.
    MibNode next(const QString& oid) const;
    // The index of the node with exactly this OID, -1 when no loaded MIB defines it.
    int indexOf(const QString& oid) const;

    // "sysName" for 1.3.6.1.2.1.1.5, "ifDescr.3" for an OID below a node; empty when no node
    // lies on the OID's path.
    QString nameOf(const QString& oid) const;
    // The node nearest to the OID on its path (the column of an instance), and in `instance` the
    // arcs after it ("3"); nullptr when no node lies on the path.
    const MibNode* nodeOf(const QString& oid, QString* instance = nullptr) const;
    // The OID of a name ("sysName", "SNMPv2-MIB::sysName", also "ifDescr.3"); empty when unknown.
    QString oidOf(const QString& name) const;

    // Every definition the list was built from, in load order.
    const std::vector<MibNode>& definitions() const { return definitions_; }

private:
    const MibNode& node(size_t position) const { return definitions_[size_t(order_[position])]; }

    std::vector<MibNode> definitions_;
    std::vector<int> order_;          // the nodes: positions in definitions_, in OID order
    QHash<QString, int> indexByOid_;  // OID text to index (from 1)
    QMultiHash<QString, int> byName_;  // plain name to the positions of its definitions
};

// Reads dotted decimal text ("1.3.6.1", a leading point allowed) into arcs of 32 bits.
bool parseOid(QStringView text, std::vector<uint32_t>& arcs);
QString oidText(const std::vector<uint32_t>& arcs);
