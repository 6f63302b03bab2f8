/*
 * Checks how the station keeps its list of MIB files: loading it at start, adding a file the
 * operator picks, showing it, and forgetting lines whose files are gone. MibLibraryTest runs a
 * MibLibrary in a temporary station folder, where ScriptedPrompts answers the dialogs and records
 * the boxes, and statuses collects the status texts. Answers have to be queued before the click
 * that asks for them. The tests compare three things that can drift apart: the list file on disk,
 * MIBList in memory and the nodes in the agent. StationMibs repeats the main path through the main
 * window.
 */
#include "MibFixture.h"

#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "mib/ISnmpMib.h"
#include "mib/MibLibrary.h"
#include "mib/TAgent.h"
#include "support/qt/ScriptedPrompts.h"
#include "support/qt/StationFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace mibtest;

namespace {

// In the order of the shipped list, on which the comparisons with MIBList and with the View MIBs
// box depend.
const QStringList installedModules = {QStringLiteral("SNMPv2-SMI"),  QStringLiteral("SNMPv2-TC"),
                                      QStringLiteral("SNMPv2-CONF"), QStringLiteral("SNMPv2-MIB"),
                                      QStringLiteral("IF-MIB"),      QStringLiteral("HOST-RESOURCES-MIB")};
// Copied to MIBs/ but not named in the shipped list. IF-MIB imports IANAifType-MIB, and
// RFC1213-MIB, which some tests pick by hand, imports the older SMI modules.
const QStringList importedModules = {QStringLiteral("IANAifType-MIB"), QStringLiteral("RFC1155-SMI"),
                                     QStringLiteral("RFC-1212"), QStringLiteral("RFC1213-MIB"),
                                     QStringLiteral("RFC-1215")};
// End of the box shown when a MIB has loaded but its line could not be written to the list file.
const QString recordFailureSuffix = QStringLiteral(" (the MIB file will not be loaded if you reopen the program!)");

// A station folder as the installer lays it down: MIBs/ with the standard modules and
// config/MIBs.txt as shipped, entered as the working directory.
class MibLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, which would otherwise work
        // on files in whatever folder is current.
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        // Has to come before the copying, because the folders below and the lines of the list
        // file, such as MIBs/IF-MIB.mib, are relative to the working directory.
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        copyStandardMibs(QStringLiteral("MIBs"), installedModules + importedModules);
        QDir().mkpath(QStringLiteral("config"));
        QFile::copy(QStringLiteral(VIREO_SOURCE_DIR "/station/data/config/MIBs.txt"), QStringLiteral("config/MIBs.txt"));
        // The tests rewrite this file, and the copy may have come out read-only.
        QFile::setPermissions(QStringLiteral("config/MIBs.txt"), QFile::ReadOwner | QFile::WriteOwner);
        library.MIBsFile = QStringLiteral("config/MIBs.txt");
    }
    // Leaves the temporary folder before dir is destroyed and removes it.
    void TearDown() override { QDir::setCurrent(previous); }

    // A module file in a folder of its own, as the operator might pick it.
    QString otherFile(const QString& name, const QByteArray& content)
    {
        QDir().mkpath(dir.path() + QStringLiteral("/other"));
        const QString path = dir.path() + QStringLiteral("/other/") + name;
        writeFile(path, content);
        return path;
    }
    // Queues the answer for one file dialog. A dialog without a queued path counts as cancelled.
    void choose(const QString& path) { prompts.answerNextFile(path); }

    QTemporaryDir dir;
    QString previous;
    ScriptedPrompts prompts;
    TAgent agent;
    QStringList statuses;
    // Declared last because it is built from agent.Mib() and reports into statuses. Members are
    // destroyed in reverse order, so library goes before either of them.
    MibLibrary library{agent.Mib(), [this](const QString& text) { statuses << text; }};
};

TEST_F(MibLibraryTest, ShippedListLoadsAtStart)
{
    library.loadMIBs();
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QLatin1Char('\n')).toStdString();
    QStringList expected;
    for (const QString& module : installedModules)
        expected << QStringLiteral("MIBs/") + module + QStringLiteral(".mib");
    // MIBList holds the lines as they stand in the list file, with their relative folder, not as
    // absolute paths.
    EXPECT_EQ(library.MIBList, expected);
    EXPECT_EQ(library.getNameFromOID(QStringLiteral("1.3.6.1.2.1.25.2.3.1.5")), QStringLiteral("hrStorageSize"));
    EXPECT_EQ(library.getOIDFromName(QStringLiteral("ifDescr.3")), QStringLiteral("1.3.6.1.2.1.2.2.1.2.3"));
    EXPECT_EQ(library.getNameFromOID(QStringLiteral("9.9")), QString());
}

TEST_F(MibLibraryTest, ListFileWithLineFeedsOnlyAndBlankLines)
{
    // Four lines but three files: the blank line is skipped, bare line feeds separate lines, and
    // the last line counts without an end.
    writeFile(QStringLiteral("config/MIBs.txt"), "MIBs/SNMPv2-SMI.mib\n\nMIBs/SNMPv2-TC.mib\nMIBs/SNMPv2-MIB.mib");
    library.loadMIBs();
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(library.MIBList.size(), 3);
    EXPECT_EQ(library.getNameFromOID(QStringLiteral("1.3.6.1.2.1.1.5")), QStringLiteral("sysName"));
}

TEST_F(MibLibraryTest, MissingListFileLoadsNothingSilently)
{
    QFile::remove(QStringLiteral("config/MIBs.txt"));
    // A marker entry, which shows that loadMIBs leaves MIBList untouched when there is no list
    // file, instead of emptying it.
    library.MIBList = QStringList{QStringLiteral("kept")};
    library.loadMIBs();
    EXPECT_TRUE(prompts.all.isEmpty());
    EXPECT_EQ(library.MIBList, QStringList{QStringLiteral("kept")});
    EXPECT_EQ(agent.Mib().nodes().count(), 0);
}

TEST_F(MibLibraryTest, RejectedFileInListShowsErrorNamingIt)
{
    writeFile(QStringLiteral("MIBs/junk.mib"), "junk\r\n");
    writeFile(QStringLiteral("config/MIBs.txt"), "MIBs/SNMPv2-SMI.mib\r\nMIBs/junk.mib\r\n");
    library.loadMIBs();
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors[0].contains(QStringLiteral("MIBs/junk.mib"))) << prompts.errors[0].toStdString();
}

TEST_F(MibLibraryTest, StaleLinesAreNamedLeftOutAndCanBeForgotten)
{
    // IF-MIB moved away from the folder the list names, and one more file deleted.
    QFile::rename(QStringLiteral("MIBs/IF-MIB.mib"), QStringLiteral("IF-MIB.moved"));
    // Two of the six lines are stale and share one error box. They stand between good lines, so
    // the four left in MIBList also show that the order is kept.
    writeFile(QStringLiteral("config/MIBs.txt"), "MIBs/SNMPv2-SMI.mib\r\nMIBs/SNMPv2-TC.mib\r\nMIBs/IF-MIB.mib\r\n"
                                                 "MIBs/SNMPv2-CONF.mib\r\nMIBs/deleted.mib\r\nMIBs/SNMPv2-MIB.mib\r\n");
    library.loadMIBs();
    ASSERT_EQ(prompts.errors.size(), 1) << prompts.all.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(prompts.errors[0].contains(QStringLiteral("MIBs/IF-MIB.mib"))) << prompts.errors[0].toStdString();
    EXPECT_TRUE(prompts.errors[0].contains(QStringLiteral("MIBs/deleted.mib"))) << prompts.errors[0].toStdString();
    EXPECT_EQ(library.MIBList, (QStringList{QStringLiteral("MIBs/SNMPv2-SMI.mib"), QStringLiteral("MIBs/SNMPv2-TC.mib"),
                                            QStringLiteral("MIBs/SNMPv2-CONF.mib"), QStringLiteral("MIBs/SNMPv2-MIB.mib")}));
    EXPECT_EQ(library.getNameFromOID(QStringLiteral("1.3.6.1.2.1.1.5")), QStringLiteral("sysName"));

    // The moved file loads from its new place: its stale line does not count as loaded.
    prompts.clear();
    // IANAifType-MIB, which IF-MIB imports, is still in MIBs/ and not beside the moved file, so
    // the import has to be found away from the folder of the chosen file.
    const QString moved = otherFile(QStringLiteral("IF-MIB.mib"), readFile(QStringLiteral("IF-MIB.moved")));
    choose(moved);
    library.loadMIBButtonClick();
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(prompts.infos.isEmpty()) << prompts.infos.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(statuses, QStringList{QStringLiteral("MIB loaded")});
    EXPECT_EQ(library.getOIDFromName(QStringLiteral("ifDescr")), QStringLiteral("1.3.6.1.2.1.2.2.1.2"));

    // View MIBs offers to forget the stale lines; Yes removes them and keeps the others in order.
    prompts.clear();
    prompts.answerNextConfirm(true);
    library.viewMIBsButtonClick();
    ASSERT_EQ(prompts.confirms.size(), 1);
    EXPECT_TRUE(prompts.confirms[0].contains(QStringLiteral("MIBs/deleted.mib"))) << prompts.confirms[0].toStdString();
    // The file picked above stays as the last line, with the absolute path the dialog gave.
    EXPECT_EQ(readFile(QStringLiteral("config/MIBs.txt")),
              "MIBs/SNMPv2-SMI.mib\r\nMIBs/SNMPv2-TC.mib\r\nMIBs/SNMPv2-CONF.mib\r\nMIBs/SNMPv2-MIB.mib\r\n"
                  + moved.toUtf8() + "\r\n");
    prompts.clear();
    library.viewMIBsButtonClick();
    EXPECT_TRUE(prompts.confirms.isEmpty());

    // The next start loads everything without a box.
    prompts.clear();
    library.loadMIBs();
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QLatin1Char('\n')).toStdString();
    // Four lines from the first list and the moved file. The count stays at five because loadMIBs
    // replaces the earlier MIBList instead of adding to it.
    EXPECT_EQ(library.MIBList.size(), 5);
}

TEST_F(MibLibraryTest, StaleLinesKeptWhenTheOperatorSaysNo)
{
    writeFile(QStringLiteral("config/MIBs.txt"), "MIBs/SNMPv2-SMI.mib\r\nMIBs/deleted.mib\r\n");
    library.loadMIBs();
    prompts.clear();
    // No answer is queued for the question that follows, which counts as No, so the stale line
    // must stay in the file.
    library.viewMIBsButtonClick();
    // The file that could not be loaded is not listed as loaded, only named in the offer.
    EXPECT_EQ(prompts.infos, QStringList{QStringLiteral("Loaded MIBs:\nSNMPv2-SMI.mib\n")});
    EXPECT_EQ(prompts.confirms.size(), 1);
    EXPECT_EQ(readFile(QStringLiteral("config/MIBs.txt")), "MIBs/SNMPv2-SMI.mib\r\nMIBs/deleted.mib\r\n");
}

TEST_F(MibLibraryTest, LoadMibRecordsTheChosenFile)
{
    library.loadMIBs();
    // Comparing the raw bytes shows a change of line ends or order as well as a missing line.
    const QByteArray before = readFile(QStringLiteral("config/MIBs.txt"));
    const QString chosen = otherFile(QStringLiteral("RFC1213-MIB.mib"), readFile(standardMib(QStringLiteral("RFC1213-MIB"))));
    choose(chosen);
    library.loadMIBButtonClick();
    EXPECT_EQ(prompts.fileFilters, QStringList{QStringLiteral("MIB File (*.mib)|*.mib|Serialized File (*.bin)|*bin")});
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(statuses, QStringList{QStringLiteral("MIB loaded")});
    EXPECT_EQ(readFile(QStringLiteral("config/MIBs.txt")), before + chosen.toUtf8() + "\r\n");
    EXPECT_EQ(library.MIBList.last(), chosen);
    // One name from the new module and one from an earlier module: adding a file must not push out
    // what was loaded before.
    EXPECT_EQ(library.getOIDFromName(QStringLiteral("ipForwarding")), QStringLiteral("1.3.6.1.2.1.4.1"));
    EXPECT_EQ(library.getOIDFromName(QStringLiteral("hrStorageSize")), QStringLiteral("1.3.6.1.2.1.25.2.3.1.5"));

    // Cancelling the dialog does nothing at all.
    statuses.clear();
    // The first click used up the queued path, so this dialog ends without a file.
    library.loadMIBButtonClick();
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_TRUE(prompts.all.isEmpty());
}

TEST_F(MibLibraryTest, DuplicateFileNameFromAnotherFolderIsRefused)
{
    library.loadMIBs();
    const QByteArray before = readFile(QStringLiteral("config/MIBs.txt"));
    const QStringList listBefore = library.MIBList;
    // A listed file name in another folder. The name without its folder decides, so the file is
    // refused with an information box before a load is tried, and no status text appears.
    choose(otherFile(QStringLiteral("IF-MIB.mib"), readFile(standardMib(QStringLiteral("IF-MIB")))));
    library.loadMIBButtonClick();
    EXPECT_EQ(prompts.infos, QStringList{QStringLiteral("MIB IF-MIB.mib already loaded")});
    EXPECT_TRUE(prompts.errors.isEmpty());
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(readFile(QStringLiteral("config/MIBs.txt")), before);
    EXPECT_EQ(library.MIBList, listBefore);
}

TEST_F(MibLibraryTest, DuplicateCheckIsCaseSensitive)
{
    library.loadMIBs();
    // Differs from the listed IF-MIB.mib in case alone and so is no duplicate, although it defines
    // the same module.
    const QString chosen = otherFile(QStringLiteral("if-mib.mib"), readFile(standardMib(QStringLiteral("IF-MIB"))));
    choose(chosen);
    library.loadMIBButtonClick();
    EXPECT_TRUE(prompts.infos.isEmpty()) << prompts.infos.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(statuses, QStringList{QStringLiteral("MIB loaded")});
    EXPECT_TRUE(readFile(QStringLiteral("config/MIBs.txt")).endsWith(chosen.toUtf8() + "\r\n"));
}

TEST_F(MibLibraryTest, RejectedMibLeavesListAndEarlierMibs)
{
    library.loadMIBs();
    const QByteArray before = readFile(QStringLiteral("config/MIBs.txt"));
    const QStringList listBefore = library.MIBList;
    // The module header is there but the body is not valid, so the refusal has to come from the
    // parser.
    const QString chosen = otherFile(QStringLiteral("broken.mib"), "BROKEN-MIB DEFINITIONS ::= BEGIN nonsense");
    choose(chosen);
    library.loadMIBButtonClick();
    EXPECT_EQ(statuses, QStringList{QStringLiteral("MIB loading failed")});
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors[0].contains(chosen)) << prompts.errors[0].toStdString();
    EXPECT_EQ(readFile(QStringLiteral("config/MIBs.txt")), before);
    EXPECT_EQ(library.MIBList, listBefore);
    EXPECT_EQ(library.getNameFromOID(QStringLiteral("1.3.6.1.2.1.2.2.1.2.3")), QStringLiteral("ifDescr.3"));

    // The next file loads normally: the rejected one is not handed over again.
    statuses.clear();
    prompts.clear();
    // Had the broken path stayed in MIBList, this load would hand it over again and fail as well.
    choose(otherFile(QStringLiteral("RFC1213-MIB.mib"), readFile(standardMib(QStringLiteral("RFC1213-MIB")))));
    library.loadMIBButtonClick();
    EXPECT_EQ(statuses, QStringList{QStringLiteral("MIB loaded")});
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MibLibraryTest, WithoutConfigFolderTheMibLoadsForThisRunOnly)
{
    // With the folder gone the list file can be neither read nor created. loadMIBs is not called
    // either, so the picked file is the one MIB chosen in this run.
    QDir(QStringLiteral("config")).removeRecursively();
    choose(dir.path() + QStringLiteral("/MIBs/SNMPv2-MIB.mib"));
    library.loadMIBButtonClick();
    // Loading and recording are separate steps: the status text reports the success of the first,
    // the error box the failure of the second.
    EXPECT_EQ(statuses, QStringList{QStringLiteral("MIB loaded")});
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors[0].endsWith(recordFailureSuffix)) << prompts.errors[0].toStdString();
    EXPECT_TRUE(prompts.errors[0].contains(QStringLiteral("config/MIBs.txt"))) << prompts.errors[0].toStdString();
    EXPECT_FALSE(QFile::exists(QStringLiteral("config/MIBs.txt")));
    EXPECT_EQ(library.getNameFromOID(QStringLiteral("1.3.6.1.2.1.1.5")), QStringLiteral("sysName"));

    // A rejected file afterwards keeps the MIB of this run loaded.
    prompts.clear();
    statuses.clear();
    choose(otherFile(QStringLiteral("junk.mib"), "junk"));
    library.loadMIBButtonClick();
    EXPECT_EQ(statuses, QStringList{QStringLiteral("MIB loading failed")});
    EXPECT_EQ(prompts.errors.size(), 1);
    // This MIB is in no list file, so going back to the earlier state by reading the list again
    // would lose it.
    EXPECT_EQ(library.getNameFromOID(QStringLiteral("1.3.6.1.2.1.1.5")), QStringLiteral("sysName"));
}

TEST_F(MibLibraryTest, RecordingKeepsLinesApartWhenTheLastLineHasNoEnd)
{
    // The second line has no end. Appending the path directly would join it to MIBs/SNMPv2-TC.mib,
    // so a line end has to be written first.
    writeFile(QStringLiteral("config/MIBs.txt"), "MIBs/SNMPv2-SMI.mib\r\nMIBs/SNMPv2-TC.mib");
    library.loadMIBs();
    const QString chosen = dir.path() + QStringLiteral("/MIBs/SNMPv2-MIB.mib");
    choose(chosen);
    library.loadMIBButtonClick();
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(readFile(QStringLiteral("config/MIBs.txt")),
              "MIBs/SNMPv2-SMI.mib\r\nMIBs/SNMPv2-TC.mib\r\n" + chosen.toUtf8() + "\r\n");
}

TEST_F(MibLibraryTest, ViewMibsListsTheFileNames)
{
    // No load has run in this test, so the names come from the list file, with the folder cut off.
    library.viewMIBsButtonClick();
    QString expected = QStringLiteral("Loaded MIBs:\n");
    for (const QString& module : installedModules)
        expected += module + QStringLiteral(".mib\n");
    EXPECT_EQ(prompts.infos, QStringList{expected});

    prompts.clear();
    writeFile(QStringLiteral("config/MIBs.txt"), "");
    library.viewMIBsButtonClick();
    EXPECT_EQ(prompts.infos, QStringList{QStringLiteral("Loaded MIBs:\n")});

    prompts.clear();
    // A missing list file has a text of its own and is not reported as an error.
    QFile::remove(QStringLiteral("config/MIBs.txt"));
    library.viewMIBsButtonClick();
    EXPECT_EQ(prompts.infos, QStringList{QStringLiteral("No MIBs loaded")});
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(MibLibraryTest, NameLookUpFromAnotherThreadRunsOnTheGuiThread)
{
    library.loadMIBs();
    std::atomic<bool> done{false};
    QString name;
    std::thread worker([&] {
        name = library.getNameFromOID(QStringLiteral("1.3.6.1.2.1.2.2.1.2.7"));
        // Set after name has been written, so the loop below cannot see it before the result is
        // there.
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    // A look-up handed to the GUI thread runs while this thread processes events. Calling join()
    // straight away would leave the two threads waiting for each other.
    while (!done && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(name, QStringLiteral("ifDescr.7"));
}

// The station itself: the shipped list loads at start without a box, "Load MIB" and
// "View MIBs" work through the main window, and closing releases the modules.
class StationMibs : public StationFixture {
protected:
    // The station reads the list during its start, so the files have to be in place by then. The
    // list is written to a relative path and writeFile creates no folders, so the working
    // directory must already be dir, with config in it.
    void prepareWorkingDirectory(const QString& dir) override
    {
        copyStandardMibs(dir + QStringLiteral("/MIBs"), installedModules + importedModules);
        writeFile(QStringLiteral("config/MIBs.txt"),
                  mibtest::readFile(QStringLiteral(VIREO_SOURCE_DIR "/station/data/config/MIBs.txt")));
    }
};

TEST_F(StationMibs, StartLoadsTheShippedListAndCloseReleasesIt)
{
    ASSERT_TRUE(MainForm);
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(MainForm->Manager);
    EXPECT_EQ(MainForm->getNameFromOID(QStringLiteral("1.3.6.1.2.1.1.5")), QStringLiteral("sysName"));
    EXPECT_EQ(MainForm->getOIDFromName(QStringLiteral("SNMPv2-MIB::sysName")), QStringLiteral("1.3.6.1.2.1.1.5"));

    // Queued before the click, because the dialog is answered while click() is still running.
    prompts.answerNextFile(dir->path() + QStringLiteral("/MIBs/RFC1213-MIB.mib"));
    MainForm->findChild<QPushButton*>(QStringLiteral("loadMIBButton"))->click();
    EXPECT_EQ(statusText(), QStringLiteral("Status: MIB loaded"));
    MainForm->findChild<QPushButton*>(QStringLiteral("viewMIBsButton"))->click();
    ASSERT_EQ(prompts.infos.size(), 1);
    // The added file follows the last one of the shipped list, so new entries go to the end.
    EXPECT_TRUE(prompts.infos[0].endsWith(QStringLiteral("HOST-RESOURCES-MIB.mib\nRFC1213-MIB.mib\n")))
        << prompts.infos[0].toStdString();

    MainForm->close();
    // Gives events posted during the close their turn before the nodes are counted.
    processEvents();
    EXPECT_EQ(MainForm->Manager->Mib().nodes().count(), 0);
    // A look-up after the close must give an empty name instead of failing, since Manager still
    // exists but holds no nodes.
    EXPECT_EQ(MainForm->getNameFromOID(QStringLiteral("1.3.6.1.2.1.1.5")), QString());
}

}  // namespace
