#pragma once

#include "support/qt/ScriptedPrompts.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class TMainForm;

// Runs the whole station in a fresh temporary working directory with scripted prompts.
// Subclasses may lay out files (prepareWorkingDirectory) before the windows are created.
class StationFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual void prepareWorkingDirectory(const QString& dir) {}

    // Writes a file below the working directory, creating its folders.
    static void writeFile(const QString& relativePath, const QByteArray& content);
    static QByteArray readFile(const QString& relativePath);
    // config/MIBs.txt naming the six standard modules of the MIB source folder by absolute path.
    static void writeStandardMibList();
    // Runs queued GUI steps until the condition holds or the time runs out.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000);
    // Runs all queued GUI steps.
    static void processEvents();

    QString statusText() const;

    ScriptedPrompts prompts;
    std::unique_ptr<QTemporaryDir> dir;
    QString previousDir;
};
