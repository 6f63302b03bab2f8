/*
 * Gives a test a temporary working directory with the station's windows created in it. SetUp()
 * changes the process-wide current directory, so the relative paths given to the file helpers land
 * in that folder. TearDown() destroys the windows, waits for the workers and only then leaves and
 * deletes the folder. waitFor() and processEvents() run the Qt event loop by hand.
 */
#include "support/qt/StationFixture.h"

#include "core/Job.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QThread>

void StationFixture::SetUp()
{
    dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir->isValid());
    previousDir = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir->path()));
    prepareWorkingDirectory(dir->path());
    createStationWindows();
}

void StationFixture::TearDown()
{
    if (MainForm) {
        MainForm->close();
        processEvents();
    }
    destroyStationWindows();
    processEvents();
    // The station's cancelled work ends on its own; the next test starts once it has, so its
    // sockets (the trap port among them) are closed.
    EXPECT_TRUE(waitFor([] { return Jobs::workersAlive() == 0; }, 5000)) << Jobs::workersAlive() << " workers left";
    // Left before dir.reset(), so the process does not stand in a deleted folder.
    QDir::setCurrent(previousDir);
    dir.reset();
}

void StationFixture::writeFile(const QString& relativePath, const QByteArray& content)
{
    QFileInfo info(relativePath);
    QDir().mkpath(info.absolutePath());
    QFile f(relativePath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

void StationFixture::writeStandardMibList()
{
    QByteArray list;
    for (const char* m : {"SNMPv2-SMI", "SNMPv2-TC", "SNMPv2-CONF", "SNMPv2-MIB", "IF-MIB", "HOST-RESOURCES-MIB"})
        list += QByteArray(VIREO_MIB_DIR) + '/' + m + ".mib\r\n";
    writeFile(QStringLiteral("config/MIBs.txt"), list);
}

QByteArray StationFixture::readFile(const QString& relativePath)
{
    QFile f(relativePath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool StationFixture::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // Checked after the condition, so even a timeout of 0 tests it once.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void StationFixture::processEvents()
{
    // Handling one event can post others, so the queue is run three times.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QString StationFixture::statusText() const
{
    return MainForm->statusLabel->text();
}
