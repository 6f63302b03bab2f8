/*
 * Draws the network map as boxes joined by straight lines and turns the operator's mouse actions
 * into calls on MapItemEvents, which carry the node's key. Each box keeps pointers to the lines
 * that end at it, and when it moves it has each of them take up both centres again. Lines lie
 * below the boxes, so they can run from centre to centre with the boxes hiding their ends. A
 * line's destructor calls both its nodes, so lines must be destroyed before the nodes they join.
 */
#include "discovery/MapItems.h"

#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

QFont labelFont()
{
    QFont font;
    font.setPointSizeF(7.5);
    return font;
}

// The part of the link outside the node's box: where the line from the centre leaves it.
double exitFraction(const QLineF& line)
{
    // With dx 300 and dy 44, the side is reached at 75/300 = 0.25 and the bottom at 22/44 = 0.5,
    // so the line leaves through the side at 0.25.
    const double dx = std::fabs(line.dx());
    const double dy = std::fabs(line.dy());
    // A line that does not run along an axis never reaches that pair of edges; 1e9 lets the other
    // axis decide and avoids dividing by zero.
    const double tx = dx > 0 ? (MapNodeItem::width / 2) / dx : 1e9;
    const double ty = dy > 0 ? (MapNodeItem::height / 2) / dy : 1e9;
    return std::min(tx, ty);
}

constexpr double labelGap = 20; // from the box's edge to the port label's centre

} // namespace

QColor nodeColour(NodeState state)
{
    switch (state) {
    case NodeState::Up:
        return QColor(0x66, 0xbb, 0x6a);
    case NodeState::Down:
        return QColor(0xef, 0x53, 0x50);
    case NodeState::NotResponding:
        return QColor(0xff, 0xd5, 0x4f);
    case NodeState::AuthFailed:
        return QColor(0xff, 0x98, 0x00);
    case NodeState::Unknown:
        return QColor(0x90, 0xca, 0xf9);
    case NodeState::NotManaged:
        // Leaves the switch for the grey below, which thus also serves a value outside the
        // enumeration.
        break;
    }
    return QColor(0xd6, 0xd6, 0xd6);
}

MapNodeItem::MapNodeItem(const MapNode& node, MapItemEvents& events) : node_(node), events_(events)
{
    // Without ItemSendsGeometryChanges, itemChange() would not hear of moves and the lines would
    // stay behind.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    setZValue(1);
    updateToolTip();
}

// Replaces only the data: the box keeps its position, its selection and its lines.
void MapNodeItem::setNode(const MapNode& node)
{
    node_ = node;
    updateToolTip();
    update();
}

void MapNodeItem::setStatus(const QString& status)
{
    if (node_.status == status)
        return;
    node_.status = status;
    updateToolTip();
    update();
}

void MapNodeItem::removeEdge(MapEdgeItem* edge)
{
    // Removes each matching entry, so a line that joins a node to itself, and was added twice, is
    // gone after the first call; the second finds nothing.
    edges_.erase(std::remove(edges_.begin(), edges_.end(), edge), edges_.end());
}

void MapNodeItem::updateToolTip()
{
    QStringList lines {node_.title()};
    if (node_.managed)
        lines << QStringLiteral("Status: %1").arg(node_.status);
    if (!node_.chassis.isEmpty())
        lines << QStringLiteral("Chassis ID: %1").arg(node_.chassis);
    if (!node_.managementAddresses.isEmpty())
        lines << QStringLiteral("Management addresses: %1").arg(node_.managementAddresses.join(QStringLiteral(", ")));
    if (!node_.description.isEmpty())
        lines << node_.description;
    if (!node_.readFailure.isEmpty())
        lines << QStringLiteral("Links not read: %1").arg(node_.readFailure);
    // What LLDP says comes from the network: shown as plain text, never as markup.
    setToolTip(Qt::convertFromPlainText(lines.join(QLatin1Char('\n'))));
}

QRectF MapNodeItem::boundingRect() const
{
    // The widest pen, 2.5, reaches 1.25 beyond the box; the margin of 2 covers it, so no outline
    // is left behind when the box moves.
    return QRectF(-width / 2 - 2, -height / 2 - 2, width + 4, height + 4);
}

void MapNodeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const QRectF box(-width / 2, -height / 2, width, height);
    const QColor fill = colour();
    QPen pen(isSelected() ? QColor(0x1a, 0x23, 0x7e) : fill.darker(170), isSelected() ? 2.5 : 1.2);
    if (!node_.managed)
        pen.setStyle(Qt::DashLine);
    painter->setPen(pen);
    painter->setBrush(fill);
    painter->drawRoundedRect(box, 6, 6);
    // Zoomed far out the text could not be read, so only the coloured box is drawn.
    if (option->levelOfDetailFromTransform(painter->worldTransform()) < 0.3)
        return;
    const QRectF text = box.adjusted(6, 3, -6, -3);
    QFont font = painter->font();
    font.setPointSizeF(8.5);
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(Qt::black);
    const QFontMetricsF bold(font);
    painter->drawText(text, Qt::AlignHCenter | Qt::AlignTop, bold.elidedText(node_.name, Qt::ElideRight, text.width()));
    font.setBold(false);
    painter->setFont(font);
    const QString second = node_.managed ? node_.address
                                         : (node_.address.isEmpty() ? QStringLiteral("not managed")
                                                                    : node_.address + QStringLiteral(" · not managed"));
    painter->drawText(text, Qt::AlignHCenter | Qt::AlignBottom,
                      QFontMetricsF(font).elidedText(second, Qt::ElideRight, text.width()));
}

QVariant MapNodeItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Waits for the change to be complete, because adjust() reads pos(), which would still give
    // the old place during ItemPositionChange.
    if (change == ItemPositionHasChanged)
        for (MapEdgeItem* edge : edges_)
            edge->adjust();
    return QGraphicsItem::itemChange(change, value);
}

void MapNodeItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Kept so that the release can tell a drag from a plain click, which reports no move.
    pressedAt_ = pos();
    QGraphicsItem::mousePressEvent(event);
}

void MapNodeItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsItem::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && pos() != pressedAt_)
        events_.nodeMoved(node_.key, pos());
}

void MapNodeItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        events_.nodeDoubleClicked(node_.key);
}

void MapNodeItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    // Adds the node to the selection; other selected nodes stay selected.
    setSelected(true);
    events_.nodeContextMenu(node_.key, event->screenPos());
}

MapEdgeItem::MapEdgeItem(MapNodeItem* from, MapNodeItem* to, const QString& fromPort, const QString& toPort)
    : from_(from), to_(to), fromPort_(fromPort), toPort_(toPort)
{
    // Presses pass through the line, so a drag begun on it pans the map.
    setAcceptedMouseButtons(Qt::NoButton);
    setZValue(0);
    from_->addEdge(this);
    to_->addEdge(this);
    setToolTip(Qt::convertFromPlainText(
        QStringLiteral("%1 %2 — %3 %4").arg(from->node().name, fromPort, to->node().name, toPort)));
    // Needs both end pointers set, and gives the line its first geometry.
    adjust();
}

MapEdgeItem::~MapEdgeItem()
{
    from_->removeEdge(this);
    to_->removeEdge(this);
}

void MapEdgeItem::adjust()
{
    // Must come before line_ changes, as the scene has to learn of the change while boundingRect()
    // still gives the old area.
    prepareGeometryChange();
    line_ = QLineF(from_->pos(), to_->pos());
}

QRectF MapEdgeItem::boundingRect() const
{
    // Room for a port label around either end.
    const double margin = 70;
    // Normalized because the second node may lie left of or above the first. A label is at most
    // about 116 wide with its padding, so it reaches some 58 from its centre, within the margin.
    return QRectF(line_.p1(), line_.p2()).normalized().adjusted(-margin, -margin, margin, margin);
}

void MapEdgeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    // Also keeps the divisions by the length below away from zero.
    if (line_.length() < 1)
        return;
    painter->setPen(QPen(QColor(0x55, 0x5f, 0x6b), 1.4));
    painter->drawLine(line_);
    if (option->levelOfDetailFromTransform(painter->worldTransform()) < 0.5)
        return;
    const double exit = exitFraction(line_);
    // The box edges are too close together for labels between them.
    if (2 * exit + 2 * labelGap / line_.length() > 1)
        return;
    const QFont font = labelFont();
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    const auto label = [&](const QString& text, double fraction) {
        if (text.isEmpty())
            return;
        const QString shown = metrics.elidedText(text, Qt::ElideRight, 110);
        const QPointF at = line_.pointAt(fraction);
        QRectF box = metrics.boundingRect(shown).adjusted(-3, -1, 3, 1);
        box.moveCenter(at);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(255, 255, 255, 225));
        painter->drawRoundedRect(box, 3, 3);
        painter->setPen(QColor(0x26, 0x32, 0x38));
        painter->drawText(box, Qt::AlignCenter, shown);
    };
    const double gap = labelGap / line_.length();
    // On that 300 line the labels are centred at about 0.32 and 0.68, each 95 from its node's
    // centre.
    label(fromPort_, exit + gap);
    label(toPort_, 1 - exit - gap);
}

MapView::MapView(QGraphicsScene* scene, QWidget* parent) : QGraphicsView(scene, parent)
{
    setRenderHint(QPainter::Antialiasing);
    setDragMode(ScrollHandDrag);
    setTransformationAnchor(AnchorUnderMouse);
    setResizeAnchor(AnchorViewCenter);
    setViewportUpdateMode(SmartViewportUpdate);
}

void MapView::zoomBy(double factor)
{
    // The view is only scaled evenly, never rotated, so m11 is its zoom. At 6 with a factor of 2,
    // wanted is held to 8 and the view is scaled by 8/6.
    const double now = transform().m11();
    const double wanted = std::clamp(now * factor, 0.02, 8.0);
    scale(wanted / now, wanted / now);
}

void MapView::fitAll()
{
    const QRectF items = scene()->itemsBoundingRect();
    if (items.isEmpty())
        return;
    fitInView(items.adjusted(-30, -30, 30, 30), Qt::KeepAspectRatio);
    // A small map is not blown up beyond its natural size.
    if (transform().m11() > 1.5) {
        // Replaces the whole transform, so the map has to be centred again.
        setTransform(QTransform::fromScale(1.5, 1.5));
        centerOn(items.center());
    }
}

void MapView::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch of 120 gives about 1.2, and a notch back gives the inverse, so the zoom
    // returns to where it was.
    zoomBy(std::pow(1.0015, event->angleDelta().y()));
    event->accept();
}
