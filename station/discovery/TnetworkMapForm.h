#pragma once

// The "Network map" window: the listed devices and their LLDP neighbours as a map (nodes coloured
// by the device list's status, links labelled with the port at each end) beside the "Links" table.
// Reading the links and laying the map out run as jobs; the window stays usable meanwhile. Nodes
// the operator drags keep their place, kept in config/mapPositions.txt.

#include "core/Job.h"
#include "discovery/LinkMap.h"
#include "discovery/MapItems.h"
#include "discovery/MapLayout.h"

#include <QElapsedTimer>
#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QGraphicsScene;
class QLabel;
class QMenu;
class QPainter;
class QPushButton;
class QSortFilterProxyModel;
class QSplitter;
class QTableView;
class QTimer;
class LinksTableModel;

class TnetworkMapForm : public QWidget, private MapItemEvents {
    Q_OBJECT
public:
    // What the window needs of the station.
    struct Station {
        // A copy of the device list.
        std::function<std::vector<MapDevice>()> listedDevices;
        // Opens Manage device for a listed SNMP device.
        std::function<void(const QString& address, std::int32_t version)> manage;
        // Opens Add device with the address filled in.
        std::function<void(const QString& address)> addDevice;
    };

    explicit TnetworkMapForm(Station station, QWidget* parent = nullptr);
    ~TnetworkMapForm() override;

    // Shows the window; the first time, it reads the links.
    void showForm();
    // Reads the links of the listed devices now (the "Refresh" button); nothing while a read runs.
    void refresh();
    // Reads them when the last read is at least `minutes` old (or there was none) and none runs.
    void refreshIfStale(int minutes);
    // The device list changed: the nodes' colours follow it (a moment later, once for a burst).
    void devicesChanged();
    // Shows a map read: the table at once, the nodes where they were (or are pinned) until the layout
    // that starts now places the others. A map of the same nodes and links as the one shown keeps
    // its places and is not laid out again.
    void showLinks(LinkMap map);

    void fitButtonClick();
    void exportPngButtonClick();
    void exportSvgButtonClick();
    void exportCsvButtonClick();
    // The node's context menu (the caller owns it): "Add device" for a neighbour not listed,
    // "Manage device" for a listed SNMP device.
    QMenu* nodeMenu(const QString& key);

    bool reading() const { return read_.running(); }
    bool layingOut() const { return layout_.running(); }
    const LinkMap& linkMap() const { return map_; }
    MapNodeItem* nodeItem(const QString& key) const { return nodes_.value(key); }
    const std::vector<MapEdgeItem*>& edgeItems() const { return edges_; }
    // The places the operator chose, by node key.
    const QHash<QString, QPointF>& pinnedPositions() const { return pinned_; }

    QPushButton* refreshButton;
    QPushButton* fitButton;
    QPushButton* exportPngButton;
    QPushButton* exportSvgButton;
    QSplitter* mapSplitter;
    QGraphicsScene* scene;
    MapView* mapView;
    QTableView* linksTable;
    QPushButton* exportCsvButton;
    QLabel* statusLabel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void nodeMoved(const QString& key, const QPointF& centre) override;
    void nodeDoubleClicked(const QString& key) override;
    void nodeContextMenu(const QString& key, const QPoint& screenPos) override;

    void rebuildScene();
    void startLayout();
    void applyLayout(const QStringList& keys, const MapLayoutResult& result);
    void updateStatuses();
    std::optional<QString> exportPath(const QString& filter, const QString& suffix);
    // The scene's picture area; empty (with a box said) when there is nothing to export.
    std::optional<QRectF> pictureArea();
    void renderPicture(QPainter& painter, const QRectF& target, const QRectF& area);

    Station station_;
    Jobs jobs_;
    JobRef read_;
    JobRef layout_;
    Generation layouts_;
    LinkMap map_;
    LinksTableModel* linksModel_;
    QSortFilterProxyModel* sortedLinks_;
    QHash<QString, MapNodeItem*> nodes_;
    std::vector<MapEdgeItem*> edges_;
    QHash<QString, QPointF> pinned_;
    QString summary_;
    QStringList shape_;     // the node keys and links of the map laid out last
    QString layoutFailure_; // why the last layout failed
    QElapsedTimer lastRead_;
    QTimer* statusTimer_;
    bool fitted_ = false;
    bool centred_ = false;
};
