#include "mib/MibNodeList.h"

#include "mib/MibError.h"

#include <algorithm>

bool parseOid(QStringView text, std::vector<uint32_t>& arcs)
{
    arcs.clear();
    if (text.startsWith(QLatin1Char('.')))
        text = text.mid(1);
    if (text.isEmpty())
        return false;
    uint64_t value = 0;
    bool digits = false;
    for (QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (!digits)
                return false;
            arcs.push_back(uint32_t(value));
            value = 0;
            digits = false;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            value = value * 10 + uint64_t(c.unicode() - '0');
            if (value > 0xFFFFFFFFu)
                return false;
            digits = true;
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    arcs.push_back(uint32_t(value));
    return true;
}

QString oidText(const std::vector<uint32_t>& arcs)
{
    QString text;
    text.reserve(int(arcs.size()) * 3);
    for (size_t i = 0; i < arcs.size(); ++i) {
        if (i)
            text += QLatin1Char('.');
        text += QString::number(arcs[i]);
    }
    return text;
}

MibNodeList::MibNodeList(const std::vector<MibNode>& definitions)
{
    nodes_.reserve(definitions.size());
    QHash<QString, int> seen;
    for (const MibNode& node : definitions) {
        if (!oidByName_.contains(node.name))
            oidByName_.insert(node.name, node.oid);
        oidByName_.insert(node.module + QLatin1String("::") + node.name, node.oid);
        if (seen.contains(node.oid))
            continue;
        seen.insert(node.oid, 0);
        nodes_.push_back(node);
    }
    std::sort(nodes_.begin(), nodes_.end(), [](const MibNode& a, const MibNode& b) { return a.arcs < b.arcs; });
    indexByOid_.reserve(int(nodes_.size()));
    for (size_t i = 0; i < nodes_.size(); ++i)
        indexByOid_.insert(nodes_[i].oid, int(i) + 1);
}

MibNode MibNodeList::item(int index) const
{
    if (index < 1 || index > count())
        throw MibError(QStringLiteral("MIB node index %1 out of range").arg(index));
    return nodes_[size_t(index - 1)];
}

MibNode MibNodeList::next(const QString& oid) const
{
    std::vector<uint32_t> arcs;
    if (!parseOid(oid, arcs))
        throw MibError(QStringLiteral("'%1' is not a valid OID").arg(oid));
    auto it = std::upper_bound(nodes_.begin(), nodes_.end(), arcs,
                               [](const std::vector<uint32_t>& key, const MibNode& node) { return key < node.arcs; });
    if (it == nodes_.end())
        throw MibError(QStringLiteral("No MIB node after %1").arg(oid));
    return *it;
}

int MibNodeList::indexOf(const QString& oid) const
{
    return indexByOid_.value(oid, -1);
}

QString MibNodeList::nameOf(const QString& oid) const
{
    std::vector<uint32_t> arcs;
    if (nodes_.empty() || !parseOid(oid, arcs))
        return QString();
    const QString canonical = oidText(arcs);
    // Try the whole OID, then ever shorter prefixes, cutting at each point from the end.
    qsizetype end = canonical.size();
    while (end > 0) {
        auto found = indexByOid_.constFind(canonical.left(end));
        if (found != indexByOid_.constEnd())
            return nodes_[size_t(found.value() - 1)].name + canonical.mid(end);
        end = canonical.lastIndexOf(QLatin1Char('.'), end - 1);
    }
    return QString();
}

QString MibNodeList::oidOf(const QString& name) const
{
    // A name may carry an instance suffix of numbers: "ifDescr.3". Module names hold no points.
    qsizetype point = name.indexOf(QLatin1Char('.'), std::max<qsizetype>(0, name.lastIndexOf(QLatin1String("::"))));
    QString base = point < 0 ? name : name.left(point);
    std::vector<uint32_t> suffix;
    if (point >= 0 && !parseOid(QStringView(name).mid(point + 1), suffix))
        return QString();
    auto found = oidByName_.constFind(base);
    if (found == oidByName_.constEnd())
        return QString();
    return point < 0 ? found.value() : found.value() + QLatin1Char('.') + oidText(suffix);
}
