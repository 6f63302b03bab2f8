#pragma once

#include "mib/MibTree.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <memory>

// The OID tree of the MIB browser as a Qt model: one item per tree node, captioned "name (arc)",
// with an icon for its kind (branch, scalar, table, row, column, notification, conformance) and a
// tooltip naming the kind and OID. The tree is built elsewhere (off the GUI thread); setTree only
// swaps it in.
class MibTreeModel : public QAbstractItemModel {
public:
    enum Role { TreeNodeRole = Qt::UserRole + 1, NameRole, OidRole, KindRole };

    explicit MibTreeModel(QObject* parent = nullptr);
    void setTree(std::shared_ptr<const MibTree> tree);
    const MibTree& tree() const { return *tree_; }
    const std::shared_ptr<const MibTree>& treePointer() const { return tree_; }

    QModelIndex indexOf(int treeNode) const;
    // The tree node of an index; -1 for none.
    int treeNode(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const MibTree> tree_;
    QIcon icons_[10];
};
