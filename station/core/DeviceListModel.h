#pragma once

#include "core/ListGrid.h"

class DeviceRegistry;

// The device list behind the device grid: the registry's rows, their cells computed from each
// row's record when shown, and the empty last row that carries no device. It shows the changes the
// registry reports (DeviceRegistry::View), so a batch of new devices is one row insertion and one
// repaint. GUI thread.
class DeviceListModel : public HeadedListModel {
    Q_OBJECT
public:
    DeviceListModel(const DeviceRegistry& registry, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // What the registry reports, in grid rows.
    void rowsAdded(int first, int last);
    void rowChanged(int row);
    void rowRemoved(int row);
    void cleared();

private:
    const DeviceRegistry& registry_;
    int shown_ = 0; // devices shown: the registry's rows as reported so far
};
