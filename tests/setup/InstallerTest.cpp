/*
 * Drives the installer through its own windows and checks what reaches the disk and which boxes
 * are raised. A typical test fills a scratch medium, calls install() from SetupFixture, then looks
 * at the recorded prompts, the target tree and the two launchers. Failures are provoked by
 * thinning out the medium, by putting a file where a folder belongs, or by replacing copyFile in
 * the SetupEnvironment. Together the tests fix the order of an installation: check the medium,
 * create folders, copy files, save launchers, report success.
 */
#include "SetupFixture.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <stdexcept>

namespace {

const QString succeeded = QStringLiteral("Installation succeeded.");

} // namespace

TEST_F(SetupFixture, WindowsAreCaptionedAndContinueMovesToTheFolderWindow)
{
    makeMedium();
    SetupProgram program(environment());
    program.start();
    TMainForm& welcome = program.mainForm();
    TselectFolderForm& folder = program.selectFolderForm();
    EXPECT_EQ(welcome.windowTitle(), "Install Vireo NMS");
    EXPECT_EQ(folder.windowTitle(), "Install Vireo NMS");
    EXPECT_TRUE(welcome.isVisible());
    EXPECT_FALSE(folder.isVisible());

    QStringList welcomeLines;
    // The welcome window may hold further labels, so one line is looked for. The folder window
    // must have exactly its two labels, in that order.
    for (const QLabel* label : welcome.findChildren<QLabel*>())
        welcomeLines << label->text();
    EXPECT_TRUE(welcomeLines.contains("You are about to install a Network Management Software on your PC."));
    QStringList folderLines;
    for (const QLabel* label : folder.findChildren<QLabel*>())
        folderLines << label->text();
    EXPECT_EQ(folderLines, QStringList({"Please select the folder where", "the NMS will be installed:"}));

    // Both boxes start ticked; the source is the medium and the list box shows the system root.
    EXPECT_TRUE(folder.findChild<QCheckBox*>("desktop")->isChecked());
    EXPECT_TRUE(folder.findChild<QCheckBox*>("programs")->isChecked());
    EXPECT_EQ(folder.findChild<QCheckBox*>("desktop")->text(), "place a shortcut to desktop");
    EXPECT_EQ(folder.findChild<QCheckBox*>("programs")->text(), "place a shortcut to programs");
    // The source is the folder that contains Vireo-NMS, not the Vireo-NMS folder itself.
    EXPECT_EQ(folder.sourceFolder(), path("medium"));
    EXPECT_EQ(folder.findChild<FolderTree*>("DirectoryListBox")->directory(), path("root"));

    // Widgets are found by object name, here and in the fixture. A renamed widget makes findChild
    // return null, and the tests break even if the window looks the same.
    QTest::mouseClick(welcome.findChild<QPushButton*>("continueButton"), Qt::LeftButton);
    EXPECT_FALSE(welcome.isVisible());
    EXPECT_TRUE(folder.isVisible());
    EXPECT_FALSE(program.hasEnded());
}

TEST_F(SetupFixture, ExitAndClosingEitherWindowEndTheInstaller)
{
    {
        SetupProgram program(environment());
        // The spy must be connected before the click, since it counts only signals sent after its
        // creation. A count of one also shows that ending the installer does not signal a second
        // time.
        QSignalSpy ended(&program, &SetupProgram::ended);
        program.start();
        QTest::mouseClick(program.mainForm().findChild<QPushButton*>("exitButton"), Qt::LeftButton);
        EXPECT_FALSE(program.mainForm().isVisible());
        EXPECT_EQ(ended.count(), 1);
    }
    {
        auto program = startAtFolderWindow(environment());
        QSignalSpy ended(program.get(), &SetupProgram::ended);
        program->selectFolderForm().close();
        EXPECT_EQ(ended.count(), 1);
        // Closing the window ends the installer without a question; only the quit button asks, as
        // the next test shows.
        EXPECT_TRUE(prompts.confirmations.isEmpty());
    }
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(SetupFixture, QuitAsksAndEndsOnlyOnYes)
{
    auto program = startAtFolderWindow(environment());
    TselectFolderForm& form = program->selectFolderForm();
    QPushButton* quit = form.findChild<QPushButton*>("quitButton");
    // Answers are taken from the front, so the first click gets No and the second gets Yes.
    prompts.answers = {false, true};

    QTest::mouseClick(quit, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(program->hasEnded());

    QTest::mouseClick(quit, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(program->hasEnded());
    EXPECT_EQ(prompts.confirmations, QStringList(2, "Are you sure you want to quit the installation?"));
    // No folder was chosen, so the list box still stands at the system root, and that is where an
    // unwanted installation would have appeared.
    EXPECT_FALSE(QFileInfo::exists(path("root/Vireo-NMS")));
}

TEST_F(SetupFixture, InstallCreatesTheTreeEveryFileAndBothLaunchers)
{
    makeMedium();
    auto program = install(path("target"));

    EXPECT_EQ(prompts.informations, QStringList{succeeded});
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('|').toStdString();
    EXPECT_TRUE(program->hasEnded());
    EXPECT_FALSE(program->selectFolderForm().isVisible());

    const QString station = path("target/Vireo-NMS");
    // Each medium file holds its own name, so this also catches two files that were swapped during
    // the copy.
    for (const QString& file : Installer::installedFiles())
        EXPECT_EQ(readAll(station + "/" + file), mediumContent(file)) << file.toStdString();
    EXPECT_TRUE(QFileInfo(station + "/Vireo-NMS").isExecutable());

    // The whole launcher is compared byte by byte, including the slash that ends Path. Exec is
    // expected without quotes, which holds while the temporary folder's name has no character that
    // needs quoting.
    const QByteArray expectedLauncher = "[Desktop Entry]\nType=Application\nName=Vireo-NMS\n"
                                        "Comment=SNMP network management station\n"
                                        "Exec=" + station.toUtf8() + "/Vireo-NMS\n"
                                        "Path=" + station.toUtf8() + "/\n"
                                        "Terminal=false\nCategories=Network;Monitor;\n";
    for (const QString& launcher : {path("desktop/Vireo-NMS.desktop"), programsFolder() + "/Vireo-NMS.desktop"}) {
        EXPECT_EQ(readAll(launcher), expectedLauncher) << launcher.toStdString();
        EXPECT_TRUE(QFileInfo(launcher).isExecutable()) << launcher.toStdString();
    }
}

TEST_F(SetupFixture, InstallingTwiceCopiesNothingAndSavesTheLaunchersAgain)
{
    makeMedium();
    install(path("target"));

    // The operator edits the settings; the medium changes; the launchers are lost.
    writeFile(path("target/Vireo-NMS/config/options.txt"), "30\r\n800\r\n900\r\n");
    // After this, any file copied again would show the new text instead of its original content.
    for (const QString& file : Installer::installedFiles())
        writeFile(path("medium/Vireo-NMS/" + file), "newer medium");
    QFile::remove(path("desktop/Vireo-NMS.desktop"));
    writeFile(programsFolder() + "/Vireo-NMS.desktop", "stale");

    SetupEnvironment env = environment();
    int copies = 0;
    // Counting the calls proves that no copy was even tried, which comparing contents alone could
    // not show.
    env.copyFile = [&copies](const QString& from, const QString& to) {
        ++copies;
        return QFile::copy(from, to);
    };
    install(path("target"), true, true, env);

    EXPECT_EQ(copies, 0);
    // Both runs share the fixture's prompts, so the success text of the first installation is
    // still in the list.
    EXPECT_EQ(prompts.informations, QStringList(2, succeeded));
    EXPECT_EQ(readAll(path("target/Vireo-NMS/config/options.txt")), "30\r\n800\r\n900\r\n");
    for (const QString& file : Installer::installedFiles()) {
        // The edited settings file was checked above; the others must still hold what the first
        // installation copied.
        if (file != "config/options.txt") {
            EXPECT_EQ(readAll(path("target/Vireo-NMS/" + file)), mediumContent(file)) << file.toStdString();
        }
    }
    EXPECT_TRUE(readAll(path("desktop/Vireo-NMS.desktop")).startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(readAll(programsFolder() + "/Vireo-NMS.desktop").startsWith("[Desktop Entry]\n"));
}

TEST_F(SetupFixture, ClearedBoxesMakeNoLauncher)
{
    makeMedium();
    install(path("target"), false, false);
    EXPECT_EQ(prompts.informations, QStringList{succeeded});
    EXPECT_TRUE(QFileInfo(path("target/Vireo-NMS/Vireo-NMS")).isFile());
    EXPECT_TRUE(QDir(path("desktop")).isEmpty());
    // The programs folder is created only when its box is ticked, so even the empty folder must be
    // absent.
    EXPECT_FALSE(QFileInfo::exists(programsFolder()));
}

TEST_F(SetupFixture, EachBoxPlacesOnlyItsOwnLauncher)
{
    makeMedium();
    install(path("target"), true, false);
    EXPECT_TRUE(QFileInfo::exists(path("desktop/Vireo-NMS.desktop")));
    EXPECT_FALSE(QFileInfo::exists(programsFolder()));

    // Without this the launcher of the first run would still be there, and the check below could
    // not tell which run had placed it.
    QFile::remove(path("desktop/Vireo-NMS.desktop"));
    install(path("target"), false, true);
    EXPECT_FALSE(QFileInfo::exists(path("desktop/Vireo-NMS.desktop")));
    EXPECT_TRUE(QFileInfo::exists(programsFolder() + "/Vireo-NMS.desktop"));
}

// An incomplete medium (started from the wrong folder, or files lost) stops the installation
// before anything is laid down, naming what is missing; it never reports success.
TEST_F(SetupFixture, IncompleteMediumIsRefusedAndNothingIsInstalled)
{
    struct Case {
        const char* name;
        QStringList removed; // relative to the medium's Vireo-NMS folder; "" removes the whole tree
        QString missing;
    };
    // Missing files are named in table order and joined with a comma and a space, so an empty
    // medium must yield the full list in this form.
    const QString all = Installer::installedFiles().join(", ");
    const Case cases[] = {
        {"no station tree", {""}, all},
        {"two files lost", {"config/MIBs.txt", "MIBs/IF-MIB.mib"}, "config/MIBs.txt, MIBs/IF-MIB.mib"},
        {"no program", {"Vireo-NMS"}, "Vireo-NMS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a full medium; otherwise files removed by the previous case would
        // be reported as well.
        QDir(path("medium")).removeRecursively();
        makeMedium();
        for (const QString& file : c.removed) {
            if (file.isEmpty())
                QDir(path("medium/Vireo-NMS")).removeRecursively();
            else
                QFile::remove(path("medium/Vireo-NMS/") + file);
        }
        // The prompts live as long as the test, so boxes from the previous case must be cleared
        // before the exact comparison.
        prompts.errors.clear();
        prompts.informations.clear();

        auto program = install(path("target"));
        EXPECT_EQ(prompts.errors, QStringList("The installation medium " + path("medium/Vireo-NMS")
                                              + " is incomplete; missing: " + c.missing + "\nInstallation will stop."));
        EXPECT_TRUE(prompts.informations.isEmpty());
        EXPECT_TRUE(program->hasEnded());
        // Not even the top folder may exist, which shows that the medium is checked before any
        // folder is created.
        EXPECT_FALSE(QFileInfo::exists(path("target/Vireo-NMS")));
        EXPECT_TRUE(QDir(path("desktop")).isEmpty());
    }
}

// A copy that fails although the medium has the file (a full disk, a read-only target) is named,
// and the installation stops without success or launchers.
TEST_F(SetupFixture, FailedCopyIsReportedAndNoSuccess)
{
    makeMedium();
    SetupEnvironment env = environment();
    // Fails for one file only and copies the others for real, so the test can see whether copying
    // goes on after a failure.
    env.copyFile = [](const QString& from, const QString& to) {
        return !from.endsWith("IF-MIB.mib") && QFile::copy(from, to);
    };
    auto program = install(path("target"), true, true, env);
    // Two boxes are expected: one names the file that failed, the other announces the stop once
    // copying is over.
    EXPECT_EQ(prompts.errors, QStringList({"Could not copy " + path("target/Vireo-NMS/MIBs/IF-MIB.mib") + ".",
                                           "Error while coping files.\nInstallation will stop."}));
    EXPECT_TRUE(prompts.informations.isEmpty());
    EXPECT_TRUE(program->hasEnded());
    // The program follows IF-MIB.mib in the table, so its presence proves that the loop did not
    // stop at the failed file.
    EXPECT_TRUE(QFileInfo(path("target/Vireo-NMS/Vireo-NMS")).isExecutable()) << "the other files are copied";
    EXPECT_TRUE(QDir(path("desktop")).isEmpty());
}

// The installer takes its medium from beside its own executable, not from wherever it was started,
// and opens the folder window in the operator's home folder.
TEST_F(SetupFixture, SystemEnvironmentFindsTheMediumBesideTheInstaller)
{
    const QString previous = QDir::currentPath();
    // Moves away from the executable's folder, so a source taken from the current directory would
    // give a different path and fail.
    ASSERT_TRUE(QDir::setCurrent(path("target")));
    const SetupEnvironment env = SetupEnvironment::fromSystem();
    // The current directory belongs to the whole process, so it is put back before the checks and
    // later tests are not affected.
    QDir::setCurrent(previous);
    EXPECT_EQ(env.sourceFolder, QCoreApplication::applicationDirPath());
    EXPECT_EQ(env.startFolder, QDir::homePath());
}

TEST_F(SetupFixture, FolderWindowStartsInTheStartFolderOrElseTheSystemRoot)
{
    QDir().mkpath(path("home/operator"));
    SetupEnvironment env = environment();
    env.startFolder = path("home/operator");
    SetupProgram program(env);
    EXPECT_EQ(program.selectFolderForm().findChild<FolderTree*>("DirectoryListBox")->directory(), path("home/operator"));

    // This folder is never created, so the window must fall back to the system root.
    env.startFolder = path("home/gone");
    SetupProgram withoutHome(env);
    EXPECT_EQ(withoutHome.selectFolderForm().findChild<FolderTree*>("DirectoryListBox")->directory(), path("root"));
}

TEST_F(SetupFixture, CopiesFollowTableOrder)
{
    makeMedium();
    SetupEnvironment env = environment();
    QStringList copied;
    env.copyFile = [&copied, this](const QString& from, const QString& to) {
        copied << QDir(path("target/Vireo-NMS")).relativeFilePath(to);
        // The target was recorded just above, so back() is the file now being copied and its
        // source must have the same relative path on the medium.
        EXPECT_EQ(from, path("medium/Vireo-NMS/") + copied.back());
        return QFile::copy(from, to);
    };
    install(path("target"), false, false, env);
    // The order is spelled out instead of taken from installedFiles(), so a change to the table is
    // noticed here. The program comes last.
    EXPECT_EQ(copied, QStringList({"config/Enterprises.txt", "config/MIBs.txt", "config/options.txt",
                                   "DataBases/trapNotification.mdb", "MIBs/SNMPv2-SMI.mib", "MIBs/SNMPv2-TC.mib",
                                   "MIBs/SNMPv2-CONF.mib", "MIBs/SNMPv2-MIB.mib", "MIBs/IF-MIB.mib",
                                   "MIBs/HOST-RESOURCES-MIB.mib", "Vireo-NMS"}));
}

// The modules the standard MIBs import travel on the medium beside them; they are copied after
// the table's files (if absent), since IF-MIB cannot be loaded without IANAifType-MIB.
TEST_F(SetupFixture, ImportedMibModulesOfTheMediumAreCopiedAfterTheTable)
{
    makeMedium();
    writeFile(path("medium/Vireo-NMS/MIBs/IANAifType-MIB.mib"), "imported");
    writeFile(path("medium/Vireo-NMS/MIBs/notes.txt"), "not a module");
    // This creates part of the target tree before the installation, so the run must cope with
    // existing folders as well as keep the existing file.
    writeFile(path("target/Vireo-NMS/MIBs/RFC1213-MIB.mib"), "operator's own");
    writeFile(path("medium/Vireo-NMS/MIBs/RFC1213-MIB.mib"), "medium's");
    SetupEnvironment env = environment();
    QStringList copied;
    env.copyFile = [&copied, this](const QString& from, const QString& to) {
        copied << QDir(path("target/Vireo-NMS")).relativeFilePath(to);
        return QFile::copy(from, to);
    };
    install(path("target"), false, false, env);
    // Eleven table files plus one imported module make twelve; notes.txt and the module already in
    // the target are not copied. This must be an ASSERT, because at() below aborts on an index out
    // of range.
    ASSERT_EQ(copied.size(), 12);
    EXPECT_EQ(copied.at(10), QStringLiteral("Vireo-NMS"));
    EXPECT_EQ(copied.at(11), QStringLiteral("MIBs/IANAifType-MIB.mib"));
    EXPECT_EQ(readAll(path("target/Vireo-NMS/MIBs/IANAifType-MIB.mib")), QByteArray("imported"));
    EXPECT_EQ(readAll(path("target/Vireo-NMS/MIBs/RFC1213-MIB.mib")), QByteArray("operator's own"));
    EXPECT_FALSE(QFileInfo::exists(path("target/Vireo-NMS/MIBs/notes.txt")));
    EXPECT_EQ(prompts.informations, QStringList({"Installation succeeded."}));
}

// A file standing where a folder of the tree belongs makes that folder impossible to create
// (permissions would not stop a test running as root).
TEST_F(SetupFixture, FolderThatCannotBeCreatedStopsTheInstallation)
{
    makeMedium();
    // The first pass blocks the top folder itself, the second a folder inside it, where the top
    // folder already exists.
    for (const QString& blocked : {QStringLiteral("Vireo-NMS"), QStringLiteral("Vireo-NMS/DataBases")}) {
        SCOPED_TRACE(blocked.toStdString());
        // The file left by the first pass is named Vireo-NMS and would keep the second pass from
        // creating a folder of that name.
        QDir(path("target")).removeRecursively();
        QDir().mkpath(path("target"));
        writeFile(path("target/") + blocked, "in the way");
        prompts.errors.clear();

        auto program = install(path("target"));
        EXPECT_EQ(prompts.errors, QStringList("Error while creating folder " + path("target/") + blocked
                                              + "\nInstallation will stop."));
        EXPECT_TRUE(prompts.informations.isEmpty());
        EXPECT_TRUE(program->hasEnded());
        EXPECT_FALSE(program->selectFolderForm().isVisible());
        EXPECT_FALSE(QFileInfo::exists(path("target/Vireo-NMS/config/options.txt")));
        // The missing MIBs folder shows that creation stops at the blocked folder and does not go
        // on with the rest.
        EXPECT_FALSE(QFileInfo::exists(path("target/Vireo-NMS/MIBs")));
        EXPECT_TRUE(QDir(path("desktop")).isEmpty());
    }
}

TEST_F(SetupFixture, UnexpectedCopyErrorStopsTheInstallation)
{
    makeMedium();
    SetupEnvironment env = environment();
    env.copyFile = [](const QString& from, const QString&) -> bool {
        // The files before options.txt report success without being copied, so the exception
        // arrives in the middle of the run.
        if (from.endsWith("options.txt"))
            throw std::runtime_error("Disk on fire");
        return true;
    };
    auto program = install(path("target"), true, true, env);
    // The exception's own text is shown first, followed by the same closing message as after an
    // ordinary failed copy.
    EXPECT_EQ(prompts.errors, QStringList({"Disk on fire", "Error while coping files.\nInstallation will stop."}));
    EXPECT_TRUE(prompts.informations.isEmpty());
    EXPECT_TRUE(program->hasEnded());
    EXPECT_TRUE(QDir(path("desktop")).isEmpty());
}

TEST_F(SetupFixture, SystemFolderOnlyUnderTheSecondRootIsUsed)
{
    makeMedium();
    QDir().mkpath(path("first"));
    QDir().mkpath(path("second/usr"));
    // A root counts only if its usr is a folder. With a plain file there, the first candidate must
    // be passed over.
    writeFile(path("first/usr"), "a file, not the system folder");
    SetupEnvironment env = environment();
    // The last root would qualify too, so this also checks that the first match in list order
    // wins.
    env.candidateRoots = {path("first"), path("second"), path("root")};

    SetupProgram program(env);
    EXPECT_FALSE(program.hasEnded());
    EXPECT_EQ(program.selectFolderForm().systemDrive(), path("second"));
    EXPECT_EQ(program.selectFolderForm().findChild<FolderTree*>("DirectoryListBox")->directory(), path("second"));

    // This builds a new SetupProgram from the same environment; the one above only served to
    // inspect the starting state.
    install(path("target"), false, true, env);
    EXPECT_TRUE(QFileInfo::exists(path("second/usr/local/share/applications/Vireo-NMS/Vireo-NMS.desktop")));
    EXPECT_FALSE(QFileInfo::exists(programsFolder()));
}

TEST_F(SetupFixture, NoSystemFolderEndsTheInstallerAtStart)
{
    SetupEnvironment env = environment();
    // Neither folder is created in this test, so no candidate has a usr folder.
    env.candidateRoots = {path("first"), path("second")};
    SetupProgram program(env);
    // The error is raised while the program is being constructed, before start() is called.
    EXPECT_EQ(prompts.errors, QStringList("The system drive was not found. The installation will stop."));
    EXPECT_TRUE(program.hasEnded());
    // Calling start() on an ended program must be harmless and show no window.
    program.start();
    EXPECT_FALSE(program.mainForm().isVisible());
    EXPECT_FALSE(program.selectFolderForm().isVisible());
}

TEST_F(SetupFixture, ProgramsFolderThatCannotBeCreatedIsReportedAndInstallationSucceeds)
{
    makeMedium();
    // A file at usr/local blocks every folder below it, so the programs folder cannot be made.
    writeFile(path("root/usr/local"), "in the way");
    install(path("target"));
    // The text lacks the line about stopping, unlike the error for a folder of the installed tree:
    // a lost menu entry does not undo the installation.
    EXPECT_EQ(prompts.errors, QStringList("Error while creating folder " + programsFolder()));
    EXPECT_EQ(prompts.informations, QStringList{succeeded});
    EXPECT_TRUE(QFileInfo::exists(path("desktop/Vireo-NMS.desktop")));
    EXPECT_TRUE(QFileInfo(path("target/Vireo-NMS/Vireo-NMS")).isExecutable());
}
