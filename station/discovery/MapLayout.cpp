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

// Scene coordinates grow downwards, Graphviz's upwards; Graphviz takes positions in points.
std::string posText(const QPointF& p, bool pinned)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f,%.2f%s", p.x(), -p.y(), pinned ? "!" : "");
    return text;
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
    graphAttr("inputscale", "72");
    graphAttr("pack", "true");
    Agsym_t* width = agattr(g, AGNODE, const_cast<char*>("width"), const_cast<char*>("1"));
    Agsym_t* height = agattr(g, AGNODE, const_cast<char*>("height"), const_cast<char*>("0.5"));
    Agsym_t* pos = agattr(g, AGNODE, const_cast<char*>("pos"), const_cast<char*>(""));
    Agsym_t* pin = agattr(g, AGNODE, const_cast<char*>("pin"), const_cast<char*>("false"));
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
        if (in.pinned) {
            agxset(n, pos, const_cast<char*>(posText(*in.pinned, true).c_str()));
            agxset(n, pin, const_cast<char*>("true"));
        } else if (in.start) {
            agxset(n, pos, const_cast<char*>(posText(*in.start, false).c_str()));
        }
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
            const LayoutNode& in = input.nodes[std::size_t(i)];
            const pointf c = ND_coord(nodes[std::size_t(i)]);
            result.centres.push_back(in.pinned ? *in.pinned : QPointF(c.x, -c.y));
        }
        gvFreeLayout(gvc, g);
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
