#pragma once

#include "Installer.h"
#include "SetupEnvironment.h"
#include "SetupProgram.h"
#include "SetupPrompts.h"
#include "TMainForm.h"
#include "TselectFolderForm.h"
#include "FolderTree.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <memory>

// Records every box and answers confirmations from a script (Yes when the script is empty).
class ScriptedSetupPrompts : public SetupPrompts {
public:
    void error(const QString& text) override { errors << text; }
    void information(const QString& text) override { informations << text; }
    bool confirm(const QString& text) override
    {
        confirmations << text;
        if (answers.empty())
            return true;
        // Answers are used up in order: {false, true} gives No, then Yes, and Yes again from then
        // on because the script is empty.
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    QStringList errors;
    QStringList informations;
    QStringList confirmations;
    std::deque<bool> answers;
};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives the same empty array as an empty file, so tests that care
    // about presence ask QFileInfo.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but
    // carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

// A scratch layout per test: a medium, a system root, a desktop folder and install targets.
class SetupFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Only a pointer is handed over; the object stays a member of the fixture, so TearDown
        // must clear the pointer before the fixture is destroyed.
        setSetupPrompts(&prompts);
        // The usr folder is what makes a candidate root count as the system root; without it the
        // installer would end at start.
        QDir().mkpath(path("root/usr"));
        QDir().mkpath(path("desktop"));
        QDir().mkpath(path("target"));
    }
    void TearDown() override { setSetupPrompts(nullptr); }

    QString path(const QString& relative) const { return tmp.filePath(relative); }

    // The medium's content of a file: its own name, so copies can be told apart from edits.
    static QByteArray mediumContent(const QString& file) { return "medium:" + file.toUtf8(); }

    void makeMedium()
    {
        for (const QString& file : Installer::installedFiles())
            writeFile(path("medium/Vireo-NMS/" + file), mediumContent(file));
        // Writing a file does not make it executable, so the program gets its execute bits here,
        // after the loop.
        QFile::setPermissions(path("medium/Vireo-NMS/Vireo-NMS"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }

    SetupEnvironment environment() const
    {
        // The start folder is left unset, so the folder window opens at the system root.
        SetupEnvironment env;
        env.sourceFolder = path("medium");
        env.candidateRoots = {path("root")};
        env.desktopFolder = path("desktop");
        return env;
    }

    // Starts the installer and moves on to the folder window, as an operator would.
    std::unique_ptr<SetupProgram> startAtFolderWindow(SetupEnvironment env)
    {
        auto program = std::make_unique<SetupProgram>(std::move(env));
        program->start();
        QTest::mouseClick(program->mainForm().findChild<QPushButton*>("continueButton"), Qt::LeftButton);
        return program;
    }

    // Runs one installation through the folder window.
    std::unique_ptr<SetupProgram> install(const QString& target, bool desktop = true, bool programs = true,
                                          SetupEnvironment env = {})
    {
        // An empty source folder means that no environment was passed. A test that wants to change
        // one setting must therefore start from environment(), or its change is dropped here.
        auto program = startAtFolderWindow(env.sourceFolder.isEmpty() ? environment() : std::move(env));
        TselectFolderForm& form = program->selectFolderForm();
        EXPECT_TRUE(form.findChild<FolderTree*>("DirectoryListBox")->setDirectory(target));
        form.findChild<QCheckBox*>("desktop")->setChecked(desktop);
        form.findChild<QCheckBox*>("programs")->setChecked(programs);
        // The click is handled before mouseClick returns, so callers can check the disk and the
        // prompts straight away.
        QTest::mouseClick(form.findChild<QPushButton*>("installButton"), Qt::LeftButton);
        return program;
    }

    // Follows the root in environment(); a test with other candidate roots has to build its own
    // path.
    QString programsFolder() const { return path("root/usr/local/share/applications/Vireo-NMS"); }

    // Removes the whole scratch tree when the fixture is destroyed, so tests share no files.
    QTemporaryDir tmp;
    ScriptedSetupPrompts prompts;
};
