#pragma once

// The network map's scene items: a box per node, coloured by its state, which the operator may
// drag, double-click and open a menu on; a line per link with the port named at each end.

#include "discovery/LinkMap.h"

#include <QColor>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <vector>

class MapEdgeItem;

// What the items tell the window.
class MapItemEvents {
public:
    virtual ~MapItemEvents() = default;
    // The operator dragged the node to `centre` and let go.
    virtual void nodeMoved(const QString& key, const QPointF& centre) = 0;
    virtual void nodeDoubleClicked(const QString& key) = 0;
    virtual void nodeContextMenu(const QString& key, const QPoint& screenPos) = 0;
};

QColor nodeColour(NodeState state);

class MapNodeItem : public QGraphicsItem {
public:
    static constexpr double width = 150;
    static constexpr double height = 44;

    MapNodeItem(const MapNode& node, MapItemEvents& events);
    const MapNode& node() const { return node_; }
    void setNode(const MapNode& node);
    void setStatus(const QString& status);
    QColor colour() const { return nodeColour(node_.state()); }
    void addEdge(MapEdgeItem* edge) { edges_.push_back(edge); }
    void removeEdge(MapEdgeItem* edge);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;

private:
    void updateToolTip();

    MapNode node_;
    MapItemEvents& events_;
    std::vector<MapEdgeItem*> edges_;
    QPointF pressedAt_;
};

class MapEdgeItem : public QGraphicsItem {
public:
    MapEdgeItem(MapNodeItem* from, MapNodeItem* to, const QString& fromPort, const QString& toPort);
    ~MapEdgeItem() override;
    MapNodeItem* from() const { return from_; }
    MapNodeItem* to() const { return to_; }
    const QString& fromPort() const { return fromPort_; }
    const QString& toPort() const { return toPort_; }
    // Follows the nodes after one of them moved.
    void adjust();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    MapNodeItem* from_;
    MapNodeItem* to_;
    QString fromPort_;
    QString toPort_;
    QLineF line_;
};

// The map's view: the wheel zooms about the pointer, dragging the background pans.
class MapView : public QGraphicsView {
    Q_OBJECT
public:
    explicit MapView(QGraphicsScene* scene, QWidget* parent = nullptr);
    // Zooms by `factor`, kept between a fiftieth and eight times the scene's size.
    void zoomBy(double factor);
    void fitAll();

protected:
    void wheelEvent(QWheelEvent* event) override;
};
