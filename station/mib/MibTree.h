#pragma once

#include "mib/MibNodeList.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// One node of the registration tree.
struct MibTreeNode {
    QString name;           // empty for an arc no loaded module names
    QString oid;
    uint32_t arc = 0;       // the last arc
    int parent = -1;        // -1 for a root
    int row = 0;            // position among its parent's children
    int kind = MibKindUnknown;
    int nodeIndex = 0;      // index in the node list (from 1); 0 when no loaded module defines it
    std::vector<int> children;
};

// The registration tree of the loaded MIB nodes: every node under its parent by OID (iso, org,
// dod, internet, mgmt, mib-2, system, sysDescr, ...). Arcs on the way that no loaded module names
// are filled in: the roots by their standard names (ccitt, iso, joint-iso-ccitt), others unnamed.
// Built once from a node list, which it keeps; immutable afterwards, so any thread may read it.
class MibTree {
public:
    MibTree() : nodes_(std::make_shared<const MibNodeList>()) {}
    explicit MibTree(std::shared_ptr<const MibNodeList> nodes);

    const MibNodeList& nodes() const { return *nodes_; }
    const std::shared_ptr<const MibNodeList>& nodeList() const { return nodes_; }
    int size() const { return int(tree_.size()); }
    const MibTreeNode& at(int id) const { return tree_[size_t(id)]; }
    const std::vector<int>& roots() const { return roots_; }
    // Every node id, parents before children, in OID order.
    const std::vector<int>& inOrder() const { return order_; }

    // The node with exactly this OID; -1 when there is none.
    int idOf(const QString& oid) const { return byOid_.value(oid, -1); }
    // The deepest node on the path of the arcs; `matched` tells how many arcs it covers. -1 (and 0)
    // when not even the first arc is a node.
    int deepest(const std::vector<uint32_t>& arcs, size_t& matched) const;
    // The node's definition, when a loaded module defines it.
    const MibNode* definition(int id) const;
    // "ifOperStatus (8)", or the arc alone for an unnamed node.
    QString caption(int id) const;
    // The names from the root down to the node ("iso", "org", ..., "ifOperStatus"); an unnamed node
    // shows as its arc.
    QStringList path(int id) const;

private:
    std::shared_ptr<const MibNodeList> nodes_;
    std::vector<MibTreeNode> tree_;
    std::vector<int> roots_;
    std::vector<int> order_;
    QHash<QString, int> byOid_;
};

// What Find turns up for a query.
struct MibFindResult {
    std::vector<int> matches;  // tree node ids in OID order
    // For an instance OID (1.3.6.1.2.1.2.2.1.8.3, ifOperStatus.3): the instance after the column
    // or scalar matched ("3").
    QString instance;
    // Why nothing matched, or what the one match stands for ("... no node; nearest: mib-2").
    QString note;
};

// Finds nodes by name (a case-insensitive part of it), by numeric OID (a leading point allowed),
// by instance OID or by a name with an instance or module ("ifOperStatus.3", "IF-MIB::ifIndex").
MibFindResult findInTree(const MibTree& tree, const QString& query);
