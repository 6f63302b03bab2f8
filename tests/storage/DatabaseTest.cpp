/*
 * Saves device lists and traps into SQLite files through the main form, loads lists back, and
 * compares the tables, grid rows, status text and recorded prompts with literal expectations. The
 * fixture's helpers queue the answer to the file prompt and then click the form's buttons, so a
 * test takes the same path as a user. A written file is read back through a separate read-only
 * connection. Devices get addresses in a silent subnet, apart from one on loopback, and a test
 * starts an agent where it wants an answer, so the state column tells whether a probe got through.
 */
#include "core/Settings.h"
#include "core/StationWindows.h"
#include "core/ListGrid.h"
#include "core/RadioGroup.h"
#include "core/TMainForm.h"
#include "discovery/TaddDeviceForm.h"
#include "discovery/TscanIPrangeForm.h"
#include "discovery/V3SecurityBox.h"
#include "discovery/scanIPsThread.h"
#include "protocol/SnmpV3Devices.h"
#include "support/FileSizeLimit.h"
#include "support/netns.h"
#include "support/qt/StationFixture.h"
#include "traps/TrapGrid.h"
#include "traps/TrapJournal.h"
#include "traps/TrapListModel.h"
#include "traps/TrapObject.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <sys/stat.h>

using namespace vireo::test;

namespace {

// Rows of a table as "col=value|..." texts, read through a connection of the test's own.
QStringList tableRows(const QString& file, const QString& sql)
{
    // Nothing here stops on a failure: gtest's fatal ASSERT macros need a function that returns
    // void, so a failed open or query is recorded and the caller gets an empty list.
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        // Opened read-only, a missing file is an error; otherwise SQLite would create an empty
        // database under that name.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList cells;
            const QSqlRecord r = q.record();
            // A null column is written as the word NULL, so "typeString=NULL" and "typeString="
            // stay different. The names come from the result set: "count(*) AS n" gives "n=0".
            for (int i = 0; i < r.count(); ++i)
                cells << r.fieldName(i) + QLatin1Char('=') + (r.isNull(i) ? QStringLiteral("NULL") : r.value(i).toString());
            rows << cells.join(QLatin1Char('|'));
        }
    }
    // Qt wants no QSqlDatabase or QSqlQuery of a connection alive when it is removed, hence the
    // inner block above. Removing it also frees the name "check" for the next call.
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return rows;
}

// Fixture with short probe timeouts and helpers that reach the grid, the prompts and the buttons
// of the main form.
class Databases : public StationFixture {
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        // Probes of silent addresses run into their timeout, so short ones keep the tests quick.
        // Both variables outlive the test, which is why TearDown puts the defaults back.
        SNMPtimeout = 100;
        ICMPtimeout = 100;
    }
    void TearDown() override
    {
        // The base class is torn down first, while the short timeouts still hold.
        StationFixture::TearDown();
        SNMPtimeout = defaultSNMPtimeout;
        ICMPtimeout = defaultICMPtimeout;
    }
    static void SetUpTestSuite()
    {
        // gtest calls this again on each pass of a repeated run; the static flag keeps
        // addSilentSubnet to one call per process.
        static bool once = false;
        if (!once) {
            once = true;
            addSilentSubnet("10.20.0.0/16");
        }
    }

    // Sets a text that a test can recognise: "Status: marker" still showing after an action means
    // that the action reported nothing in the status line.
    void setStatusMarker() { MainForm->setStatus(QStringLiteral("marker")); }
    ListGrid* devices() const { return MainForm->StringGrid; }
    // Cells of one grid row in column order: address, name, protocols, type, vendor, state, SNMP
    // version. The tests index into this, so [5] is the state and [6] the version.
    QStringList deviceRow(int r) const
    {
        QStringList cells;
        for (int c = 0; c < DeviceRegistry::columns; ++c)
            cells << devices()->cellText(c, r);
        return cells;
    }
    QList<QStringList> deviceRows() const
    {
        QList<QStringList> rows;
        // Row 0 and the last row hold no device. A cleared grid counts 2 rows and gives an empty
        // list; three devices make 5 rows, of which 1 to 3 are read.
        for (int r = 1; r < devices()->gridRowCount() - 1; ++r)
            rows << deviceRow(r);
        return rows;
    }
    // Lists a device as "up" with addDevice's default SNMP version, which the grid shows as "v1".
    // Starting from "up" makes a later change to "down" visible. Queued events run before the
    // caller looks at the grid.
    void add(const QString& ip, bool snmp, bool icmp, const QString& type, const QString& name, const QString& community,
             const QString& vendor)
    {
        MainForm->addDevice(ip, snmp, icmp, type, name, community, QStringLiteral("up"), vendor);
        processEvents();
    }
    // The answer has to be queued before the click, because the file prompt opens while the click
    // is being handled.
    void saveDevices(const QString& name)
    {
        prompts.answerNextFile(name);
        QTest::mouseClick(MainForm->saveButton, Qt::LeftButton);
    }
    void loadDevices(const QString& file)
    {
        prompts.answerNextFile(file);
        QTest::mouseClick(MainForm->loadDevicesButton, Qt::LeftButton);
        // Delivers what is queued by now. Probe answers can take longer, so a test that needs one
        // waits for it with waitFor.
        processEvents();
    }
    void saveTraps(const QString& name)
    {
        prompts.answerNextFile(name);
        QTest::mouseClick(MainForm->trapSaveButton, Qt::LeftButton);
    }
    // Lists one trap that arrived at `at`, in milliseconds since the epoch. Only the host, the
    // time and the bindings vary; oids and values are parallel lists, paired by index. The
    // apostrophe in the community goes through the SQL of every trap save.
    void listTrap(const QString& host, qint64 at, const QStringList& oids, const QStringList& values)
    {
        auto t = std::make_unique<TrapObject>();
        t->host = host;
        t->port = 1025;
        t->enterprise = QStringLiteral("1.3.6.1.4.1.8072.3.2.10");
        t->genTrap = QStringLiteral("6");
        t->specTrap = QStringLiteral("17");
        t->version = 0;
        // This is the largest unsigned 32-bit value; a signed 32-bit integer on the way to the
        // table would turn it into -1.
        t->timeTicks = 4294967295u; // stored unsigned
        t->community = QStringLiteral("it's public");
        t->mibOID = oids;
        t->mibValue = values;
        t->setArrival(at);
        std::vector<std::unique_ptr<TrapObject>> batch;
        batch.push_back(std::move(t));
        MainForm->listTraps(batch);
    }
};

// The names hold apostrophes, double quotes, SQL comment marks and characters outside ASCII. SQL
// put together from unescaped text would fail on the first device or drop the table on the second.
TEST_F(Databases, DeviceListRoundTripKeepsEveryFieldOfHostileNames)
{
    add("10.20.0.1", true, true, "router", "O'Brien's switch", "pub'lic", "Cisco");
    add("10.20.0.2", true, false, "", "'; DROP TABLE Devices; --", "\"; --", "");
    add("10.20.0.3", false, true, "host", "Zürich ☃", "", "Net-SNMP");
    const QList<QStringList> before = deviceRows();
    ASSERT_EQ(before.size(), 3);
    ASSERT_TRUE(MainForm->saveButton->isEnabled());

    saveDevices("devices");
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    EXPECT_EQ(prompts.fileFilters.last(), TMainForm::SaveDialogFilter);
    EXPECT_EQ(statusText(), "Status: Devices saved into DB");
    ASSERT_TRUE(QFile::exists("devices.mdb"));
    EXPECT_FALSE(QFile::exists("devices"));
    // SELECT * pins the columns and their order as well as the values. SNMPversion=0 means v1. The
    // state has no column, so a load cannot bring back the "up" that the rows had before.
    EXPECT_EQ(tableRows("devices.mdb", "SELECT * FROM Devices ORDER BY IPstring"),
              QStringList({
                  "IPstring=10.20.0.1|communityStr=pub'lic|SNMPprotocol=1|ICMPprotocol=1|typeString=router|"
                  "nameString=O'Brien's switch|vendorString=Cisco|SNMPversion=0",
                  "IPstring=10.20.0.2|communityStr=\"; --|SNMPprotocol=1|ICMPprotocol=0|typeString=|"
                  "nameString='; DROP TABLE Devices; --|vendorString=|SNMPversion=0",
                  "IPstring=10.20.0.3|communityStr=|SNMPprotocol=0|ICMPprotocol=1|typeString=host|"
                  "nameString=Zürich ☃|vendorString=Net-SNMP|SNMPversion=0",
              }));

    QTest::mouseClick(MainForm->clearButton, Qt::LeftButton);
    // With the grid emptied first, the rows seen after the load can only come from the file.
    ASSERT_EQ(devices()->gridRowCount(), 2);
    loadDevices("devices.mdb");
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    EXPECT_EQ(prompts.fileFilters.last(), TMainForm::DeviceOpenDialogFilter);
    EXPECT_EQ(statusText(), "Status: Devices loaded from DB");
    QList<QStringList> after = deviceRows();
    // Sorting compares the first cell, the address, so the order in which the load lists the rows
    // does not matter here; `before` was added in address order already.
    std::sort(after.begin(), after.end());
    QList<QStringList> expected = before;
    for (QStringList& r : expected)
        r[5] = "down"; // nothing answers in the silent subnet
    EXPECT_EQ(after, expected);
    // The registry counts records as the grid counts rows, from 1, so record 2 is the second
    // address. It is asked directly because the community string has no grid column.
    const std::optional<aDevice> d = MainForm->registry().recordAt(2);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->IPstring, "10.20.0.2");
    EXPECT_EQ(d->communityStr, "\"; --");
    EXPECT_TRUE(d->SNMPprotocol);
    EXPECT_FALSE(d->ICMPprotocol);
}

// The file is the typed name with ".mdb" added, unless the name ends with it already; an existing
// file is never overwritten.
TEST_F(Databases, SaveNamesTheFileAfterTheChoiceAndNeverOverwrites)
{
    // Both save buttons are clicked below, and the one for traps is disabled while no trap is
    // listed.
    add("10.20.0.1", true, true, "router", "r1", "public", "Cisco");
    listTrap("10.0.0.5", QDateTime::currentMSecsSinceEpoch(), {"ifIndex.2"}, {"2"});
    struct Case {
        const char* typed;
        const char* written;
    };
    // The ending is compared without regard to case, so "upper.MDB" stays as typed. In
    // "other.mdb.bak" the ".mdb" is not at the end, so another one is added.
    const Case cases[] = {{"plain", "plain.mdb"}, {"typed.mdb", "typed.mdb"}, {"upper.MDB", "upper.MDB"},
                          {"other.mdb.bak", "other.mdb.bak.mdb"}};
    // The prefix keeps the files of the two buttons apart and lets the directory pattern below
    // match the file of the current case.
    const std::pair<QPushButton*, QString> saves[] = {{MainForm->saveButton, "devices-"}, {MainForm->trapSaveButton, "traps-"}};
    for (const auto& [button, prefix] : saves) {
        for (const Case& c : cases) {
            const QString typed = prefix + c.typed, written = prefix + c.written;
            SCOPED_TRACE(typed.toStdString());
            prompts.answerNextFile(typed);
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
            EXPECT_TRUE(QFile::exists(written));
            EXPECT_FALSE(QFile::exists(written + ".mdb"));
            // Exactly one match also rules out a file left beside the database, such as SQLite's
            // "-journal". The count relies on each case removing its own file afterwards.
            EXPECT_EQ(QDir().entryList({prefix + "*"}, QDir::Files).size(), 1);
            QFile::remove(written);
        }
    }

    // The file holds plain text, so its bytes show whether a refused save has written to it.
    QFile existing("a.mdb");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    // No file is called plain "a", so its refusal shows that the existence check uses the name
    // after ".mdb" has been added.
    for (const char* typed : {"a", "a.mdb"}) {
        SCOPED_TRACE(typed);
        prompts.clear();
        setStatusMarker();
        saveDevices(typed);
        ASSERT_EQ(prompts.errors.size(), 1);
        EXPECT_TRUE(prompts.errors[0].contains("'a.mdb' already exists")) << prompts.errors[0].toStdString();
        EXPECT_EQ(statusText(), "Status: marker");
        EXPECT_EQ(readFile("a.mdb"), "keep me");
    }

    // Cancelling the dialog does nothing.
    prompts.answerNextFile(std::nullopt);
    QTest::mouseClick(MainForm->saveButton, Qt::LeftButton);
    // The prompts were not cleared after the last refusal. That one error is still the only one,
    // so cancelling has added none.
    EXPECT_EQ(prompts.errors.size(), 1);
    EXPECT_EQ(statusText(), "Status: marker");
}

// Calls saveDevices with a name, without the button or a queued answer. An empty list is a valid
// save: the Devices table must be there with no rows, as the count query would fail without the
// table.
TEST_F(Databases, EmptyDeviceListSavesAnEmptyTable)
{
    MainForm->saveDevices("empty");
    EXPECT_TRUE(prompts.errors.isEmpty());
    EXPECT_EQ(statusText(), "Status: Devices saved into DB");
    EXPECT_EQ(tableRows("empty.mdb", "SELECT count(*) AS n FROM Devices"), QStringList({"n=0"}));
}

TEST_F(Databases, LoadingSomethingElseShowsItsErrorAndLeavesTheListUnchanged)
{
    add("10.20.0.7", true, false, "printer", "p1", "public", "HP");
    const QList<QStringList> before = deviceRows();
    // The text has 58 characters, so 20 copies make 1160 bytes, well beyond the 100-byte header by
    // which SQLite recognises a database.
    writeFile("junk.mdb", QByteArray("this is not a database, just some text that is long enough").repeated(20));
    {
        // A database of another kind: no Devices table.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName("other.mdb");
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec("CREATE TABLE Traps (host TEXT)");
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));

    // The driver's message and the database's are kept apart.
    const std::pair<const char*, const char*> cases[] = {
        {"junk.mdb", "Unable to execute statement: file is not a database"},
        {"other.mdb", "Unable to execute statement: no such table: Devices"},
        {"missing.mdb", ""}};
    for (const auto& [file, errorPart] : cases) {
        SCOPED_TRACE(file);
        prompts.clear();
        loadDevices(file);
        // One failure gives one prompt. `all` holds it with its kind in front, as in "error: ...",
        // while `errors` holds the bare text.
        ASSERT_EQ(prompts.all.size(), 1) << prompts.all.join('\n').toStdString();
        EXPECT_TRUE(prompts.all[0].startsWith("error: ")) << prompts.all[0].toStdString();
        EXPECT_GT(prompts.errors[0].size(), 5);
        // No fixed wording is expected for the missing file; there it is enough that the message
        // has more than five characters.
        if (*errorPart) {
            EXPECT_EQ(prompts.errors[0], errorPart);
        }
        EXPECT_EQ(statusText(), "Status: Error while loading from DB");
        // The rows are compared with their state, still "up". A probe of this silent address would
        // have turned it into "down", so a failed load must not start one.
        EXPECT_EQ(deviceRows(), before);
    }
    // Opening for reading never creates the file.
    EXPECT_FALSE(QFile::exists("missing.mdb"));
}

// Two devices are loaded, one with an agent behind it and one without, so the same load has to
// give "up" for the first and "down" for the second.
TEST_F(Databases, LoadedDevicesThatAnswerGoUp)
{
    SnmpAgent agent;
    add("127.0.0.1", true, true, "host", "vireo-agent", "public", "Net-SNMP");
    add("10.20.0.9", true, true, "host", "silent", "public", "Net-SNMP");
    MainForm->saveDevices("probe");
    ASSERT_TRUE(prompts.errors.isEmpty());
    // Both listed already: the load updates the rows in place and probes them.
    loadDevices("probe.mdb");
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    // The size is tested before [0] is read, since the condition is evaluated repeatedly while the
    // load is still changing the grid.
    ASSERT_TRUE(waitFor([&] { return deviceRows().size() == 2 && deviceRows()[0][5] == "up"; }, 3000));
    EXPECT_EQ(deviceRows()[1][5], "down");
    EXPECT_EQ(deviceRows().size(), 2);
}

// The SNMP version goes into the Devices table and comes back: the rows show it, the registry keeps
// it and the probes of the loaded list ask in it (a v2c answer keeps the row "v2c"; a probe in v1
// would have made it "v1"). A list saved before the column existed loads as v1.
TEST_F(Databases, SnmpVersionIsSavedAndLoadedAndOldListsLoadAsV1)
{
    // Adds one address inside the otherwise silent subnet, so this agent answers while its
    // neighbours do not.
    addAddress("10.20.5.10/32");
    AgentOptions options;
    options.address = "10.20.5.10";
    options.sysName = "v2-agent";
    SnmpAgent agent(options);
    // The last argument is the SNMP version as a number: 0 is v1, 1 is v2c and 3 is v3. The name
    // differs from the agent's sysName on purpose: once "v2-agent" shows, the agent has been
    // asked.
    MainForm->addDevice("10.20.5.10", true, false, "host", "old-name", "public", "up", "Net-SNMP", 1);
    add("10.20.0.4", true, false, "router", "r4", "public", "Cisco");
    ASSERT_EQ(deviceRows().size(), 2);
    EXPECT_EQ(deviceRows()[0][6], "v2c");
    EXPECT_EQ(deviceRows()[1][6], "v1");

    saveDevices("versions");
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    EXPECT_EQ(tableRows("versions.mdb", "SELECT IPstring, SNMPversion FROM Devices ORDER BY IPstring"),
              QStringList({"IPstring=10.20.0.4|SNMPversion=0", "IPstring=10.20.5.10|SNMPversion=1"}));

    QTest::mouseClick(MainForm->clearButton, Qt::LeftButton);
    loadDevices("versions.mdb");
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    // deviceExists gives the row of an address, which serves both deviceRow and recordAt, so these
    // checks do not depend on the order in which the file was loaded.
    const auto rowOf = [&](const char* ip) { return deviceRow(MainForm->registry().deviceExists(ip)); };
    ASSERT_TRUE(waitFor([&] { return deviceRows().size() == 2 && rowOf("10.20.5.10")[5] == "up"; }, 5000));
    // The answer replaces what the file held: "old-name" becomes "v2-agent", type and vendor
    // become "unknown", and ICMP joins SNMP. The silent device keeps its saved fields and is shown
    // "down".
    EXPECT_EQ(rowOf("10.20.5.10"), QStringList({"10.20.5.10", "v2-agent", "SNMP & ICMP", "unknown", "unknown", "up", "v2c"}));
    EXPECT_EQ(rowOf("10.20.0.4"), QStringList({"10.20.0.4", "r4", "SNMP", "router", "Cisco", "down", "v1"}));
    EXPECT_EQ(MainForm->registry().recordAt(MainForm->registry().deviceExists("10.20.5.10"))->snmpVersion, 1);
    EXPECT_EQ(MainForm->registry().recordAt(MainForm->registry().deviceExists("10.20.0.4"))->snmpVersion, 0);

    // A device list written with the table as it was before the version column.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName("old.mdb");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE Devices (IPstring TEXT(50), communityStr TEXT(50), SNMPprotocol BIT, "
                           "ICMPprotocol BIT, typeString TEXT(50), nameString TEXT(50), vendorString TEXT(50), "
                           "PRIMARY KEY (IPstring) )"));
        // The values go in by position: address, community, SNMP on, ICMP off, type, name, vendor.
        // The loaded row therefore shows "SNMP" alone.
        ASSERT_TRUE(q.exec("INSERT INTO Devices VALUES ('10.20.0.6', 'public', 1, 0, 'switch', 's6', 'HP')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    QTest::mouseClick(MainForm->clearButton, Qt::LeftButton);
    loadDevices("old.mdb");
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    EXPECT_EQ(statusText(), "Status: Devices loaded from DB");
    EXPECT_EQ(deviceRows(), QList<QStringList>({{"10.20.0.6", "s6", "SNMP", "switch", "HP", "down", "v1"}}));
    EXPECT_EQ(MainForm->registry().recordAt(1)->snmpVersion, 0);
}

namespace {

// Both passphrases meet the minimum of 8 characters, and they are distinctive enough to be
// searched for in the bytes of written files.
const QString authPass = QStringLiteral("v3-auth-secret");
const QString privPass = QStringLiteral("v3-priv-secret");

// An snmpd at `address` with the user "vireo" (SHA-256, AES-128) for reading.
std::unique_ptr<SnmpAgent> v3Agent(const std::string& address, const std::string& name)
{
    addAddress(address + "/32");
    AgentOptions options;
    options.address = address;
    options.sysName = name;
    // createUser has the agent derive the user's keys from the passphrases. "rouser vireo priv"
    // grants reading only to requests that are both authenticated and encrypted, so a row that
    // comes up proves both keys right.
    options.extraConfig = {"createUser vireo SHA-256 " + authPass.toStdString() + " AES " + privPass.toStdString(),
                           "rouser vireo priv"};
    return std::make_unique<SnmpAgent>(options);
}

// Types the user into a form's SNMPv3 fields.
void typeV3User(V3SecurityBox* box, const QString& auth, const QString& priv)
{
    // The choices are found by their text. A text that a combo box does not offer gives index -1,
    // which leaves the box with nothing selected.
    box->userName->setText(QStringLiteral("vireo"));
    box->level->setCurrentIndex(box->level->findText(QStringLiteral("authPriv")));
    box->authProtocol->setCurrentIndex(box->authProtocol->findText(QStringLiteral("SHA-256")));
    box->authPassphrase->setText(auth);
    box->privProtocol->setCurrentIndex(box->privProtocol->findText(QStringLiteral("AES")));
    box->privPassphrase->setText(priv);
}

// Every file below `dir` whose bytes hold `text`.
QStringList filesHolding(const QString& dir, const QString& text)
{
    // Hidden files and subdirectories are searched too, so a temporary or journal file left behind
    // would be found. Files that cannot be opened are passed over. The text is compared as UTF-8
    // bytes.
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8()))
            found << f.fileName();
    }
    return found;
}

} // namespace

// A v3 device found by a scan is listed "v3"; the saved list holds its engine ID and keys but none
// of the passphrases, in a file only its owner may read; loaded again into a station that has
// forgotten the device, it is probed and polled "up" with no passphrase typed.
TEST_F(Databases, V3DeviceFoundByAScanIsSavedWithoutPassphrasesAndPolledUpAfterLoading)
{
    const auto agent = v3Agent("10.20.6.10", "v3-agent");
    scanIPrangeForm->showForm();
    processEvents();
    auto* versions = scanIPrangeForm->findChild<TRadioGroup*>(QStringLiteral("versionRadioGroup"));
    // Button 2 of this group is v3; the buttons are counted by position, unlike the version number
    // 3 that addDevice takes.
    versions->button(2)->click();
    auto* box = scanIPrangeForm->findChild<V3SecurityBox*>(QStringLiteral("v3SecurityBox"));
    // findChild gives null when the form has no child of that name, so the pointer is tested
    // before anything below uses it.
    ASSERT_TRUE(box && box->isEnabled());
    EXPECT_EQ(box->authPassphrase->echoMode(), QLineEdit::Password);
    EXPECT_EQ(box->privPassphrase->echoMode(), QLineEdit::Password);
    typeV3User(box, authPass, privPass);
    // The range covers three addresses, .9 to .11, with the agent in the middle. The silent
    // neighbours must not be listed.
    const QStringList from = {"10", "20", "6", "9"}, to = {"10", "20", "6", "11"};
    for (int i = 0; i < 4; ++i) {
        scanIPrangeForm->fromEdits[i]->setText(from[i]);
        scanIPrangeForm->toEdits[i]->setText(to[i]);
    }
    scanIPrangeForm->startButtonClick();
    // The form hides itself when its scan has ended, so both conditions together mark the end. The
    // wait is long because silent addresses are part of the range.
    ASSERT_TRUE(waitFor([] { return !scanIPrangeForm->scanning() && !scanIPrangeForm->isVisible(); }, 20000));
    processEvents();
    const QStringList found = {"10.20.6.10", "v3-agent", "SNMP & ICMP", "unknown", "unknown", "up", "v3"};
    ASSERT_EQ(deviceRows(), QList<QStringList>({found}));
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join('|').toStdString();

    saveDevices("v3list");
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    struct stat st {};
    ASSERT_EQ(::stat("v3list.mdb", &st), 0);
    // The mask leaves the permission bits without the file type. 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Keys depend on the agent's engine ID, so their lengths are checked, not their values: a
    // SHA-256 digest gives 32 bytes, an AES-128 key has 16.
    EXPECT_EQ(tableRows("v3list.mdb", "SELECT IPstring, userName, securityLevel, authProtocol, privProtocol, "
                                      "length(engineId) > 4, length(authKey), length(privKey) FROM SnmpV3Users"),
              QStringList({"IPstring=10.20.6.10|userName=vireo|securityLevel=authPriv|authProtocol=SHA-256|"
                           "privProtocol=AES|length(engineId) > 4=1|length(authKey)=32|length(privKey)=16"}));
    // The search covers the whole directory, not just the saved list, so a passphrase written to
    // any other readable file there is found as well.
    for (const QString& secret : {authPass, privPass})
        EXPECT_EQ(filesHolding(dir->path(), secret), QStringList()) << secret.toStdString();

    // The scan made its keys: the passphrases are no longer in the edits. Nothing kept any more.
    EXPECT_TRUE(box->authPassphrase->text().isEmpty());
    EXPECT_TRUE(box->privPassphrase->text().isEmpty());
    QTest::mouseClick(MainForm->clearButton, Qt::LeftButton);
    // Credentials are kept by address and engines by address and port, so each is forgotten
    // separately. If either stayed, the device could come up without the file's keys being used.
    snmpV3::forgetCredentials("10.20.6.10");
    snmpV3::engines().forget("10.20.6.10:161");
    loadDevices("v3list.mdb");
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return deviceRows().size() == 1 && deviceRows()[0][5] == "up"; }, 5000));
    EXPECT_EQ(deviceRows()[0], found);
    // Polling ends with "Status: idle". The marker replaces an "idle" left from earlier, on which
    // the wait below would end before the poll had run.
    MainForm->setStatus(QStringLiteral("marker"));
    MainForm->TimerTimer();
    ASSERT_TRUE(waitFor([&] { return statusText() == "Status: idle"; }, 10000));
    processEvents();
    EXPECT_EQ(deviceRows()[0], found);
}

// A listed v3 device whose agent refuses the kept keys is polled "auth failed", not "down"; the
// Add device dialog refuses a short passphrase before sending anything and names the agent's
// refusal of a wrong one.
TEST_F(Databases, V3RefusalsShowAsAuthFailedAndByNameInTheAddDeviceDialog)
{
    const auto agent = v3Agent("10.20.6.20", "v3-other");
    TaddDeviceForm* w = addDeviceForm;
    // Fills in the Add device dialog for the agent's address with the given authentication
    // passphrase and presses OK; the privacy passphrase is right in each attempt. Protocol button
    // 0 is SNMP alone, version button 2 is v3.
    const auto addV3 = [&](const QString& auth) {
        MainForm->addDeviceButton->click();
        processEvents();
        const QStringList parts = {"10", "20", "6", "20"};
        for (int i = 0; i < 4; ++i)
            w->byteEdits[i]->setText(parts[i]);
        w->protocolRadioGroup->button(0)->click();
        w->versionRadioGroup->button(2)->click();
        typeV3User(w->v3Box, auth, privPass);
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        // The probe runs as a job: OK is enabled again when it has ended.
        waitFor([&] { return w->okButton->isEnabled(); }, 10000);
        processEvents();
    };
    // Five characters are below the minimum, so this attempt ends in an info box and the dialog
    // stays open.
    addV3(QStringLiteral("short"));
    EXPECT_EQ(prompts.infos, QStringList({"The authentication passphrase needs at least 8 characters."}));
    EXPECT_TRUE(w->isVisible());
    // This one is long enough to be sent, so the refusal comes from the agent. It is an error, not
    // an info, and no row is added.
    addV3(QStringLiteral("wrong-auth-secret"));
    EXPECT_EQ(prompts.errors, QStringList({"10.20.6.20: authentication failed: wrong passphrase or protocol"}));
    EXPECT_EQ(deviceRows(), QList<QStringList>());
    // Drops the two messages expected above, so that the empty list below speaks for the third
    // attempt alone.
    prompts.clear();
    addV3(authPass);
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join('|').toStdString();
    const QStringList added = {"10.20.6.20", "v3-other", "SNMP", "unknown", "unknown", "up", "v3"};
    ASSERT_EQ(deviceRows(), QList<QStringList>({added}));

    // The agent's engine ID stays; the kept keys are made from a wrong passphrase.
    SnmpV3Credentials wrong = *snmpV3::credentials("10.20.6.20");
    // Only the authentication key is replaced. Keys for a different engine ID would make polling
    // ask for the passphrases, which is another case.
    wrong.user.authKey = localizedAuthKey(AuthProtocol::sha256, "wrong-auth-secret", wrong.user.engineId);
    snmpV3::setCredentials("10.20.6.20", wrong);
    MainForm->TimerTimer();
    ASSERT_TRUE(waitFor([&] { return statusText() == "Status: idle"; }, 10000));
    processEvents();
    EXPECT_EQ(deviceRows()[0][5], "auth failed");
    // A refused poll changes the state but keeps the known name, and it opens no prompt.
    EXPECT_EQ(deviceRows()[0][1], "v3-other");
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join('|').toStdString();
}

// Keys made for an engine the agent no longer has: polling asks for the passphrases again (a short
// one is refused with a box) and makes keys for the agent's engine, which the next pass finds up;
// a cancelled box is not shown again for the same engine.
TEST_F(Databases, V3EngineIdChangeAsksForThePassphrasesAgain)
{
    const auto agent = v3Agent("10.20.6.30", "v3-renewed");
    const std::string address = "10.20.6.30";
    const auto keepKeysOfAnOldEngine = [&] {
        const SnmpV3Profile profile {"vireo", SecurityLevel::authPriv, AuthProtocol::sha256, authPass.toStdString(),
                                     PrivProtocol::aes128, privPass.toStdString(), {}};
        SnmpV3Credentials old;
        // Localising ties the keys to one engine ID, so even the right passphrases give keys that
        // this agent refuses. The length 15, 5 bytes and then 10 letters, is passed because the
        // second byte is zero: read as a C string, the ID would end after one byte.
        ASSERT_EQ(profile.localise(std::string("\x80\x00\x1f\x88\x04old-engine", 15), old), UsmStatus::ok);
        snmpV3::setCredentials(address, old);
    };
    keepKeysOfAnOldEngine();
    // Version 3 is v3. The device is listed as "down", so both "auth failed" and "up" below must
    // come from polling.
    MainForm->addDevice("10.20.6.30", true, false, "host", "v3-renewed", "public", "down", "Net-SNMP", 3);
    // Runs one polling pass to its end; the marker makes sure that the "idle" waited for belongs
    // to this pass. A failed ASSERT leaves only the lambda, and the test goes on.
    const auto poll = [&] {
        MainForm->setStatus(QStringLiteral("marker"));
        MainForm->TimerTimer();
        ASSERT_TRUE(waitFor([&] { return statusText() == "Status: idle"; }, 10000));
        processEvents();
    };
    // The answers are used in order, both within the first pass: the short pair is refused, the
    // question comes again, and the right pair is taken.
    prompts.passphraseAnswers = {Prompts::Passphrases {QStringLiteral("short"), QStringLiteral("short")},
                                 Prompts::Passphrases {authPass, privPass}};
    poll();
    EXPECT_EQ(deviceRows()[0][5], "auth failed");
    const QString asked = QStringLiteral("The SNMPv3 engine ID of 10.20.6.30 has changed. Type the passphrases of the "
                                         "user \"vireo\" again to make its keys for the new engine.");
    EXPECT_EQ(prompts.passphraseTexts, QStringList({asked, asked}));
    EXPECT_EQ(prompts.infos, QStringList({"passphrases need at least 8 characters"}));
    // The keys made from the answer wait beside the kept ones until the agent answers them.
    const std::string oldEngine("\x80\x00\x1f\x88\x04old-engine", 15);
    EXPECT_EQ(snmpV3::credentials(address)->user.engineId, oldEngine);
    poll();
    EXPECT_EQ(deviceRows()[0][5], "up");
    // Still the two questions of the first pass: once the new keys work, polling asks no more.
    EXPECT_EQ(prompts.passphraseTexts.size(), 2);
    // The agent has answered the new keys, so they have replaced the kept ones, and their engine
    // ID is the one recorded for address and port.
    EXPECT_EQ(snmpV3::credentials(address)->user.engineId, snmpV3::engines().find(address + ":161")->engineId);
    EXPECT_NE(snmpV3::credentials(address)->user.engineId, oldEngine);

    // Back to the outdated keys. Both queued answers are used up, so the box now counts as
    // cancelled. Two passes follow, and the question may appear only once.
    keepKeysOfAnOldEngine();
    prompts.clear();
    poll();
    poll();
    EXPECT_EQ(prompts.passphraseTexts, QStringList({asked}));
    EXPECT_EQ(deviceRows()[0][5], "auth failed");
}

TEST_F(Databases, TrapListSavesOneRowPerTrapAndOnePerBinding)
{
    const qint64 t1 = QDateTime::currentMSecsSinceEpoch();
    // Three bindings, one with an apostrophe in its value and one with a numeric OID, followed by
    // a trap with none. The second trap still needs its row in Traps but adds nothing to
    // mibOIDValues.
    listTrap("10.0.0.5", t1, {"ifIndex.2", "ifDescr.2", "1.3.6.1.4.1.9.9.1"}, {"2", "eth'1", "x"});
    listTrap("10.0.0.5", t1 + 1000, {}, {});
    // The expected times are made with longTimeText, so the test does not fix the format; the two
    // traps are a second apart, which gives two different texts.
    const QString time1 = longTimeText(localTime(t1));
    const QString time2 = longTimeText(localTime(t1 + 1000));

    saveTraps("traps");
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    EXPECT_EQ(statusText(), "Status: Traps saved into DB");
    const QString rest = "|port=1025|community=it's public|enterprise=1.3.6.1.4.1.8072.3.2.10|genTrap=6|specTrap=17"
                         "|version=0|timeTicks=4294967295|arTime=";
    EXPECT_EQ(tableRows("traps.mdb", "SELECT * FROM Traps ORDER BY arTime"),
              QStringList({"host=10.0.0.5" + rest + time1, "host=10.0.0.5" + rest + time2}));
    EXPECT_EQ(tableRows("traps.mdb", "SELECT * FROM mibOIDValues"),
              QStringList({"host=10.0.0.5|arTime=" + time1 + "|mibOID=ifIndex.2|mibValue=2",
                           "host=10.0.0.5|arTime=" + time1 + "|mibOID=ifDescr.2|mibValue=eth'1",
                           "host=10.0.0.5|arTime=" + time1 + "|mibOID=1.3.6.1.4.1.9.9.1|mibValue=x"}));
}

TEST_F(Databases, TrapsOfOneHostWithOneTimeTextAreAllSavedUnderNumberedTimes)
{
    const qint64 t = QDateTime::currentMSecsSinceEpoch();
    const qint64 later = t + 1000;
    listTrap("10.0.0.5", t, {"ifIndex.2"}, {"2"});
    listTrap("10.0.0.6", t, {"ifIndex.3"}, {"3"});
    listTrap("10.0.0.5", t, {"ifIndex.4", "ifDescr.4"}, {"4", "eth4"});
    listTrap("10.0.0.5", later, {"ifIndex.5"}, {"5"});
    listTrap("10.0.0.5", t, {}, {});
    listTrap("10.0.0.6", t, {"ifIndex.6"}, {"6"});
    setStatusMarker();
    saveTraps("clash");
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    EXPECT_EQ(statusText(), "Status: Traps saved into DB");
    const QString time = longTimeText(localTime(t));
    const QString time2 = longTimeText(localTime(later));
    // Ordering by rowid shows the rows as they were inserted, which is the order of listing. The
    // trap one second later sits between "#2" and "#3" without a number, since its time text is
    // its own.
    EXPECT_EQ(tableRows("clash.mdb", "SELECT host, arTime FROM Traps ORDER BY rowid"),
              QStringList({"host=10.0.0.5|arTime=" + time, "host=10.0.0.6|arTime=" + time,
                           "host=10.0.0.5|arTime=" + time + " #2", "host=10.0.0.5|arTime=" + time2,
                           "host=10.0.0.5|arTime=" + time + " #3", "host=10.0.0.6|arTime=" + time + " #2"}));
    // Each binding stays linked to its own trap.
    EXPECT_EQ(tableRows("clash.mdb", "SELECT host, arTime, mibOID FROM mibOIDValues ORDER BY rowid"),
              QStringList({"host=10.0.0.5|arTime=" + time + "|mibOID=ifIndex.2",
                           "host=10.0.0.6|arTime=" + time + "|mibOID=ifIndex.3",
                           "host=10.0.0.5|arTime=" + time + " #2|mibOID=ifIndex.4",
                           "host=10.0.0.5|arTime=" + time + " #2|mibOID=ifDescr.4",
                           "host=10.0.0.5|arTime=" + time2 + "|mibOID=ifIndex.5",
                           "host=10.0.0.6|arTime=" + time + " #2|mibOID=ifIndex.6"}));

    // Numbering starts again in the next file.
    saveTraps("again");
    EXPECT_EQ(tableRows("again.mdb", "SELECT arTime FROM Traps WHERE host = '10.0.0.6' ORDER BY rowid"),
              QStringList({"arTime=" + time, "arTime=" + time + " #2"}));
}

// A commit that fails (the file cannot grow, as on a full disk) is an error, never "saved".
TEST_F(Databases, FailedCommitShowsTheErrorAndNoSavedStatus)
{
    // Makes the data far larger than the limit set below: 200 devices with two texts of 200
    // characters come to 80,000 bytes and the trap values to 40,000, against 16,384 allowed.
    const QString longText(200, QLatin1Char('x'));
    for (int i = 1; i <= 200; ++i) {
        // The last octet runs from 2 to 201 here; the division would move on to the next third
        // octet from i = 250.
        const QString ip = QStringLiteral("10.20.%1.%2").arg(i / 250).arg(i % 250 + 1);
        add(ip, true, true, "router", longText, "public", longText);
        listTrap(ip, QDateTime::currentMSecsSinceEpoch(), {"sysDescr.0"}, {longText});
    }
    // The traps are in the trap journal before the disk fills: its writes are not what fails here.
    ASSERT_TRUE(waitFor([] { return MainForm->trapJournal->idle(); }));
    const std::pair<QPushButton*, const char*> cases[] = {{MainForm->saveButton, "devices"},
                                                           {MainForm->trapSaveButton, "traps"}};
    for (const auto& [button, name] : cases) {
        SCOPED_TRACE(name);
        prompts.clear();
        setStatusMarker();
        prompts.answerNextFile(name);
        {
            // The object lives only as long as the click, so the limit meets the save and is gone
            // before the checks.
            vireo::test::FileSizeLimit full(16 * 1024);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        ASSERT_EQ(prompts.all.size(), 1) << prompts.all.join('\n').toStdString();
        // The driver's message, then the database's own ("disk I/O error").
        EXPECT_TRUE(prompts.errors.value(0).startsWith("Unable to commit transaction: ")) << prompts.all[0].toStdString();
        // The prefix has 30 characters, so a length above 32 means that the database's own message
        // follows it.
        EXPECT_GT(prompts.errors.value(0).size(), 32);
        EXPECT_EQ(statusText(), "Status: marker");
    }
}

// The button follows the trap list: off at the start, on after the first trap, off once the list
// is cleared. A trap without bindings is enough to enable it.
TEST_F(Databases, TrapSaveIsOnlyPossibleWithTraps)
{
    EXPECT_FALSE(MainForm->trapSaveButton->isEnabled());
    listTrap("10.0.0.5", QDateTime::currentMSecsSinceEpoch(), {}, {});
    EXPECT_TRUE(MainForm->trapSaveButton->isEnabled());
    QTest::mouseClick(MainForm->clearTrapsButton, Qt::LeftButton);
    EXPECT_FALSE(MainForm->trapSaveButton->isEnabled());
}

} // namespace
