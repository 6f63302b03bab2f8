/*
 * Converts OIDs between dotted text and number arcs, and answers look-ups over a fixed set of MIB
 * definitions. The constructor sorts positions into definitions_ instead of moving the
 * definitions, then keeps hashes from name and from OID text beside that order. Since these hold
 * positions or indexes, definitions_ must not be reordered once they are built. Exact and prefix
 * look-ups use the OID hash, the successor look-up searches the sorted arcs, and name look-ups go
 * back to load order.
 */
#include "mib/MibNodeList.h"

#include "mib/MibError.h"

#include <algorithm>
#include <charconv>
#include <string>

bool parseOid(QStringView text, std::vector<uint32_t>& arcs)
{
    // After a failure arcs may hold what was read so far: "1.2.x" returns false and leaves 1 and
    // 2.
    arcs.clear();
    if (text.startsWith(QLatin1Char('.')))
        text = text.mid(1);
    if (text.isEmpty())
        return false;
    uint64_t value = 0;
    // Tells an empty arc from a zero one: "1.0" passes, "1..3" and "1." do not.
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
            // Checked at each digit, so the 64-bit value cannot wrap however long the text:
            // 4294967295 passes, 4294967296 fails.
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
    // At most 10 digits and a point per arc.
    std::string text(arcs.size() * 11, '\0');
    char* end = text.data();
    for (size_t i = 0; i < arcs.size(); ++i) {
        if (i)
            *end++ = '.';
        end = std::to_chars(end, end + 10, arcs[i]).ptr;
    }
    return QString::fromLatin1(text.data(), qsizetype(end - text.data()));
}

MibNodeList::MibNodeList(std::vector<MibNode> definitions) : definitions_(std::move(definitions))
{
    const int total = int(definitions_.size());
    byName_.reserve(total);
    order_.reserve(size_t(total));
    for (int i = 0; i < total; ++i) {
        // Every definition is entered, so a name stays resolvable even when its OID goes to an
        // earlier definition below.
        byName_.insert(definitions_[size_t(i)].name, i);
        order_.push_back(i);
    }
    // In OID order; among definitions of one OID the first loaded stays, the others go.
    const auto arcsOf = [this](int i) -> const std::vector<uint32_t>& { return definitions_[size_t(i)].arcs; };
    // Arcs compare as numbers, so 1.3.9 comes before 1.3.10, which text order would reverse. The
    // sort must be stable: std::unique keeps the first of each equal run, which is then the first
    // loaded.
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return arcsOf(a) < arcsOf(b); });
    order_.erase(std::unique(order_.begin(), order_.end(), [&](int a, int b) { return arcsOf(a) == arcsOf(b); }),
                 order_.end());
    indexByOid_.reserve(int(order_.size()));
    for (size_t i = 0; i < order_.size(); ++i)
        indexByOid_.insert(node(i).oid, int(i) + 1);
}

MibNode MibNodeList::item(int index) const
{
    if (index < 1 || index > count())
        throw MibError(QStringLiteral("MIB node index %1 out of range").arg(index));
    return node(size_t(index - 1));
}

MibNode MibNodeList::next(const QString& oid) const
{
    std::vector<uint32_t> arcs;
    if (!parseOid(oid, arcs))
        throw MibError(QStringLiteral("'%1' is not a valid OID").arg(oid));
    // Finds the first node strictly greater, so the given OID need not be a node itself. A prefix
    // sorts before its extensions, so a node's descendants come before its next sibling.
    auto it = std::upper_bound(order_.begin(), order_.end(), arcs, [this](const std::vector<uint32_t>& key, int i) {
        return key < definitions_[size_t(i)].arcs;
    });
    if (it == order_.end())
        throw MibError(QStringLiteral("No MIB node after %1").arg(oid));
    return definitions_[size_t(*it)];
}

int MibNodeList::indexOf(const QString& oid) const
{
    // The text must match exactly; unlike nodeOf, nothing here strips a leading point.
    return indexByOid_.value(oid, -1);
}

// The result points into definitions_, so it must not outlive this list. On nullptr, instance is
// left untouched.
const MibNode* MibNodeList::nodeOf(const QString& oid, QString* instance) const
{
    std::vector<uint32_t> arcs;
    if (order_.empty() || !parseOid(oid, arcs))
        return nullptr;
    // Rewriting from the arcs drops a leading point and leading zeros, so ".1.03" is looked up as
    // "1.3".
    const QString canonical = oidText(arcs);
    // Try the whole OID, then ever shorter prefixes, cutting at each point from the end.
    qsizetype end = canonical.size();
    while (end > 0) {
        auto found = indexByOid_.constFind(canonical.left(end));
        if (found != indexByOid_.constEnd()) {
            // On a match of the whole OID this position lies past the end, which gives an empty
            // instance.
            if (instance)
                *instance = canonical.mid(end + 1);
            return &node(size_t(found.value() - 1));
        }
        // With no point left this gives -1 and ends the loop.
        end = canonical.lastIndexOf(QLatin1Char('.'), end - 1);
    }
    return nullptr;
}

QString MibNodeList::nameOf(const QString& oid) const
{
    QString instance;
    const MibNode* found = nodeOf(oid, &instance);
    if (!found)
        return QString();
    return instance.isEmpty() ? found->name : found->name + QLatin1Char('.') + instance;
}

QString MibNodeList::oidOf(const QString& name) const
{
    // A name may carry an instance suffix of numbers: "ifDescr.3". Module names hold no points.
    const qsizetype qualifier = name.lastIndexOf(QLatin1String("::"));
    // Starting at the qualifier skips the module part; the clamp matters because a negative start
    // would count from the end of the name.
    const qsizetype point = name.indexOf(QLatin1Char('.'), std::max<qsizetype>(0, qualifier));
    std::vector<uint32_t> suffix;
    if (point >= 0 && !parseOid(QStringView(name).mid(point + 1), suffix))
        return QString();
    const QStringView base = QStringView(name).left(point < 0 ? name.size() : point);
    const QStringView module = qualifier < 0 ? QStringView() : base.left(qualifier);
    const QString plain = (qualifier < 0 ? base : base.mid(qualifier + 2)).toString();
    // The first definition of the name loaded (of the named module, when one is named).
    int first = -1;
    const auto [begin, end] = byName_.equal_range(plain);
    // The hash does not promise load order among equal keys, so the smallest position is picked.
    for (auto it = begin; it != end; ++it)
        if ((qualifier < 0 || definitions_[size_t(*it)].module == module) && (first < 0 || *it < first))
            first = *it;
    if (first < 0)
        return QString();
    const QString& oid = definitions_[size_t(first)].oid;
    return point < 0 ? oid : oid + QLatin1Char('.') + oidText(suffix);
}
