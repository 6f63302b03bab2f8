#include "discovery/MapLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <string>

namespace {

std::mutex graphvizMutex;
std::string graphvizErrors; // guarded by graphvizMutex

int collectError(char* message)
{
    graphvizErrors += message;
    return 0;
}

std::string inches(double pixels)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", pixels / 72.0);
    return text;
}

// A position that is a real place (a file could hold anything).
bool usable(double v)
{
    return std::isfinite(v) && std::fabs(v) < 1e7;
}

// Whether two nodes' boxes come closer than `gap`.
bool overlap(const QPointF& a, const QPointF& b, const LayoutNode& na, const LayoutNode& nb, double gap)
{
    return std::fabs(a.x() - b.x()) < (na.width + nb.width) / 2 + gap
        && std::fabs(a.y() - b.y()) < (na.height + nb.height) / 2 + gap;
}

// Graphviz lays the map out freely (its own pinning leaves the other nodes where they would have
// been without the pinned ones, and it ignores start positions). The drawing is then moved to where
// the pinned nodes are (or, without any, to where the started ones were), the pinned nodes stand
// exactly in place, and a node that would cover a pinned one moves below it.
void anchor(const MapLayoutInput& input, std::vector<QPointF>& centres)
{
    QPointF shift;
    int anchors = 0;
    const bool pins = std::any_of(input.nodes.begin(), input.nodes.end(), [](const LayoutNode& n) { return bool(n.pinned); });
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const std::optional<QPointF>& wanted = pins ? input.nodes[i].pinned : input.nodes[i].start;
        if (wanted) {
            shift += *wanted - centres[i];
            ++anchors;
        }
    }
    if (anchors > 0)
        shift /= anchors;
    std::vector<std::size_t> pinned;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        centres[i] = input.nodes[i].pinned ? *input.nodes[i].pinned : centres[i] + shift;
        if (input.nodes[i].pinned)
            pinned.push_back(i);
    }
    if (pinned.empty())
        return;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        if (input.nodes[i].pinned)
            continue;
        for (int moves = 0; moves < 100; ++moves) {
            const auto covered = std::find_if(pinned.begin(), pinned.end(), [&](std::size_t p) {
                return overlap(centres[i], centres[p], input.nodes[i], input.nodes[p], 12);
            });
            if (covered == pinned.end())
                break;
            centres[i].setY(centres[*covered].y() + (input.nodes[i].height + input.nodes[*covered].height) / 2 + 13);
        }
    }
}

} // namespace

MapLayoutResult layOutMap(const MapLayoutInput& input)
{
    MapLayoutResult result;
    const int count = int(input.nodes.size());
    result.engine = QLatin1String(count > neatoNodeLimit ? "sfdp" : "neato");
    if (count == 0)
        return result;

    std::lock_guard lock(graphvizMutex);
    graphvizErrors.clear();
    agseterr(AGERR);
    agseterrf(collectError);
    GVC_t* gvc = gvContext();
    Agraph_t* g = agopen(const_cast<char*>("map"), Agundirected, nullptr);
    const auto graphAttr = [g](const char* name, const char* value) {
        agattr(g, AGRAPH, const_cast<char*>(name), const_cast<char*>(value));
    };
    graphAttr("overlap", "prism");
    graphAttr("splines", "false");
    graphAttr("sep", "+16");
    graphAttr("pack", "true");
    // Links long enough for a port label at each end: neato's edge length, sfdp's spring length.
    graphAttr("K", "2");
    agattr(g, AGEDGE, const_cast<char*>("len"), const_cast<char*>("2.8"));
    Agsym_t* width = agattr(g, AGNODE, const_cast<char*>("width"), const_cast<char*>("1"));
    Agsym_t* height = agattr(g, AGNODE, const_cast<char*>("height"), const_cast<char*>("0.5"));
    agattr(g, AGNODE, const_cast<char*>("shape"), const_cast<char*>("box"));
    agattr(g, AGNODE, const_cast<char*>("fixedsize"), const_cast<char*>("true"));
    agattr(g, AGNODE, const_cast<char*>("label"), const_cast<char*>(""));

    std::vector<Agnode_t*> nodes(std::size_t(count), nullptr);
    for (int i = 0; i < count; ++i) {
        const LayoutNode& in = input.nodes[std::size_t(i)];
        const std::string name = "n" + std::to_string(i);
        Agnode_t* n = agnode(g, const_cast<char*>(name.c_str()), 1);
        agxset(n, width, const_cast<char*>(inches(in.width).c_str()));
        agxset(n, height, const_cast<char*>(inches(in.height).c_str()));
        nodes[std::size_t(i)] = n;
    }
    // One edge per pair of nodes is all a layout needs.
    std::set<std::pair<int, int>> pairs;
    for (auto [a, b] : input.edges) {
        if (a == b || a < 0 || b < 0 || a >= count || b >= count)
            continue;
        if (pairs.insert({std::min(a, b), std::max(a, b)}).second)
            agedge(g, nodes[std::size_t(a)], nodes[std::size_t(b)], nullptr, 1);
    }

    if (gvLayout(gvc, g, result.engine.toLatin1().constData()) == 0) {
        result.centres.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            const pointf c = ND_coord(nodes[std::size_t(i)]);
            result.centres.emplace_back(c.x, -c.y);
        }
        gvFreeLayout(gvc, g);
        anchor(input, result.centres);
    } else {
        result.failure = QString::fromLocal8Bit(graphvizErrors).trimmed();
        if (result.failure.isEmpty())
            result.failure = QStringLiteral("Graphviz could not lay the map out (%1)").arg(result.engine);
    }
    agclose(g);
    gvFreeContext(gvc);
    agseterrf(nullptr);
    return result;
}

QHash<QString, QPointF> loadMapPositions(const QString& path, int* skipped)
{
    QHash<QString, QPointF> positions;
    int bad = 0;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (QByteArray line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.isEmpty())
                continue;
            const QList<QByteArray> parts = line.split('\t');
            bool xOk = false, yOk = false;
            const double x = parts.size() == 3 ? parts[1].toDouble(&xOk) : 0;
            const double y = parts.size() == 3 ? parts[2].toDouble(&yOk) : 0;
            if (parts.size() != 3 || parts[0].isEmpty() || !xOk || !yOk || !usable(x) || !usable(y)) {
                ++bad;
                continue;
            }
            positions.insert(QString::fromUtf8(parts[0]), QPointF(x, y));
        }
    }
    if (skipped)
        *skipped = bad;
    return positions;
}

bool saveMapPositions(const QString& path, const QHash<QString, QPointF>& positions, QString* error)
{
    QDir().mkpath(QFileInfo(path).path());
    QStringList keys = positions.keys();
    keys.sort();
    QByteArray text;
    for (const QString& key : keys) {
        // Keys are addresses and hexadecimal IDs; one with a tab or a line end could not be read back.
        if (key.contains(QLatin1Char('\t')) || key.contains(QLatin1Char('\n')) || key.contains(QLatin1Char('\r')))
            continue;
        const QPointF p = positions.value(key);
        text += key.toUtf8() + '\t' + QByteArray::number(p.x(), 'f', 1) + '\t' + QByteArray::number(p.y(), 'f', 1)
            + "\r\n";
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
