/*
 * Presents the file system as a sorted, single-column tree of folders and translates between its
 * current item and a folder path.
 */
#include "FolderTree.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>

FolderTree::FolderTree(QWidget* parent) : QTreeView(parent), model_(new QFileSystemModel(this))
{
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setRootPath(QDir::rootPath());
    setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column)
        hideColumn(column);
    header()->hide();
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QString FolderTree::directory() const
{
    // With no current item the result is an empty string, not the root path.
    const QModelIndex current = currentIndex();
    return current.isValid() ? model_->filePath(current) : QString();
}

bool FolderTree::setDirectory(const QString& folder)
{
    const QString path = QDir(folder).absolutePath();
    // Both refusals come before the selection is touched, so a rejected folder leaves the earlier
    // choice in place.
    if (!QFileInfo(path).isDir())
        return false;
    const QModelIndex index = model_->index(path);
    if (!index.isValid())
        return false;
    setCurrentIndex(index);
    expand(index);
    scrollTo(index);
    return true;
}
