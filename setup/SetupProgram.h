#pragma once

#include "SetupEnvironment.h"

#include <QObject>
#include <memory>

class TMainForm;
class TselectFolderForm;

// The installer's two windows, created in order, and the moment it ends.
class SetupProgram : public QObject {
    Q_OBJECT
public:
    explicit SetupProgram(SetupEnvironment env);
    ~SetupProgram() override;

    TMainForm& mainForm() { return *MainForm; }
    TselectFolderForm& selectFolderForm() { return *selectFolderForm_; }
    // True once the installer has ended (it may end while its windows are created).
    bool hasEnded() const { return ended_; }
    // Shows the welcome window unless the installer has already ended.
    void start();

signals:
    void ended();

private:
    void end();

    std::unique_ptr<TMainForm> MainForm;
    std::unique_ptr<TselectFolderForm> selectFolderForm_;
    bool ended_ = false;
};
