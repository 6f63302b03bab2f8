/*
 * Shows the links between the listed devices as a map and as a sorted table, and exports both. A
 * refresh reads the links in a job, showLinks() stores the result and rebuilds the scene, and a
 * second job computes the places that applyLayout() gives the nodes. The table, the scene and the
 * exports all draw on map_, whose links name their ends by index into its nodes, while scene items
 * are found by node key. Places chosen by the operator are kept in pinned_ and in a file, and they
 * win over the computed layout.
 */
#include "discovery/TnetworkMapForm.h"

#include "core/Guard.h"
#include "core/Prompts.h"
#include "discovery/LinksTableModel.h"

#include <QCollator>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// The object name is set beside the caption, so a button can be found by a name that does not
// change with its text.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// The longest side of an exported PNG: a large map is scaled down to it.
constexpr double maxPictureSide = 8000;

// Sorts cells as people read them: 10.77.2.2 before 10.77.10.2, "port 9" before "port 10".
class NaturalSort : public QSortFilterProxyModel {
public:
    // The C locale's collation compares code points only: English rules stand in for it.
    explicit NaturalSort(QObject* parent)
        : QSortFilterProxyModel(parent)
        , collator_(QLocale::system().language() == QLocale::C ? QLocale(QLocale::English) : QLocale::system())
    {
        collator_.setNumericMode(true);
        collator_.setCaseSensitivity(Qt::CaseInsensitive);
    }

protected:
    // Rows equal in the sorted column follow the other columns from the left (a device's ports in
    // order), not the order the agents happened to list them in.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        if (const int c = collator_.compare(left.data().toString(), right.data().toString()); c != 0)
            return c < 0;
        // The indexes belong to the source model, so these are its rows and columns, not the order
        // shown.
        const QAbstractItemModel* model = left.model();
        for (int column = 0; column < model->columnCount(); ++column) {
            const int c = collator_.compare(model->index(left.row(), column).data().toString(),
                                            model->index(right.row(), column).data().toString());
            if (c != 0)
                return c < 0;
        }
        // Fully equal rows must give false both ways round, or the sort would have no consistent
        // order.
        return false;
    }

private:
    QCollator collator_;
};

} // namespace

TnetworkMapForm::TnetworkMapForm(Station station, QWidget* parent)
    : QWidget(parent, Qt::Window), station_(std::move(station))
{
    setObjectName(QStringLiteral("networkMapForm"));
    setWindowTitle(QStringLiteral("Network map"));

    refreshButton = makeButton(this, "refreshButton", QStringLiteral("Refresh"));
    refreshButton->setToolTip(QStringLiteral("Read the links of the listed devices again"));
    fitButton = makeButton(this, "fitButton", QStringLiteral("Fit to window"));
    exportPngButton = makeButton(this, "exportPngButton", QStringLiteral("Export PNG..."));
    exportSvgButton = makeButton(this, "exportSvgButton", QStringLiteral("Export SVG..."));

    scene = new QGraphicsScene(this);
    scene->setObjectName(QStringLiteral("mapScene"));
    // A few thousand items: a linear search costs less than keeping an index as nodes move.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    mapView = new MapView(scene, this);
    mapView->setObjectName(QStringLiteral("mapView"));

    linksModel_ = new LinksTableModel(this);
    sortedLinks_ = new NaturalSort(this);
    // The view sees only the proxy: new links go into linksModel_, and the operator's sort order
    // survives a refresh.
    sortedLinks_->setSourceModel(linksModel_);
    linksTable = new QTableView(this);
    linksTable->setObjectName(QStringLiteral("linksTable"));
    linksTable->setModel(sortedLinks_);
    linksTable->setSortingEnabled(true);
    linksTable->sortByColumn(0, Qt::AscendingOrder);
    linksTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    linksTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    linksTable->verticalHeader()->hide();
    linksTable->setWordWrap(false);
    linksTable->horizontalHeader()->setStretchLastSection(true);
    exportCsvButton = makeButton(this, "exportCsvButton", QStringLiteral("Export CSV..."));

    auto* linksPanel = new QWidget(this);
    auto* linksLayout = new QVBoxLayout(linksPanel);
    linksLayout->setContentsMargins(0, 0, 0, 0);
    auto* linksHeading = new QLabel(QStringLiteral("Links"), linksPanel);
    linksLayout->addWidget(linksHeading);
    linksLayout->addWidget(linksTable, 1);
    auto* csvRow = new QHBoxLayout;
    csvRow->addStretch();
    csvRow->addWidget(exportCsvButton);
    linksLayout->addLayout(csvRow);

    mapSplitter = new QSplitter(Qt::Horizontal, this);
    mapSplitter->setObjectName(QStringLiteral("mapSplitter"));
    mapSplitter->addWidget(mapView);
    mapSplitter->addWidget(linksPanel);
    mapSplitter->setStretchFactor(0, 3);
    mapSplitter->setStretchFactor(1, 2);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLabel->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(refreshButton);
    buttons->addWidget(fitButton);
    buttons->addStretch();
    buttons->addWidget(exportPngButton);
    buttons->addWidget(exportSvgButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(mapSplitter, 1);
    layout->addWidget(statusLabel);
    resize(1200, 760);
    setMinimumSize(640, 420);
    mapSplitter->setSizes({700, 500});

    // One shot of 100 ms gathers a burst of device changes into a single pass over the nodes;
    // devicesChanged() starts it.
    statusTimer_ = new QTimer(this);
    statusTimer_->setSingleShot(true);
    statusTimer_->setInterval(100);
    connect(statusTimer_, &QTimer::timeout, this, guarded([this] { updateStatuses(); }));
    connect(refreshButton, &QPushButton::clicked, this, guarded([this] { refresh(); }));
    connect(fitButton, &QPushButton::clicked, this, guarded([this] { fitButtonClick(); }));
    connect(exportPngButton, &QPushButton::clicked, this, guarded([this] { exportPngButtonClick(); }));
    connect(exportSvgButton, &QPushButton::clicked, this, guarded([this] { exportSvgButtonClick(); }));
    connect(exportCsvButton, &QPushButton::clicked, this, guarded([this] { exportCsvButtonClick(); }));

    int skipped = 0;
    // The saved places are loaded before any scene exists, because rebuildScene() and
    // startLayout() look them up for each node.
    pinned_ = loadMapPositions(mapPositionsFile(), &skipped);
    if (skipped > 0)
        statusLabel->setText(QStringLiteral("%1 lines of %2 could not be read and are left out")
                                 .arg(skipped)
                                 .arg(mapPositionsFile()));
    // The window goes with the main window.
    if (parent)
        parent->installEventFilter(this);
}

TnetworkMapForm::~TnetworkMapForm()
{
    // The jobs' callbacks use this window, so they are cancelled before anything is taken down.
    // The edges go next, while the node items they were built with still exist; the scene, a child
    // of the window, deletes the nodes afterwards.
    jobs_.cancelAll();
    for (MapEdgeItem* edge : edges_)
        delete edge;
    edges_.clear();
}

void TnetworkMapForm::showForm()
{
    // lastRead_ is invalid until the first refresh, so merely reopening the window shows the map
    // already read.
    if (!lastRead_.isValid() && !reading())
        refresh();
    show();
    raise();
    activateWindow();
}

void TnetworkMapForm::showEvent(QShowEvent* event)
{
    // Sizing and centring happen at the first show only, so that later the window stays where the
    // operator left it. A window of 1200 by 760 on a free area of 1024 by 700 is first cut down to
    // that area, then centred.
    if (!centred_) {
        centred_ = true;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            resize(std::min(width(), area.width()), std::min(height(), area.height()));
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    QWidget::showEvent(event);
}

bool TnetworkMapForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Hide)
        hide();
    // The parent's event is only observed, never consumed, so the main window still handles its
    // own hiding.
    return QWidget::eventFilter(watched, event);
}

void TnetworkMapForm::refresh()
{
    if (reading())
        return;
    std::vector<MapDevice> devices = station_.listedDevices ? station_.listedDevices() : std::vector<MapDevice>();
    // Devices without SNMP are passed on too, but the count shown covers just those with it.
    const auto asked = std::count_if(devices.begin(), devices.end(), [](const MapDevice& d) { return d.snmp; });
    statusLabel->setText(QStringLiteral("Reading links from %1 devices...").arg(asked));
    refreshButton->setEnabled(false);
    // Started here so that showForm() sees a read has been made, and again at the end so that the
    // age counts from the finished read.
    lastRead_.start();
    read_ = startLinkRead(
        jobs_, std::move(devices),
        [this](int done, int total) {
            statusLabel->setText(QStringLiteral("Reading links: %1 of %2 devices").arg(done).arg(total));
        },
        [this](LinkMap&& map) { runGuarded([&] { showLinks(std::move(map)); }); },
        [this](bool) {
            // This end callback ignores whether the read was cancelled, so the button never stays
            // disabled after a read.
            refreshButton->setEnabled(true);
            lastRead_.start();
        });
}

void TnetworkMapForm::refreshIfStale(int minutes)
{
    // The minutes are widened to 64 bits before the multiplication, so a large number cannot
    // overflow an int. Five minutes give 300000 ms; a map never read counts as stale.
    if (!reading() && (!lastRead_.isValid() || lastRead_.elapsed() >= qint64(minutes) * 60000))
        refresh();
}

void TnetworkMapForm::devicesChanged()
{
    // A running timer is not restarted, so a steady stream of changes cannot put the update off
    // for ever.
    if (!statusTimer_->isActive())
        statusTimer_->start();
}

void TnetworkMapForm::updateStatuses()
{
    if (!station_.listedDevices || nodes_.isEmpty())
        return;
    // The list is indexed by address once, so that each node costs one lookup instead of a search
    // of the list.
    QHash<QString, QString> status;
    for (const MapDevice& d : station_.listedDevices())
        status.insert(d.address, d.status);
    for (MapNode& node : map_.nodes) {
        if (!node.managed)
            continue;
        // Nodes of managed devices are looked up with their key as the address. A device since
        // removed from the list stays on the map as "not listed" until the next read. The status
        // goes into map_ as well as the item, so both agree.
        node.status = status.value(node.key, QStringLiteral("not listed"));
        if (MapNodeItem* item = nodes_.value(node.key))
            item->setStatus(node.status);
    }
}

void TnetworkMapForm::showLinks(LinkMap map)
{
    map_ = std::move(map);
    linksModel_->setLinks(map_);
    // The header sizes its columns from the first thousand rows at most.
    linksTable->resizeColumnsToContents();
    summary_ = map_.summary();
    // The same nodes and links as the map shown: they stay where they are, with no new layout.
    QStringList shape;
    // The shape is the node keys in order, followed by each link as a pair of node indexes: two
    // nodes A and B with one link give "A", "B", "0-1". Ports, names and statuses are left out, so
    // a change in them alone needs no new layout. The same nodes in another order do count as a
    // new shape.
    for (const MapNode& node : map_.nodes)
        shape << node.key;
    for (const MapLink& link : map_.links)
        shape << QString::number(link.local) + QLatin1Char('-') + QString::number(link.remote);
    // This must be compared before shape_ is replaced. A layout still running or one that failed
    // also rules out the shortcut: the nodes may still be hidden or stand in makeshift rows.
    const bool sameShape = shape == shape_ && !layingOut() && layoutFailure_.isEmpty();
    shape_ = shape;
    // The scene is rebuilt even for the same shape, because the details of nodes and links may
    // have changed.
    rebuildScene();
    if (sameShape) {
        statusLabel->setText(summary_);
        return;
    }
    statusLabel->setText(summary_ + QStringLiteral("; laying the map out..."));
    startLayout();
}

void TnetworkMapForm::rebuildScene()
{
    // The edges were built with pointers to node items, so they go before any node is deleted.
    for (MapEdgeItem* edge : edges_)
        delete edge;
    edges_.clear();
    QHash<QString, MapNodeItem*> kept;
    for (const MapNode& node : map_.nodes) {
        // Taking each surviving item out of nodes_ leaves behind exactly those whose device is no
        // longer on the map, which the later loop deletes. Reusing an item keeps its place in the
        // scene.
        MapNodeItem* item = nodes_.take(node.key);
        if (item) {
            item->setNode(node);
        } else {
            item = new MapNodeItem(node, *this);
            // A new node shows once the layout has placed it, unless the operator placed it before.
            if (const auto it = pinned_.constFind(node.key); it != pinned_.constEnd())
                item->setPos(*it);
            else
                item->hide();
            scene->addItem(item);
        }
        kept.insert(node.key, item);
    }
    for (MapNodeItem* gone : std::as_const(nodes_))
        delete gone;
    nodes_ = std::move(kept);
    edges_.reserve(map_.links.size());
    for (const MapLink& link : map_.links) {
        if (link.local == link.remote)
            continue; // a port cabled to another of the same device: in the table only
        // The link's indexes are turned into keys through map_.nodes. Each key has its item by
        // now, because nodes_ was refilled from that same list above.
        auto* edge = new MapEdgeItem(nodes_.value(map_.nodes[std::size_t(link.local)].key),
                                     nodes_.value(map_.nodes[std::size_t(link.remote)].key), link.localPort,
                                     link.remotePort);
        scene->addItem(edge);
        edges_.push_back(edge);
    }
}

void TnetworkMapForm::startLayout()
{
    MapLayoutInput input;
    QStringList keys;
    input.nodes.reserve(map_.nodes.size());
    for (const MapNode& node : map_.nodes) {
        // A node is sent in one of three ways: fixed where the operator put it, with its current
        // place as a start, or with neither. A hidden item was never placed and still stands at
        // the origin, so its position must not be offered as a start.
        LayoutNode n {MapNodeItem::width, MapNodeItem::height, std::nullopt, std::nullopt};
        const MapNodeItem* item = nodes_.value(node.key);
        if (const auto it = pinned_.constFind(node.key); it != pinned_.constEnd())
            n.pinned = *it;
        else if (item && item->isVisible())
            n.start = item->pos();
        input.nodes.push_back(n);
        // The keys run parallel to input.nodes; applyLayout() relies on this order to match places
        // to nodes.
        keys.append(node.key);
    }
    for (const MapLink& link : map_.links)
        input.edges.emplace_back(link.local, link.remote);
    // The generation advances before the stamp is taken, so the new job's stamp differs from that
    // of a layout still under way for an earlier map.
    layouts_.advance();
    layout_ = jobs_.start(
        [this, input = std::move(input), keys](Job& job) {
            // The job works on its own copies of the input and the keys. The scene is not touched
            // here: the result is posted back, and applyLayout() moves the items.
            MapLayoutResult result = layOutMap(input);
            job.post([this, keys, result = std::move(result)] {
                runGuarded([&] { applyLayout(keys, result); });
            });
        },
        {}, layouts_.stamp());
}

void TnetworkMapForm::applyLayout(const QStringList& keys, const MapLayoutResult& result)
{
    // The layout counts as successful only when there is one place per key; any other number leads
    // to the rows.
    const bool laidOut = result.centres.size() == std::size_t(keys.size());
    // Without Graphviz's places the nodes stand in rows, so the map can still be read and arranged.
    const int perRow = std::max(1, int(std::ceil(std::sqrt(double(keys.size())))));
    // For ten nodes the square root, 3.16, is rounded up to four per row. The node at index 5 then
    // stands in column 1 of row 1, at x = width + 40 and y = height + 60. The lower bound of 1
    // keeps the divisor from being zero.
    for (int i = 0; i < keys.size(); ++i) {
        MapNodeItem* item = nodes_.value(keys[i]);
        // The key list dates from the start of the layout, so a node may have left the map since.
        if (!item)
            continue;
        // Pins are looked up now rather than taken from the job's input, so a node dragged while
        // the layout ran stays where it was dropped.
        if (!pinned_.contains(keys[i])) {
            const QPointF place = laidOut ? result.centres[std::size_t(i)]
                                          : QPointF((i % perRow) * (MapNodeItem::width + 40),
                                                    (i / perRow) * (MapNodeItem::height + 60));
            item->setPos(place);
        }
        // Pinned nodes are shown as well; for a new, unpinned node this is the moment it first
        // appears.
        item->show();
    }
    // The rectangle is set explicitly because one that a scene grows by itself never shrinks
    // again. The 200 units on each side leave room around the outermost nodes.
    scene->setSceneRect(scene->itemsBoundingRect().adjusted(-200, -200, 200, 200));
    // The view is fitted after the first layout only, so a later refresh does not undo the
    // operator's zoom and scrolling.
    if (!fitted_) {
        fitted_ = true;
        mapView->fitAll();
    }
    // A remembered failure makes the next showLinks() try the layout again even when the shape is
    // unchanged.
    layoutFailure_ = laidOut ? QString() : result.failure;
    statusLabel->setText(laidOut ? summary_ : summary_ + QStringLiteral("; layout failed: ") + result.failure);
}

void TnetworkMapForm::fitButtonClick()
{
    mapView->fitAll();
}

void TnetworkMapForm::nodeMoved(const QString& key, const QPointF& centre)
{
    // The pin is set before the file is written, so a failed save costs the place only its
    // permanence: it still holds while the window exists. Each move saves the whole set of
    // positions.
    pinned_.insert(key, centre);
    QString error;
    if (!saveMapPositions(mapPositionsFile(), pinned_, &error))
        statusLabel->setText(QStringLiteral("Cannot save the node positions to %1: %2").arg(mapPositionsFile(), error));
}

void TnetworkMapForm::nodeDoubleClicked(const QString& key)
{
    const MapNodeItem* item = nodes_.value(key);
    // Neighbours that are not managed, and devices without SNMP, are ignored here; the menu's
    // "Manage device" action comes through this test too.
    if (item && item->node().managed && item->node().snmp && station_.manage)
        station_.manage(item->node().address, item->node().snmpVersion);
}

void TnetworkMapForm::nodeContextMenu(const QString& key, const QPoint& screenPos)
{
    // exec() returns only when the menu closes, so the pointer can own it for that time. Deleting
    // it also removes it from its parent, the window, which would otherwise collect one menu per
    // click.
    std::unique_ptr<QMenu> menu(nodeMenu(key));
    if (menu && !menu->isEmpty())
        menu->exec(screenPos);
}

// Returns null for an unknown key and an empty menu for a managed device without SNMP;
// nodeContextMenu() shows neither. The caller deletes the menu.
QMenu* TnetworkMapForm::nodeMenu(const QString& key)
{
    const MapNodeItem* item = nodes_.value(key);
    if (!item)
        return nullptr;
    // A copy, because a refresh may delete the item while the menu is open. For the same reason
    // the manage action carries the key and looks the item up again.
    const MapNode node = item->node();
    auto* menu = new QMenu(this);
    if (!node.managed) {
        QAction* add = menu->addAction(QStringLiteral("Add device"));
        add->setObjectName(QStringLiteral("addDeviceAction"));
        // The device list holds IPv4 devices: a neighbour without an IPv4 management address cannot be added.
        add->setEnabled(!node.address.isEmpty());
        connect(add, &QAction::triggered, this, guarded([this, node] {
                    if (station_.addDevice)
                        station_.addDevice(node.address);
                }));
    } else if (node.snmp) {
        QAction* manage = menu->addAction(QStringLiteral("Manage device"));
        manage->setObjectName(QStringLiteral("manageDeviceAction"));
        connect(manage, &QAction::triggered, this, guarded([this, key] { nodeDoubleClicked(key); }));
    }
    return menu;
}

std::optional<QString> TnetworkMapForm::exportPath(const QString& filter, const QString& suffix)
{
    std::optional<QString> path = prompts().saveFile(filter);
    // The suffix is added only when the name has none: "map" becomes "map.png", while "map.v2"
    // stays as it is, since "v2" already counts as a suffix. A missing path is passed on, and the
    // exports then stop silently.
    if (path && QFileInfo(*path).suffix().isEmpty())
        *path += QLatin1Char('.') + suffix;
    return path;
}

std::optional<QRectF> TnetworkMapForm::pictureArea()
{
    // Asked before the file dialog opens, so the operator is not made to choose a name for an
    // empty picture.
    if (nodes_.isEmpty()) {
        prompts().information(QStringLiteral("The map is empty: there is nothing to export."));
        return std::nullopt;
    }
    // The area follows the items with a margin of 20, not the scene rectangle, whose wider margin
    // would show as blank space.
    return scene->itemsBoundingRect().adjusted(-20, -20, 20, 20);
}

void TnetworkMapForm::renderPicture(QPainter& painter, const QRectF& target, const QRectF& area)
{
    // The picture shows the map, not what the operator has selected on it.
    const QList<QGraphicsItem*> selected = scene->selectedItems();
    // Clearing the selection changes the live scene, so the list taken before it is needed to
    // restore the selection afterwards.
    scene->clearSelection();
    scene->render(&painter, target, area);
    for (QGraphicsItem* item : selected)
        item->setSelected(true);
}

void TnetworkMapForm::exportPngButtonClick()
{
    const auto area = pictureArea();
    if (!area)
        return;
    const std::optional<QString> path = exportPath(QStringLiteral("PNG images (*.png)|*.png"), QStringLiteral("png"));
    if (!path)
        return;
    // A map of 16000 by 4000 is scaled by 0.5 to 8000 by 2000. The bound of 1.0 keeps smaller maps
    // at their natural size instead of enlarging them.
    const double scale = std::min(1.0, maxPictureSide / std::max(area->width(), area->height()));
    QImage image(int(std::ceil(area->width() * scale)), int(std::ceil(area->height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be filled before anything is drawn on it.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        renderPicture(painter, QRectF(image.rect()), *area);
    }
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a failure at
    // any of these steps leaves an existing picture intact.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        prompts().error(QStringLiteral("Cannot write \"%1\". %2").arg(*path, file.errorString()));
}

void TnetworkMapForm::exportSvgButtonClick()
{
    const auto area = pictureArea();
    if (!area)
        return;
    const std::optional<QString> path = exportPath(QStringLiteral("SVG images (*.svg)|*.svg"), QStringLiteral("svg"));
    if (!path)
        return;
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly)) {
        prompts().error(QStringLiteral("Cannot write \"%1\". %2").arg(*path, file.errorString()));
        return;
    }
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    // The size is the map's own: the limit for PNG does not apply, because a vector drawing does
    // not grow with its dimensions.
    const QSize size = area->size().toSize();
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(QStringLiteral("Network map"));
    {
        // The generator writes its document when the painter ends, so this block must close before
        // commit(). Otherwise the file would be put in place without its content.
        QPainter painter(&svg);
        renderPicture(painter, QRectF(QPointF(0, 0), area->size()), *area);
    }
    // The painting reports no write errors itself; QSaveFile remembers a failed write and refuses
    // the commit.
    if (!file.commit())
        prompts().error(QStringLiteral("Cannot write \"%1\". %2").arg(*path, file.errorString()));
}

// The text is made from map_, so the rows do not follow the order chosen in the table. Unlike the
// pictures, an empty map is not refused here.
void TnetworkMapForm::exportCsvButtonClick()
{
    const std::optional<QString> path = exportPath(QStringLiteral("CSV files (*.csv)|*.csv"), QStringLiteral("csv"));
    if (!path)
        return;
    QSaveFile file(*path);
    const QByteArray content = linksCsv(map_).toUtf8();
    // The steps run in this order and stop at the first failure. A short write counts as one, so a
    // cut-off table never replaces an existing file.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        prompts().error(QStringLiteral("Cannot write \"%1\". %2").arg(*path, file.errorString()));
}
