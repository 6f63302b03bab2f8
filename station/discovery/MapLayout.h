#pragma once

// The network map's layout by Graphviz (neato for small maps, sfdp for large ones), and the node
// positions the operator chose, kept in a file of the station. Positions are scene coordinates
// (pixels, y downwards) of each node's centre.

#include <QHash>
#include <QPointF>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

struct LayoutNode {
    double width = 0;
    double height = 0;
    // Where the node starts (a place it had before); the layout may move it.
    std::optional<QPointF> start;
    // Where the node must stay (the operator put it there).
    std::optional<QPointF> pinned;
};

struct MapLayoutInput {
    std::vector<LayoutNode> nodes;
    std::vector<std::pair<int, int>> edges; // node indexes
};

struct MapLayoutResult {
    std::vector<QPointF> centres; // one per node; empty when the layout failed
    QString engine;               // "neato" or "sfdp"
    QString failure;              // Graphviz's message when it failed
};

// Maps of more nodes than this are laid out by sfdp.
constexpr int neatoNodeLimit = 300;

// Lays the nodes out: the drawing placed where the pinned nodes are (without any, where the
// started nodes were), pinned nodes exactly at their places and no node over a pinned one. Any
// thread; one layout runs at a time, as Graphviz keeps state of its own between calls.
MapLayoutResult layOutMap(const MapLayoutInput& input);

// The node positions file: one "key<TAB>x<TAB>y" line per node, CRLF line ends. Lines that do
// not have that shape are skipped; `skipped` (when given) counts them.
QHash<QString, QPointF> loadMapPositions(const QString& path, int* skipped = nullptr);
// Writes the file whole (a temporary file renamed over it); false with the reason on failure.
bool saveMapPositions(const QString& path, const QHash<QString, QPointF>& positions, QString* error = nullptr);

// Where the station keeps them, relative to its working directory.
inline QString mapPositionsFile()
{
    return QStringLiteral("config/mapPositions.txt");
}
