#pragma once

#include <QTreeView>

class QFileSystemModel;

// A folders-only tree over the file system; the current item is the chosen folder.
class FolderTree : public QTreeView {
    Q_OBJECT
public:
    explicit FolderTree(QWidget* parent = nullptr);

    // The chosen folder's absolute path.
    QString directory() const;
    // Selects folder (made absolute) and shows it expanded; false when it is not a folder.
    bool setDirectory(const QString& folder);

private:
    QFileSystemModel* model_;
};
