/*
 * Tests the launcher text, the placing of launcher files and their use by real desktop tools. The
 * first two tests pass fixed strings to the static escaping functions, and the next two call
 * createLink directly on scratch folders. The last two run whole installations through
 * SetupFixture's install() and hand the saved launchers to the external programs
 * desktop-file-validate and gio, so those need these tools on the machine.
 */
#include "DesktopLauncher.h"
#include "SetupFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

TEST(DesktopLauncher, ExecQuotesAndEscapesThePath)
{
    // The expected values show two layers of escaping. Quoting puts one backslash before a dollar,
    // quote, backtick or backslash, then string escaping doubles each backslash: a$b becomes a\$b
    // and then a\\$b, while a single backslash ends up as four. A percent sign is doubled but
    // needs no quotes.
    struct Case {
        const char* program;
        const char* exec;
    };
    const Case cases[] = {
        {"/opt/Vireo-NMS/Vireo-NMS", "/opt/Vireo-NMS/Vireo-NMS"},
        {"/opt/my apps/Vireo-NMS/Vireo-NMS", R"("/opt/my apps/Vireo-NMS/Vireo-NMS")"},
        {"/opt/100%/Vireo-NMS", "/opt/100%%/Vireo-NMS"},
        {"/opt/a$b/Vireo-NMS", R"("/opt/a\\$b/Vireo-NMS")"},
        {R"(/opt/a\b/Vireo-NMS)", R"("/opt/a\\\\b/Vireo-NMS")"},
        {R"(/opt/say "hi"/Vireo-NMS)", R"("/opt/say \\"hi\\"/Vireo-NMS")"},
        {"/opt/it's `x`/Vireo-NMS", R"("/opt/it's \\`x\\`/Vireo-NMS")"},
        {"/opt/a;b&c|d(e)*?#~<>/Vireo-NMS", R"("/opt/a;b&c|d(e)*?#~<>/Vireo-NMS")"},
        {"/opt/tab\there/Vireo-NMS", R"("/opt/tab\there/Vireo-NMS")"},
        {"/opt/line\nbreak/Vireo-NMS", R"("/opt/line\nbreak/Vireo-NMS")"},
        {"/opt/Grüße/Vireo-NMS", "/opt/Grüße/Vireo-NMS"},
    };
    // Both literals are decoded as UTF-8, so the Grüße case compares characters and not bytes.
    for (const Case& c : cases)
        EXPECT_EQ(DesktopLauncher::execValue(QString::fromUtf8(c.program)), QString::fromUtf8(c.exec)) << c.program;
}

TEST(DesktopLauncher, StringValuesEscapeBackslashLineEndsAndLeadingSpace)
{
    EXPECT_EQ(DesktopLauncher::escapeString("/opt/my apps/"), "/opt/my apps/");
    EXPECT_EQ(DesktopLauncher::escapeString(R"(/a\b/)"), R"(/a\\b/)");
    EXPECT_EQ(DesktopLauncher::escapeString("/a\nb\tc\rd/"), R"(/a\nb\tc\rd/)");
    // Only the leading space turns into \s, because readers of desktop files skip blanks after the
    // equals sign; the space between a and b stays as it is.
    EXPECT_EQ(DesktopLauncher::escapeString(" a b"), R"(\sa b)");
}

TEST_F(SetupFixture, CreateLinkSavesIntoTheDesktopOrTheGivenFolder)
{
    const QString target = path("target/Vireo-NMS/Vireo-NMS");
    // The word "Desktop" selects the folder in the last argument; otherwise the second argument is
    // itself the folder, as the menu call below shows.
    ASSERT_TRUE(createLink(target, "Desktop", "Vireo-NMS.desktop", path("desktop")));
    EXPECT_EQ(readAll(path("desktop/Vireo-NMS.desktop")), DesktopLauncher::entryText(target).toUtf8());

    QDir().mkpath(path("menu"));
    ASSERT_TRUE(createLink(target, path("menu"), "Vireo-NMS.desktop", path("desktop")));
    EXPECT_TRUE(QFileInfo::exists(path("menu/Vireo-NMS.desktop")));

    // A missing desktop folder is not created and not reported.
    EXPECT_FALSE(createLink(target, "Desktop", "Vireo-NMS.desktop", path("no-desktop")));
    EXPECT_FALSE(QFileInfo::exists(path("no-desktop")));
    EXPECT_TRUE(prompts.errors.isEmpty());
}

// A symbolic link planted at the launcher's path, pointing at a file or at nothing yet, is refused:
// neither its target nor the link changes, and no launcher is written anywhere else.
TEST_F(SetupFixture, CreateLinkRefusesASymbolicLinkAtTheLaunchersPath)
{
    const QString target = path("target/Vireo-NMS/Vireo-NMS");
    writeFile(path("victim"), "precious");
    // The absent target matters because an existence check follows links: a dangling link looks
    // like a free path, yet writing through it would create the target.
    for (const QString& pointsTo : {path("victim"), path("absent")}) {
        SCOPED_TRACE(pointsTo.toStdString());
        // Removes the link itself and not its target. The second pass needs this, since
        // QFile::link fails when the name is already taken.
        QFile::remove(path("desktop/Vireo-NMS.desktop"));
        ASSERT_TRUE(QFile::link(pointsTo, path("desktop/Vireo-NMS.desktop")));
        EXPECT_FALSE(createLink(target, "Desktop", "Vireo-NMS.desktop", path("desktop")));
        EXPECT_EQ(QFileInfo(path("desktop/Vireo-NMS.desktop")).symLinkTarget(), pointsTo);
        EXPECT_EQ(readAll(path("victim")), QByteArray("precious"));
        EXPECT_FALSE(QFileInfo::exists(path("absent")));
        // QDir::System is needed here because Qt leaves dangling links out of a listing without
        // it, and the second pass would then see an empty folder.
        EXPECT_EQ(QDir(path("desktop")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList({"Vireo-NMS.desktop"}));
    }
}

namespace {

// A folder name with every character that launchers treat specially.
const QString awkwardFolder = QStringLiteral("my apps $HOME 'q' \"d\" back\\slash (x) & `y`; #z");

} // namespace

TEST_F(SetupFixture, LaunchersPassDesktopFileValidate)
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (desktop-file-utils) is needed";
    makeMedium();
    // The percent folder is covered here because the gio test below cannot use one.
    for (const QString& target : {path("target"), path(awkwardFolder), path("100% done")}) {
        QDir().mkpath(target);
        install(target);
        for (const QString& launcher : {path("desktop/Vireo-NMS.desktop"), programsFolder() + "/Vireo-NMS.desktop"}) {
            QProcess validate;
            validate.start(validator, {launcher});
            ASSERT_TRUE(validate.waitForFinished(10000));
            const QString output = validate.readAllStandardOutput() + validate.readAllStandardError();
            EXPECT_EQ(validate.exitCode(), 0) << output.toStdString();
            // The validator can print warnings and still exit with 0, so silence is required as
            // well.
            EXPECT_TRUE(output.trimmed().isEmpty()) << output.toStdString();
        }
        QFile::remove(path("desktop/Vireo-NMS.desktop"));
    }
}

// Started as a desktop starts it (GLib's launcher), the installed program runs in its own folder
// even when the folder name holds spaces, quotes, dollars and backslashes. A percent sign is left
// out: GLib looks for the program named in Exec before it undoes the required "%%".
TEST_F(SetupFixture, LauncherStartsTheInstalledProgramInItsFolder)
{
    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty())
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    const QString report = path("report.txt");
    makeMedium();
    // Replaces the program with a script that reports its working folder and the path it was
    // started by. It writes to a .tmp file and renames it, so the wait loop below cannot read a
    // half-written report.
    writeFile(path("medium/Vireo-NMS/Vireo-NMS"),
              "#!/bin/sh\nprintf '%s\\n%s\\n' \"$PWD\" \"$0\" > '" + report.toUtf8() + ".tmp' && mv '"
                  + report.toUtf8() + ".tmp' '" + report.toUtf8() + "'\n");
    QFile::setPermissions(path("medium/Vireo-NMS/Vireo-NMS"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QStringList folders{"plain", "my apps", "$HOME", "it's", "say \"hi\"", "back\\slash", "`y`",
                              "a;b&c|d(e)*?#~<>", awkwardFolder};
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        // A report left by the previous folder would end the wait at once and be compared with the
        // wrong path.
        QFile::remove(report);
        QDir().mkpath(path(folder));
        install(path(folder), true, false);

        QProcess launch;
        launch.start(gio, {"launch", path("desktop/Vireo-NMS.desktop")});
        ASSERT_TRUE(launch.waitForFinished(10000));
        EXPECT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
        QElapsedTimer clock;
        clock.start();
        // gio may return before the program has written its report, so poll for up to five
        // seconds. If none appears, readAll gives an empty array and the comparison below fails.
        while (!QFileInfo::exists(report) && clock.elapsed() < 5000 && launch.exitCode() == 0)
            QThread::msleep(20);
        const QString station = path(folder + "/Vireo-NMS");
        EXPECT_EQ(readAll(report).toStdString(), (station + "\n" + station + "/Vireo-NMS\n").toStdString());
    }
}
