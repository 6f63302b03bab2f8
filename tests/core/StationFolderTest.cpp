/*
 * Checks how the station picks its folder and fills it. Each test builds a miniature file system
 * in a temporary directory, describes a start of the program with an Environment (program folder,
 * named folder, data home, home) and passes that to StationFolder::choose. The result is either
 * examined directly or told to layOut() the shipped files or enter() the folder; both return an
 * empty string on success and an error text otherwise. Apart from the working directory, which one
 * test changes and puts back, the tests stay inside the temporary tree.
 */
#include "core/StationFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A root folder holding the places a station binary can be run from:
//   usr/bin + usr/share/vireo-nms/...   an installed program and its shipped files
//   opt/Vireo-NMS with config/, and opt/share/vireo-nms   a station folder laid out by the installer
//   build/station                        the build tree's program (nothing shipped beside it)
class StationFolderTest : public ::testing::Test {
protected:
    // Lays out the tree afresh for each test. Neither "xdg" nor "var" is made here, so tests that
    // use them also prove that missing parent folders get created.
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        write("usr/share/vireo-nms/config/options.txt", "60\r\n500\r\n500\r\n5\r\n");
        write("usr/share/vireo-nms/config/MIBs.txt", "MIBs/IF-MIB.mib\r\n");
        write("usr/share/vireo-nms/DataBases/trapNotification.mdb", "rules");
        write("usr/share/vireo-nms/MIBs/IF-MIB.mib", "IF-MIB DEFINITIONS ::= BEGIN END");
        QDir().mkpath(path("usr/bin"));
        QDir().mkpath(path("opt/Vireo-NMS/config"));
        // Seen from opt/Vireo-NMS, this lies where ../share/vireo-nms would for an installed
        // program. It is there to show that a config folder beside the program wins over it.
        write("opt/share/vireo-nms/config/options.txt", "1");
        QDir().mkpath(path("build/station"));
        QDir().mkpath(path("home"));
    }

    QString path(const QString& relative) const { return tmp_.path() + u'/' + relative; }

    // Creates missing parent folders and replaces earlier content. It has to return void because
    // it uses ASSERT_TRUE, which leaves only this helper, not the calling test.
    void write(const QString& relative, const QByteArray& bytes) const
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // The marker keeps a file that cannot be opened from passing as an empty one.
    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    // lstat looks at a link itself, not at its target. The failure value 0xFFFF lies above the
    // mask 07777, so it can never equal a real mode.
    static unsigned mode(const QString& file)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(file).constData(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFu;
    }

    // The ordinary case: program in usr/bin, no folder named, and both data home and home set.
    StationFolder::Environment installed() const
    {
        return {path("usr/bin"), {}, path("xdg"), path("home")};
    }

    // Removes the whole tree when the fixture is destroyed, so tests need no clean-up of their
    // own.
    QTemporaryDir tmp_;
};

TEST_F(StationFolderTest, ChoosesTheFolderFromWhereTheProgramRunsAndItsEnvironment)
{
    using Kind = StationFolder::Kind;
    // One start of the program and what must be chosen for it. Paths are relative to the temporary
    // root, and an empty string means unset on the way in and no folder on the way out.
    struct Row {
        const char* what;
        const char* executableFolder;
        const char* explicitFolder;
        const char* dataHome; // relative to the root unless it starts with '!'
        bool hasHome;
        Kind kind;
        const char* folder;
        const char* shared;
    };
    // In the relative XDG_DATA_HOME row, "!data" reaches choose() as plain "data". A relative
    // value is ignored, so the folder falls back to home/.local/share/vireo-nms, just as when the
    // variable is unset.
    const Row rows[] = {
        {"installed, XDG_DATA_HOME set", "usr/bin", "", "xdg", true, Kind::PerUser, "xdg/vireo-nms",
         "usr/share/vireo-nms"},
        {"installed, XDG_DATA_HOME unset", "usr/bin", "", "", true, Kind::PerUser, "home/.local/share/vireo-nms",
         "usr/share/vireo-nms"},
        {"installed, XDG_DATA_HOME relative", "usr/bin", "", "!data", true, Kind::PerUser,
         "home/.local/share/vireo-nms", "usr/share/vireo-nms"},
        {"installed, folder named", "usr/bin", "var/lib/vireo-nms", "xdg", true, Kind::Explicit, "var/lib/vireo-nms",
         "usr/share/vireo-nms"},
        {"station folder beside the program", "opt/Vireo-NMS", "", "xdg", true, Kind::WorkingDirectory, "", ""},
        {"build tree", "build/station", "", "xdg", true, Kind::WorkingDirectory, "", ""},
        {"build tree, folder named", "build/station", "var/lib/vireo-nms", "", true, Kind::Explicit,
         "var/lib/vireo-nms", ""},
        {"installed, no home at all", "usr/bin", "", "", false, Kind::PerUser, "", "usr/share/vireo-nms"},
    };
    // Keeps empty as empty. path("") would give the root folder with a slash, turning an unset
    // variable into a set one.
    const auto rooted = [this](const char* relative) { return *relative ? path(relative) : QString(); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        StationFolder::Environment env;
        env.executableFolder = path(row.executableFolder);
        env.explicitFolder = rooted(row.explicitFolder);
        // The '!' is stripped and the rest passed on without the root, the only way this table can
        // express a relative path.
        env.dataHome = row.dataHome[0] == '!' ? QString::fromLatin1(row.dataHome + 1) : rooted(row.dataHome);
        env.home = row.hasHome ? path("home") : QString();
        const StationFolder chosen = StationFolder::choose(env);
        EXPECT_EQ(chosen.kind(), row.kind);
        EXPECT_EQ(chosen.folder(), rooted(row.folder));
        EXPECT_EQ(chosen.sharedData(), rooted(row.shared));
    }
}

TEST_F(StationFolderTest, LaysOutTheShippedFilesPrivatelyAtFirstStart)
{
    const StationFolder chosen = StationFolder::choose(installed());
    ASSERT_EQ(chosen.layOut(), QString());
    const QString folder = path("xdg/vireo-nms");
    for (const char* file : {"config/options.txt", "config/MIBs.txt", "DataBases/trapNotification.mdb",
                             "MIBs/IF-MIB.mib"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(read(folder + u'/' + QLatin1String(file)), read(path("usr/share/vireo-nms/") + QLatin1String(file)));
        // The copies must be private to the user whatever mode the shipped files have.
        EXPECT_EQ(mode(folder + u'/' + QLatin1String(file)), 0600u);
    }
    // The missing base folder too, as the base directory specification asks.
    for (const char* dir : {"xdg", "xdg/vireo-nms", "xdg/vireo-nms/config", "xdg/vireo-nms/DataBases"})
        EXPECT_EQ(mode(path(QLatin1String(dir))), 0700u) << dir;
    // Nothing else: no temporary file left behind.
    EXPECT_EQ(QDir(folder + QStringLiteral("/config")).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("MIBs.txt"), QStringLiteral("options.txt")}));
}

TEST_F(StationFolderTest, LaterStartsKeepTheUsersFilesAndAddOnlyWhatIsMissing)
{
    const StationFolder chosen = StationFolder::choose(installed());
    const QString folder = path("xdg/vireo-nms");
    // Written before the first layOut, so the folder already exists but is incomplete, and its
    // content differs from the shipped "60..." lines to show which one survived.
    write("xdg/vireo-nms/config/options.txt", "10\r\n");
    // A link standing where a file belongs is neither replaced nor written through.
    write("elsewhere.txt", "not the station's");
    QDir().mkpath(folder + QStringLiteral("/DataBases"));
    ASSERT_EQ(::symlink(QFile::encodeName(path("elsewhere.txt")).constData(),
                        QFile::encodeName(folder + QStringLiteral("/DataBases/trapNotification.mdb")).constData()),
              0);
    ASSERT_EQ(chosen.layOut(), QString());
    EXPECT_EQ(read(folder + QStringLiteral("/config/options.txt")), "10\r\n");
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/DataBases/trapNotification.mdb")).isSymLink());
    EXPECT_EQ(read(path("elsewhere.txt")), "not the station's");
    EXPECT_EQ(read(folder + QStringLiteral("/config/MIBs.txt")), "MIBs/IF-MIB.mib\r\n");

    // A file the user deleted comes back; a file shipped by a newer package is added.
    QFile::remove(folder + QStringLiteral("/config/MIBs.txt"));
    // Adding to the shared folder plays the part of a package upgrade.
    write("usr/share/vireo-nms/MIBs/IP-MIB.mib", "IP-MIB DEFINITIONS ::= BEGIN END");
    // The same object is used again, so layOut has to compare the folders on every call rather
    // than remember what it did before.
    ASSERT_EQ(chosen.layOut(), QString());
    EXPECT_EQ(read(folder + QStringLiteral("/config/MIBs.txt")), "MIBs/IF-MIB.mib\r\n");
    EXPECT_EQ(read(folder + QStringLiteral("/MIBs/IP-MIB.mib")), "IP-MIB DEFINITIONS ::= BEGIN END");
    EXPECT_EQ(read(folder + QStringLiteral("/config/options.txt")), "10\r\n");
}

TEST_F(StationFolderTest, AFolderThatCannotBeMadeIsNamedInTheError)
{
    struct Row {
        const char* what;
        const char* blocker; // a plain file standing in the way
        const char* named;   // the folder the error names
    };
    // The second row lets xdg and xdg/vireo-nms be made and fails only at config, so the error has
    // to name the folder that failed and not the base.
    const Row rows[] = {
        {"the base folder is a file", "xdg", "xdg"},
        {"a subfolder is a file", "xdg/vireo-nms/config", "xdg/vireo-nms/config"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The previous row may have left xdg as a plain file or as a folder. Each of the two calls
        // removes one of these and does nothing for the other.
        QDir(path("xdg")).removeRecursively();
        QFile::remove(path("xdg"));
        write(QLatin1String(row.blocker), "in the way");
        const QString error = StationFolder::choose(installed()).layOut();
        EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot create the folder ") + path(QLatin1String(row.named))))
            << error.toStdString();
    }
    // With neither a data home nor a home there is no place to choose, and the message must point
    // the user to HOME.
    StationFolder::Environment homeless = installed();
    homeless.dataHome.clear();
    homeless.home.clear();
    EXPECT_TRUE(StationFolder::choose(homeless).layOut().contains(QStringLiteral("HOME")));
}

TEST_F(StationFolderTest, EnteringMakesTheFolderTheWorkingDirectory)
{
    // The working directory belongs to the whole process. It is restored at the end, as later
    // tests would otherwise run in a folder that has been deleted.
    const QString before = QDir::currentPath();
    // A build-tree start already uses the working directory as its station folder, so entering
    // succeeds and moves nowhere.
    ASSERT_EQ(StationFolder::choose({path("build/station"), {}, path("xdg"), path("home")}).enter(), QString());
    EXPECT_EQ(QDir::currentPath(), before);

    StationFolder::Environment service = installed();
    service.explicitFolder = path("var/lib/vireo-nms");
    ASSERT_EQ(StationFolder::choose(service).enter(), QString());
    // The system reports the current directory with links resolved, so the expected path is
    // resolved too; a temporary folder reached through a link would otherwise not match.
    EXPECT_EQ(QDir::currentPath(), QFileInfo(path("var/lib/vireo-nms")).canonicalFilePath());
    // The station's relative names now reach the laid-out files.
    EXPECT_EQ(read(QStringLiteral("config/options.txt")), "60\r\n500\r\n500\r\n5\r\n");
    ASSERT_TRUE(QDir::setCurrent(before));
}

} // namespace
