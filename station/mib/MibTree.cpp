/*
 * Builds the registration tree from a node list and looks nodes up in it by arcs, name or query
 * text. The constructor walks the list once and stores the nodes in one vector whose index is the
 * node id; parents, children, roots and the OID hash refer to nodes by that id. The list must come
 * in OID order, because deepest does a binary search among siblings. findInTree turns a query into
 * arcs where it can and asks deepest, and otherwise scans the names.
 */
#include "mib/MibTree.h"

#include <algorithm>

namespace {

QString rootName(uint32_t arc)
{
    switch (arc) {
    case 0: return QStringLiteral("ccitt");
    case 1: return QStringLiteral("iso");
    case 2: return QStringLiteral("joint-iso-ccitt");
    default: return QString();
    }
}

// With the arcs of 1.3.6.1.2.1.2.2.1.8.3 and from = 10 this gives "3", the instance after the
// column.
QString arcsText(const std::vector<uint32_t>& arcs, size_t from)
{
    return oidText(std::vector<uint32_t>(arcs.begin() + qsizetype(from), arcs.end()));
}

}  // namespace

MibTree::MibTree(std::shared_ptr<const MibNodeList> nodes) : nodes_(std::move(nodes))
{
    const MibNodeList& list = *nodes_;
    tree_.reserve(size_t(list.count()) + 16);
    order_.reserve(size_t(list.count()) + 16);
    byOid_.reserve(list.count() + 16);
    // The path from a root to the node added last, as tree ids; depth d holds the node of d+1 arcs.
    std::vector<int> path;
    // Adds the node of the first `length` arcs; path must already hold its length - 1 ancestors.
    const auto add = [&](const QString& name, const std::vector<uint32_t>& arcs, size_t length, int kind, int index) {
        MibTreeNode node;
        node.name = name;
        node.arc = arcs[length - 1];
        // Only filled-in arcs get their OID here; the caller sets a defined node's from the list.
        node.oid = length == arcs.size() ? QString() : oidText(std::vector<uint32_t>(arcs.begin(), arcs.begin() + qsizetype(length)));
        node.kind = kind;
        node.nodeIndex = index;
        node.parent = length > 1 ? path[length - 2] : -1;
        const int id = int(tree_.size());
        // This reference may point into tree_, so it must be used before tree_.push_back, which
        // can move the nodes.
        std::vector<int>& siblings = node.parent < 0 ? roots_ : tree_[size_t(node.parent)].children;
        node.row = int(siblings.size());
        siblings.push_back(id);
        tree_.push_back(std::move(node));
        order_.push_back(id);
        path.resize(length - 1);
        path.push_back(id);
        return id;
    };
    for (int i = 1; i <= list.count(); ++i) {
        const MibNode& node = list.definitionAt(i);
        const std::vector<uint32_t>& arcs = node.arcs;
        // Keep the part of the path that leads to this node.
        size_t keep = 0;
        while (keep < path.size() && keep < arcs.size() - 1 && tree_[size_t(path[keep])].arc == arcs[keep])
            ++keep;
        path.resize(keep);
        for (size_t length = keep + 1; length < arcs.size(); ++length) {
            const int id = add(length == 1 ? rootName(arcs[0]) : QString(), arcs, length, MibKindNode, 0);
            byOid_.insert(tree_[size_t(id)].oid, id);
        }
        const int id = add(node.name, arcs, arcs.size(), node.kind, i);
        tree_[size_t(id)].oid = node.oid;
        // A later definition with the same OID replaces the earlier one in the hash.
        byOid_.insert(node.oid, id);
    }
}

int MibTree::deepest(const std::vector<uint32_t>& arcs, size_t& matched) const
{
    matched = 0;
    int found = -1;
    const std::vector<int>* level = &roots_;
    for (uint32_t arc : arcs) {
        int next = -1;
        // Children are in arc order.
        auto it = std::lower_bound(level->begin(), level->end(), arc,
                                   [this](int id, uint32_t a) { return tree_[size_t(id)].arc < a; });
        // lower_bound gives the first arc that is not smaller, which may be a higher one.
        if (it != level->end() && tree_[size_t(*it)].arc == arc)
            next = *it;
        if (next < 0)
            break;
        found = next;
        ++matched;
        level = &tree_[size_t(next)].children;
    }
    return found;
}

const MibNode* MibTree::definition(int id) const
{
    // The range check accepts the -1 of a failed lookup; caption and path(id >= 0) need a valid
    // id.
    if (id < 0 || id >= size() || tree_[size_t(id)].nodeIndex == 0)
        return nullptr;
    return &nodes_->definitionAt(tree_[size_t(id)].nodeIndex);
}

QString MibTree::caption(int id) const
{
    const MibTreeNode& node = tree_[size_t(id)];
    if (node.name.isEmpty())
        return QString::number(node.arc);
    return node.name + QStringLiteral(" (") + QString::number(node.arc) + QLatin1Char(')');
}

QStringList MibTree::path(int id) const
{
    QStringList names;
    // Climbs until the root's parent, -1, so an id of -1 gives an empty list.
    for (; id >= 0; id = tree_[size_t(id)].parent) {
        const MibTreeNode& node = tree_[size_t(id)];
        names.prepend(node.name.isEmpty() ? QString::number(node.arc) : node.name);
    }
    return names;
}

MibFindResult findInTree(const MibTree& tree, const QString& query)
{
    MibFindResult result;
    const QString text = query.trimmed();
    if (text.isEmpty()) {
        result.note = QStringLiteral("Type a name or an OID to find");
        return result;
    }
    std::vector<uint32_t> arcs;
    bool numeric = parseOid(text, arcs);
    if (!numeric && (text.contains(QLatin1String("::")) || text.contains(QLatin1Char('.')))) {
        // A name with its module or an instance: what it names, found by its OID.
        const QString oid = tree.nodes().oidOf(text.startsWith(QLatin1Char('.')) ? text.mid(1) : text);
        // If this fails too, the text is still searched for as part of a name below.
        numeric = !oid.isEmpty() && parseOid(oid, arcs);
    }
    if (numeric) {
        size_t matched = 0;
        const int id = tree.deepest(arcs, matched);
        if (id < 0) {
            result.note = QStringLiteral("No MIB node lies on the path of %1").arg(text);
            return result;
        }
        result.matches.push_back(id);
        if (matched == arcs.size())
            return result;
        const int kind = tree.at(id).kind;
        // Arcs left over below a column or scalar are an instance; below any other kind they name
        // nothing known.
        if (kind == MibKindColumn || kind == MibKindScalar)
            result.instance = arcsText(arcs, matched);
        else
            result.note = QStringLiteral("No MIB node has the OID %1; the nearest is %2")
                              .arg(oidText(arcs), tree.path(id).constLast());
        return result;
    }
    for (int id : tree.inOrder())
        if (tree.at(id).name.contains(text, Qt::CaseInsensitive))
            result.matches.push_back(id);
    if (result.matches.empty())
        result.note = QStringLiteral("No MIB node matches \"%1\"").arg(text);
    return result;
}
