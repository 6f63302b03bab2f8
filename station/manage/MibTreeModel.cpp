/*
 * Presents a shared, read-only MibTree to Qt's item views without an object per item. Each model
 * index carries its tree node's number as internal id; treeNode and indexOf convert between the
 * two, so that index, parent, rowCount and data are plain lookups in the tree. The constructor
 * draws the icons once, and data hands them out for every item.
 */
#include "manage/MibTreeModel.h"

#include "mib/MibValues.h"

#include <QPainter>
#include <QPixmap>

namespace {

// A small drawn icon per kind, so tables, rows and columns stand apart from scalars at a glance.
QIcon kindIcon(int kind)
{
    QPixmap pixmap(16, 16);
    // A new pixmap's content is undefined, so it is cleared before the shape is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case MibKindTable:
        p.setPen(QColor(30, 80, 170));
        p.setBrush(QColor(200, 220, 250));
        p.drawRect(1, 2, 13, 11);
        p.drawLine(1, 6, 14, 6);
        p.drawLine(1, 9, 14, 9);
        p.drawLine(6, 2, 6, 13);
        p.drawLine(10, 2, 10, 13);
        break;
    case MibKindRow:
        p.setPen(QColor(30, 120, 50));
        p.setBrush(QColor(120, 200, 130));
        p.drawRect(1, 5, 13, 5);
        break;
    case MibKindColumn:
        p.setPen(QColor(170, 90, 10));
        p.setBrush(QColor(250, 180, 90));
        p.drawRect(5, 1, 5, 13);
        break;
    case MibKindScalar:
        p.setPen(QColor(70, 70, 70));
        p.setBrush(QColor(160, 160, 160));
        p.drawEllipse(4, 4, 8, 8);
        break;
    case MibKindNotification: {
        p.setPen(QColor(170, 30, 30));
        p.setBrush(QColor(240, 120, 110));
        const QPointF triangle[3] = {{8, 1}, {15, 14}, {1, 14}};
        p.drawPolygon(triangle, 3);
        break;
    }
    case MibKindGroup:
    case MibKindCompliance:
    case MibKindCapabilities: {
        p.setPen(QColor(110, 50, 150));
        p.setBrush(QColor(200, 160, 230));
        const QPointF diamond[4] = {{8, 1}, {15, 8}, {8, 15}, {1, 8}};
        p.drawPolygon(diamond, 4);
        break;
    }
    default:
        p.setPen(QColor(150, 120, 30));
        p.setBrush(QColor(240, 210, 110));
        p.drawRect(1, 4, 14, 10);
        p.drawRect(1, 2, 6, 2);
        break;
    }
    return QIcon(pixmap);
}

}  // namespace

// Starting with an empty tree keeps tree_ non-null, which the other methods rely on when they
// dereference it unchecked. Drawing pixmaps needs a running QGuiApplication, so the model can't be
// built before one exists.
MibTreeModel::MibTreeModel(QObject* parent) : QAbstractItemModel(parent), tree_(std::make_shared<const MibTree>())
{
    for (int kind = 0; kind < 10; ++kind)
        icons_[kind] = kindIcon(kind);
}

void MibTreeModel::setTree(std::shared_ptr<const MibTree> tree)
{
    // Node numbers mean something only within their own tree, so the swap has to be a full reset
    // that invalidates all indexes held by views. The tree passed in must not be null.
    beginResetModel();
    tree_ = std::move(tree);
    endResetModel();
}

QModelIndex MibTreeModel::indexOf(int treeNode) const
{
    if (treeNode < 0 || treeNode >= tree_->size())
        return {};
    // Qt compares indexes by row as well as id, so the row stored in the node must equal its
    // position among its siblings, which is what index() uses.
    return createIndex(tree_->at(treeNode).row, 0, quintptr(treeNode));
}

int MibTreeModel::treeNode(const QModelIndex& index) const
{
    return index.isValid() ? int(index.internalId()) : -1;
}

QModelIndex MibTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    // An invalid parent stands for the invisible top level, whose children are the tree's roots.
    const std::vector<int>& children = parent.isValid() ? tree_->at(treeNode(parent)).children : tree_->roots();
    if (row >= int(children.size()))
        return {};
    return createIndex(row, 0, quintptr(children[size_t(row)]));
}

QModelIndex MibTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    // A parent number outside the tree, such as -1, becomes an invalid index through indexOf,
    // which tells Qt that the child is at the top level.
    return indexOf(tree_->at(treeNode(child)).parent);
}

int MibTreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return int(parent.isValid() ? tree_->at(treeNode(parent)).children.size() : tree_->roots().size());
}

int MibTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant MibTreeModel::data(const QModelIndex& index, int role) const
{
    const int id = treeNode(index);
    if (id < 0)
        return {};
    const MibTreeNode& node = tree_->at(id);
    switch (role) {
    case Qt::DisplayRole: return tree_->caption(id);
    // A kind outside 0 to 9 falls back to icon 0 instead of reading past the array.
    case Qt::DecorationRole: return icons_[node.kind >= 0 && node.kind < 10 ? node.kind : 0];
    case Qt::ToolTipRole: return kindText(node.kind) + QStringLiteral(", ") + node.oid;
    case TreeNodeRole: return id;
    // A node without a name goes by its arc number.
    case NameRole: return node.name.isEmpty() ? QString::number(node.arc) : node.name;
    case OidRole: return node.oid;
    case KindRole: return node.kind;
    default: return {};
    }
}
