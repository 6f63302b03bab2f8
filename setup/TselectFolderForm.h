#pragma once

#include "Installer.h"

#include <QWidget>

class QCheckBox;
class QPushButton;
class FolderTree;

// The folder window: choosing the target folder and the launchers, then installing.
class TselectFolderForm : public QWidget {
    Q_OBJECT
public:
    explicit TselectFolderForm(SetupEnvironment env, QWidget* parent = nullptr);

    FolderTree* DirectoryListBox;
    QCheckBox* desktop;
    QCheckBox* programs;
    QPushButton* installButton;
    QPushButton* quitButton;

    const QString& sourceFolder() const { return sourceFolder_; }
    const QString& systemDrive() const { return installer_.systemRoot(); }
    bool hasEnded() const { return ended_; }

signals:
    // The installer is done: after installing, after Quit, or when it cannot run.
    void installerEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void installButtonClick();
    void quitButtonClick();
    void endInstaller();

    Installer installer_;
    QString sourceFolder_;
    bool ended_ = false;
};
