/*
 * Drives the trap options tab against real rules files: a device's rows are loaded into two list
 * boxes and three mail edits, entries are moved between the lists, and the result is saved and
 * read back. The usual path is to write a rules file, name the managed device, load the sheet, act
 * on it, call saveRules and compare the rows. The device has to be named before the load, because
 * its address picks the rows. Messages to the operator collect in prompts, where the tests count
 * them. Damaged files, a missing folder and a file that may not grow cover the failures, and the
 * last test takes the same path through the manage window's OK button.
 */
#include "NotificationTestSupport.h"

#include "support/FileSizeLimit.h"

#include "core/LabeledEdit.h"
#include "traps/NotificationRules.h"
#include "traps/TrapOptionsSheet.h"
#include "core/StationWindows.h"
#include "manage/TmanageForm.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// The lists are compared as sequences, so this order is itself expected of a load without rules.
// It also runs parallel to standardDescriptions: a name inserted here needs its text at the same
// index there.
const QStringList standardNames{"coldStart", "warmStart", "linkDown", "linkUp", "authenticationFailure",
                                "egpNeighborLoss"};

// Entry i belongs to standardNames[i]. Adjacent literals join into one string and only the commas
// part the six entries, so a lost comma would merge two texts and shift all later ones. The texts
// are compared character for character, spacing included.
const QStringList standardDescriptions{
    "A coldStart trap signifies that the sending protocolentity is reinitializing itself such that the agent's "
    "configuration or the protocol entity implementation may be altered.",
    "A warmStart trap signifies that the sending protocol entity is reinitializing itself such that neither the "
    "agent configuration nor the protocol entity implementation is altered.",
    "A linkDown trap signifies that the sending protocol entity recognizes a failure in one of the communication "
    "links represented in the agent's configuration.",
    "A linkUp trap signifies that the sending protocol entity recognizes that one of the communication links "
    "represented in the agent's configuration has come up.",
    "An authenticationFailure trap signifies that the sending protocol entity is the addressee of a protocol "
    "message that is not properly authenticated.  While implementations of the SNMP must be capable of generating "
    "this trap, they must also be capable of suppressing the emission of such traps via an implementation- "
    "specific mechanism.",
    "An egpNeighborLoss trap signifies that an EGP neighbor for whom the sending protocol entity was an EGP peer "
    "has been  marked down and the peer relationship no longer obtains.",
};

// "linkUp" has index 3 and gives the fourth text. A name outside the six, such as "myTrap", gives
// index -1, which must not reach the list's operator[]. It yields an empty string, which is what
// the tests expect to see for such an entry.
QString descriptionOf(const QString& name)
{
    const auto i = standardNames.indexOf(name);
    return i < 0 ? QString() : standardDescriptions[i];
}

// The clicks are sent to the buttons as mouse events instead of calling the handlers, so the tests
// also cover the connection from each button to its action.
class TrapOptions : public TrapOptionsFixture {
protected:
    // Changes the edits only. The texts reach the rules file when saveRules copies them into each
    // row it writes.
    void setMail(const QString& from, const QString& to, const QString& server)
    {
        sheet->fromMailLabeledEdit->setText(from);
        sheet->toMailLabeledEdit->setText(to);
        sheet->mailServerLabeledEdit->setText(server);
    }
    // Returns from, to and server in a fixed order, so that one comparison checks all three and a
    // failure prints them together.
    QStringList mail() const
    {
        return {sheet->fromMailLabeledEdit->text(), sheet->toMailLabeledEdit->text(),
                sheet->mailServerLabeledEdit->text()};
    }
    void clickAdd() { QTest::mouseClick(sheet->addButton, Qt::LeftButton); }
    void clickRemove() { QTest::mouseClick(sheet->removeButton, Qt::LeftButton); }
};

const RuleRow otherDevice1{"10.10.10.9", "linkDown", "1.3.6.1.2.1.11.0.2", "o@x.test", "p@x.test", "mail9"};
const RuleRow otherDevice2{"10.10.10.9", "coldStart", "1.3.6.1.2.1.11.0.0", "o@x.test", "p@x.test", "mail9"};

TEST_F(TrapOptions, ControlsCarryTheirNamesCaptionsAndDefaults)
{
    // findChild looks a widget up by its object name, so this pins the names set at run time, not
    // the C++ members used below.
    for (const char* n : {"trapsListBox", "notifiedTrapsListBox", "addButton", "removeButton", "fromMailLabeledEdit",
                          "toMailLabeledEdit", "mailServerLabeledEdit", "testButton"})
        EXPECT_NE(sheet->findChild<QWidget*>(QLatin1String(n)), nullptr) << n;
    EXPECT_EQ(sheet->objectName(), QStringLiteral("trapOptionsTabSheet"));
    EXPECT_EQ(sheet->trapsLabel->text(), QStringLiteral("Traps : "));
    EXPECT_EQ(sheet->notifiedTrapsLabel->text(), QStringLiteral("Will be notified for : "));
    EXPECT_EQ(sheet->mailOptionsGroupBox->title(), QStringLiteral("Mail options"));
    EXPECT_EQ(sheet->addButton->text(), QStringLiteral("Add"));
    EXPECT_EQ(sheet->removeButton->text(), QStringLiteral("Remove"));
    EXPECT_EQ(sheet->testButton->text(), QStringLiteral("Test"));
    EXPECT_EQ(sheet->fromMailLabeledEdit->label()->text(), QStringLiteral("From :"));
    EXPECT_EQ(sheet->toMailLabeledEdit->label()->text(), QStringLiteral("To :"));
    EXPECT_EQ(sheet->mailServerLabeledEdit->label()->text(), QStringLiteral("Mail server :"));
    // Without a load the server edit already reads localhost, while both address edits start
    // empty.
    EXPECT_EQ(mail(), QStringList({"", "", "localhost"}));
}

// No rules at all is an ordinary state: the load offers the full standard set, asks and reports
// nothing, and leaves no file behind.
TEST_F(TrapOptions, WithoutRulesFileAllSixTrapsAreOfferedWithTheirDescriptions)
{
    // rmdir removes only an empty directory, so this has to come before anything is written to
    // DataBases.
    QDir().rmdir(QStringLiteral("DataBases"));
    setManagedDevice("10.10.10.4");
    // Set before the load to show that a load which finds no rows leaves the edits alone.
    setMail("keep@x.test", "keep2@x.test", "keepserver");
    sheet->LoadTrapOptionsSheet();
    EXPECT_EQ(names(sheet->trapsListBox), standardNames);
    EXPECT_TRUE(names(sheet->notifiedTrapsListBox).isEmpty());
    EXPECT_EQ(mail(), QStringList({"keep@x.test", "keep2@x.test", "keepserver"}));
    EXPECT_EQ(descriptionsOnDoubleClick(sheet->trapsListBox), standardDescriptions);
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(NotificationRules::rulesFilePath));

    // Loading again starts over instead of adding a second set.
    sheet->LoadTrapOptionsSheet();
    EXPECT_EQ(names(sheet->trapsListBox), standardNames);
}

// The mail edits are filled from rows. The first device sets them to its own texts; the second has
// no row to replace them with, so they stay, while both lists are rebuilt for it.
TEST_F(TrapOptions, DeviceWithoutRowsKeepsTheMailTextsLastShown)
{
    writeRulesFile({otherDevice1, otherDevice2});
    setManagedDevice("10.10.10.9");
    sheet->LoadTrapOptionsSheet();
    EXPECT_EQ(mail(), QStringList({"o@x.test", "p@x.test", "mail9"}));

    setManagedDevice("10.10.10.4");
    sheet->LoadTrapOptionsSheet();
    EXPECT_EQ(names(sheet->trapsListBox), standardNames);
    EXPECT_TRUE(names(sheet->notifiedTrapsListBox).isEmpty());
    EXPECT_EQ(mail(), QStringList({"o@x.test", "p@x.test", "mail9"}));
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join('\n').toStdString();
}

TEST_F(TrapOptions, DeviceRulesAreListedInDatabaseOrderWithTheirDescriptions)
{
    writeRulesFile({
        {"10.10.10.4", "linkUp", "1.3.6.1.2.1.11.0.3", "a@x.test", "b@x.test", "mail1"},
        otherDevice1,
        {"10.10.10.4", "myTrap", "1.3.6.1.4.1.99.1", "a@x.test", "b@x.test", "mail1"},
        {"10.10.10.4", "coldStart", "1.3.6.1.2.1.11.0.0", "a2@x.test", "b2@x.test", "mail2"},
        {"10.10.10.40", "warmStart", "1.3.6.1.2.1.11.0.1", "c@x.test", "d@x.test", "mail3"},
    });
    setManagedDevice("10.10.10.4");
    sheet->LoadTrapOptionsSheet();

    // The expected order is read back from the file, not taken from the order of writing, so the
    // test makes no claim of its own about how the database returns rows.
    QStringList databaseOrder;
    for (const RuleRow& r : readRules("10.10.10.4"))
        databaseOrder << r.name;
    EXPECT_EQ(names(sheet->notifiedTrapsListBox), databaseOrder);
    // Six standard names less linkUp and coldStart leave these four. myTrap is not one of the six,
    // so its rule takes nothing off the offered list.
    EXPECT_EQ(names(sheet->trapsListBox),
              QStringList({"warmStart", "linkDown", "authenticationFailure", "egpNeighborLoss"}));
    // For myTrap this adds an empty string, so the two lists keep equal length and matching
    // positions.
    QStringList expectedDescriptions;
    for (const QString& n : databaseOrder)
        expectedDescriptions << descriptionOf(n);
    EXPECT_EQ(descriptionsOnDoubleClick(sheet->notifiedTrapsListBox), expectedDescriptions);
    EXPECT_EQ(descriptionsOnDoubleClick(sheet->trapsListBox),
              QStringList({descriptionOf("warmStart"), descriptionOf("linkDown"),
                           descriptionOf("authenticationFailure"), descriptionOf("egpNeighborLoss")}));
    // The last row's mail columns remain in the edits.
    const RuleRow last = readRules("10.10.10.4").back();
    // The coldStart row has mail2 and the other two have mail1, so this tells which row was
    // applied last.
    EXPECT_EQ(mail(), QStringList({last.fromMail, last.toMail, last.mailServer}));
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

// A moved entry goes to the end of the other list and does not return to its standard place:
// linkUp comes back after egpNeighborLoss, though it started fourth. The entries left behind keep
// their order.
TEST_F(TrapOptions, AddAndRemoveMoveEntriesToTheEndAndKeepTheirDescriptions)
{
    setManagedDevice("10.10.10.4");
    sheet->LoadTrapOptionsSheet();

    // No selection: nothing moves.
    clickAdd();
    clickRemove();
    EXPECT_EQ(names(sheet->trapsListBox), standardNames);
    EXPECT_TRUE(names(sheet->notifiedTrapsListBox).isEmpty());

    select(sheet->trapsListBox, "linkUp");
    clickAdd();
    select(sheet->trapsListBox, "coldStart");
    clickAdd();
    EXPECT_EQ(names(sheet->notifiedTrapsListBox), QStringList({"linkUp", "coldStart"}));
    EXPECT_EQ(names(sheet->trapsListBox),
              QStringList({"warmStart", "linkDown", "authenticationFailure", "egpNeighborLoss"}));

    select(sheet->notifiedTrapsListBox, "linkUp");
    clickRemove();
    EXPECT_EQ(names(sheet->notifiedTrapsListBox), QStringList({"coldStart"}));
    EXPECT_EQ(names(sheet->trapsListBox),
              QStringList({"warmStart", "linkDown", "authenticationFailure", "egpNeighborLoss", "linkUp"}));
    // The description travels with the entry, so it must still be right after two moves.
    EXPECT_EQ(descriptionsOnDoubleClick(sheet->trapsListBox).last(), descriptionOf("linkUp"));
    EXPECT_EQ(descriptionsOnDoubleClick(sheet->notifiedTrapsListBox), QStringList({descriptionOf("coldStart")}));

    // A double-click handler with nothing selected shows nothing.
    sheet->trapsListBox->clearSelection();
    // A real double-click would first select the row under the pointer, so the handler is called
    // directly to reach the case without a selection.
    sheet->trapsListBoxDblClick();
    EXPECT_TRUE(prompts.infos.isEmpty());
}

// Saving replaces the device's rows as a set. The egpNeighborLoss row was taken off the list and
// disappears, three new rows appear, and the row of the other device stays.
TEST_F(TrapOptions, SavingWritesOneRowPerEntrySharingTheMailColumns)
{
    writeRulesFile({otherDevice1, {"10.10.10.4", "egpNeighborLoss", "1.3.6.1.2.1.11.0.5", "old", "old", "old"}});
    setManagedDevice("10.10.10.4");
    sheet->LoadTrapOptionsSheet();
    select(sheet->notifiedTrapsListBox, "egpNeighborLoss");
    clickRemove();
    for (const char* n : {"linkDown", "linkUp", "authenticationFailure"}) {
        select(sheet->trapsListBox, n);
        clickAdd();
    }
    // Two addresses joined by a semicolon are stored as one text; they are not split into two
    // rows.
    setMail("nms@x.test", "a@x.test;b@x.test", "10.10.10.25");
    ASSERT_TRUE(sheet->saveRules());
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();

    std::vector<RuleRow> rows = readRules("10.10.10.4");
    // Sorting makes the comparison independent of the order in which rows are stored. The OIDs are
    // compared as text, which works here because they differ only in a single last digit.
    std::sort(rows.begin(), rows.end(), [](const RuleRow& a, const RuleRow& b) { return a.OID < b.OID; });
    // The file held none of these three OIDs for this device: they come from the offered entries.
    // The mail columns come from the edits and are the same in each row.
    const std::vector<RuleRow> expected{
        {"10.10.10.4", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test", "a@x.test;b@x.test", "10.10.10.25"},
        {"10.10.10.4", "linkUp", "1.3.6.1.2.1.11.0.3", "nms@x.test", "a@x.test;b@x.test", "10.10.10.25"},
        {"10.10.10.4", "authenticationFailure", "1.3.6.1.2.1.11.0.4", "nms@x.test", "a@x.test;b@x.test",
         "10.10.10.25"},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(readRules("10.10.10.9"), std::vector<RuleRow>({otherDevice1}));
}

// The name and OID of such a rule are in no standard list, so the entry itself has to carry them
// from load to save. Otherwise saving an untouched tab would lose the rule.
TEST_F(TrapOptions, NonStandardNameIsKeptAndWrittenBack)
{
    const RuleRow custom{"10.10.10.4", "myTrap", "1.3.6.1.4.1.99.1", "a@x.test", "b@x.test", "mail1"};
    writeRulesFile({custom});
    setManagedDevice("10.10.10.4");
    sheet->LoadTrapOptionsSheet();
    EXPECT_EQ(names(sheet->notifiedTrapsListBox), QStringList({"myTrap"}));
    EXPECT_EQ(names(sheet->trapsListBox), standardNames);
    EXPECT_EQ(descriptionsOnDoubleClick(sheet->notifiedTrapsListBox), QStringList({QString()}));
    ASSERT_TRUE(sheet->saveRules());
    EXPECT_EQ(readRules(), std::vector<RuleRow>({custom}));
}

// An empty list is a valid thing to save: the old rows are deleted and none is written. The other
// device has a linkDown row too, so the deletion must go by address and not by trap name.
TEST_F(TrapOptions, SavingAnEmptyListRemovesTheDeviceRows)
{
    writeRulesFile({otherDevice1, {"10.10.10.4", "linkDown", "1.3.6.1.2.1.11.0.2", "a", "b", "c"},
                    {"10.10.10.4", "linkUp", "1.3.6.1.2.1.11.0.3", "a", "b", "c"}});
    setManagedDevice("10.10.10.4");
    sheet->LoadTrapOptionsSheet();
    for (const char* n : {"linkDown", "linkUp"}) {
        select(sheet->notifiedTrapsListBox, n);
        clickRemove();
    }
    ASSERT_TRUE(sheet->saveRules());
    EXPECT_EQ(readRules(), std::vector<RuleRow>({otherDevice1}));
}

// Here the folder exists and only the file is missing, which a save makes good by creating the
// database. A missing folder, in contrast, makes the save fail.
TEST_F(TrapOptions, SavingCreatesAMissingRulesFile)
{
    setManagedDevice("10.10.10.4");
    sheet->LoadTrapOptionsSheet();
    select(sheet->trapsListBox, "linkDown");
    clickAdd();
    setMail("nms@x.test", "op@x.test", "localhost");
    ASSERT_TRUE(sheet->saveRules());
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    // The table's SQL has to equal the constant, so a file born from a save has the same columns
    // as one made from that statement elsewhere.
    EXPECT_EQ(rulesTableSql(), NotificationRules::createTableStatement);
    EXPECT_EQ(readRules(), std::vector<RuleRow>({{"10.10.10.4", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test",
                                                  "op@x.test", "localhost"}}));

    // The reloaded tab shows what was saved.
    sheet->clearListBoxes();
    // Blanked because a load without rows would leave the old texts standing, and the check below
    // would then pass without anything having been read.
    setMail("", "", "");
    sheet->LoadTrapOptionsSheet();
    EXPECT_EQ(names(sheet->notifiedTrapsListBox), QStringList({"linkDown"}));
    EXPECT_EQ(mail(), QStringList({"nms@x.test", "op@x.test", "localhost"}));
}

// Whatever stops the save, it returns false with exactly one message, and the lists, the file's
// bytes and the status text stay as they were, so the operator can try again.
TEST_F(TrapOptions, FailedSaveShowsTheErrorAndKeepsTheLists)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    // The cases fail at different stages. Without a usable folder the file can't be created. 4096
    // times 'x' is no SQLite header. An empty file is a valid empty database to SQLite, so it
    // opens, and the save fails for want of the table: unlike a missing file, an existing one is
    // not given a table.
    const Case cases[] = {
        {"no DataBases folder", [] { QDir().rmdir(QStringLiteral("DataBases")); }},
        {"DataBases is a file",
         [] {
             // The folder has to go first, as a file can't take the name of an existing directory.
             QDir().rmdir(QStringLiteral("DataBases"));
             writeFile(QStringLiteral("DataBases"), "x");
         }},
        {"rules file is no database",
         [] { writeFile(NotificationRules::rulesFilePath, QByteArray(4096, 'x')); }},
        {"rules file without TrapNot table",
         [] { writeFile(NotificationRules::rulesFilePath, QByteArray()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets to an empty folder whatever the previous case left: removeRecursively clears a
        // folder with its file, QFile::remove the plain file of the second case. mkpath would fail
        // with that file still in the way.
        QDir(QStringLiteral("DataBases")).removeRecursively();
        QFile::remove(QStringLiteral("DataBases"));
        QDir().mkpath(QStringLiteral("DataBases"));
        c.prepare();
        const QByteArray before = readFile(NotificationRules::rulesFilePath);
        prompts.clear();
        setManagedDevice("10.10.10.4");
        // The sheet is shared by all cases, and the one before left linkDown moved. The list is
        // refilled by hand because a load from a broken file reports an error itself, which would
        // upset the count of one.
        sheet->clearListBoxes();
        for (const TrapDescriptionObject& t : standardTraps())
            sheet->trapsListBox->addItem(new TrapListItem(t));
        select(sheet->trapsListBox, "linkDown");
        clickAdd();
        const QString statusBefore = statusText();

        EXPECT_FALSE(sheet->saveRules());
        EXPECT_EQ(prompts.errors.size(), 1);
        EXPECT_FALSE(prompts.errors.value(0).isEmpty());
        EXPECT_EQ(names(sheet->notifiedTrapsListBox), QStringList({"linkDown"}));
        // Six offered less the one added.
        EXPECT_EQ(names(sheet->trapsListBox).size(), 5);
        EXPECT_EQ(readFile(NotificationRules::rulesFilePath), before);
        EXPECT_EQ(statusText(), statusBefore);
    }
}

// The standard traps are offered even though the file can't be read, so a failed load does not
// leave the tab empty.
TEST_F(TrapOptions, LoadErrorIsShownAndTheListsKeepWhatWasAdded)
{
    writeFile(NotificationRules::rulesFilePath, QByteArray(4096, 'x'));
    setManagedDevice("10.10.10.4");
    sheet->LoadTrapOptionsSheet();
    EXPECT_EQ(prompts.errors.size(), 1);
    EXPECT_EQ(names(sheet->trapsListBox), standardNames);
    EXPECT_TRUE(names(sheet->notifiedTrapsListBox).isEmpty());
}

// Many rows of one device, spread over several pages of the file, then the file's last page broken,
// so that reading the device's rows fails part-way.
void writeRulesBrokenPartWay(const QString& ip, int rows)
{
    std::vector<RuleRow> rules;
    // Two pads of 400 characters make a row longer than 800 bytes, so a page of 4096 bytes holds
    // at most five. Sixty rows then need at least twelve pages, clear of the eight asserted below.
    const QString pad(400, QLatin1Char('m'));
    // The number is padded to three digits, giving t000, t001 and so on, with the same number
    // ending the OID.
    for (int i = 0; i < rows; ++i)
        rules.push_back({ip, QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')), "1.3.6.1.4.1.99." + QString::number(i),
                         pad, pad, "localhost"});
    writeRulesFile(rules);
    QFile file(NotificationRules::rulesFilePath);
    // A failed ASSERT leaves only this function, not the test that called it; the test would go on
    // with an undamaged file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_GT(file.size(), 8 * 4096);
    // In SQLite a table page starts with its header, and 0xff is no valid page type. The overwrite
    // keeps the file size and leaves the first pages with the schema intact, so opening works and
    // reading fails later. With 15 pages, 61440 bytes, it starts at 57344.
    ASSERT_TRUE(file.seek(file.size() - 4096));
    file.write(QByteArray(16, '\xff'));
}

TEST_F(TrapOptions, ReadErrorPartWayIsShownAfterTheRowsReadBeforeIt)
{
    writeRulesBrokenPartWay("10.10.10.4", 60);
    setManagedDevice("10.10.10.4");
    sheet->LoadTrapOptionsSheet();
    ASSERT_EQ(prompts.errors.size(), 1) << prompts.all.join('\n').toStdString();
    EXPECT_EQ(prompts.errors[0], "Unable to fetch row: database disk image is malformed");
    // How many rows precede the broken page depends on the page layout, so only the bounds are
    // checked. 0 would mean nothing was read before the error, 60 that the damage was never met.
    const int listed = sheet->notifiedTrapsListBox->count();
    EXPECT_GT(listed, 0);
    EXPECT_LT(listed, 60);
    // Saving the shortened list would drop the rules that were not read: only on the operator's word.
    const QByteArray before = readFile(NotificationRules::rulesFilePath);
    // The question is recorded but not agreed to here, so saveRules returns false and leaves the
    // file alone.
    EXPECT_FALSE(sheet->saveRules());
    EXPECT_EQ(prompts.confirms, QStringList({"The notification rules of 10.10.10.4 could not be read completely. "
                                             "Replace them with the rules shown?"}));
    EXPECT_EQ(readFile(NotificationRules::rulesFilePath), before);
}

// The device's old rows are deleted and the new ones written in one transaction: when the new rows
// cannot be written (the file may not grow, as on a full disk), the device keeps its old rules.
TEST_F(TrapOptions, FailedSaveKeepsTheDeviceOldRules)
{
    // linkDown is already on the device's list after the load, so with the five added below the
    // save has to replace one row by six.
    const RuleRow old{"10.10.10.4", "linkDown", "1.3.6.1.2.1.11.0.2", "old@x.test", "op@x.test", "localhost"};
    writeRulesFile({otherDevice1, old});
    setManagedDevice("10.10.10.4");
    sheet->LoadTrapOptionsSheet();
    for (const char* n : {"coldStart", "warmStart", "linkUp", "authenticationFailure", "egpNeighborLoss"}) {
        select(sheet->trapsListBox, n);
        clickAdd();
    }
    // Two columns of 3000 characters make more than 6000 bytes a row, about 36000 for six, which
    // the small existing file can't take without growing.
    const QString longText(3000, QLatin1Char('a'));
    setMail(longText, longText, "localhost");
    {
        // The limit equals the present size, so any growth fails. The inner block confines it to
        // the save; the checks after it run without it.
        vireo::test::FileSizeLimit full(QFile(NotificationRules::rulesFilePath).size());
        EXPECT_FALSE(sheet->saveRules());
    }
    ASSERT_EQ(prompts.errors.size(), 1) << prompts.all.join('\n').toStdString();
    // Only the end of the message is fixed, the database's own reason; the text before it is left
    // open.
    EXPECT_TRUE(prompts.errors[0].endsWith(": disk I/O error")) << prompts.errors[0].toStdString();
    EXPECT_EQ(readRules(), std::vector<RuleRow>({otherDevice1, old}));
}

// Pasted into the SQL text, this address would turn the condition into one that is true for every
// row: the load would list the other device's rule and the save would delete it. Bound as a value
// it equals no stored address. The list is empty, so the save adds no row either.
TEST_F(TrapOptions, AddressIsPassedAsAValueNotAsSql)
{
    writeRulesFile({otherDevice1});
    setManagedDevice("x' OR '1'='1");
    sheet->LoadTrapOptionsSheet();
    EXPECT_TRUE(names(sheet->notifiedTrapsListBox).isEmpty());
    ASSERT_TRUE(sheet->saveRules());
    EXPECT_EQ(readRules(), std::vector<RuleRow>({otherDevice1}));
}

TEST_F(TrapOptions, ManageWindowOkSavesTheTabOrStaysOpenWhenSavingFails)
{
    // Without the folder the first click on OK is bound to fail.
    QDir().rmdir(QStringLiteral("DataBases"));
    manageForm->manageIP = QStringLiteral("10.10.10.4");
    manageForm->showForm();
    processEvents();
    manageForm->PageControl->setCurrentWidget(manageForm->trapOptionsTabSheet);
    processEvents();
    TrapOptionsSheet* tab = manageForm->trapOptionsTabSheet;
    // The window fills the tab on its way to showing it, with no direct load call here, so the
    // list is asserted before a row is picked from it.
    ASSERT_EQ(names(tab->trapsListBox), standardNames);
    select(tab->trapsListBox, "linkDown");
    QTest::mouseClick(tab->addButton, Qt::LeftButton);
    const QString statusBefore = statusText();

    prompts.clear();
    QTest::mouseClick(manageForm->okButton, Qt::LeftButton);
    // A failed save keeps the window open with the operator's choice still in the lists.
    EXPECT_EQ(prompts.errors.size(), 1) << prompts.all.join('\n').toStdString();
    EXPECT_TRUE(manageForm->isVisible());
    EXPECT_EQ(names(tab->notifiedTrapsListBox), QStringList({"linkDown"}));
    EXPECT_EQ(names(tab->trapsListBox).size(), 5);
    EXPECT_EQ(statusText(), statusBefore);

    // The folder is the only thing that changes between the two clicks, so the second one saves
    // exactly the entries kept from the first.
    QDir().mkpath(QStringLiteral("DataBases"));
    QTest::mouseClick(manageForm->okButton, Qt::LeftButton);
    // prompts was not cleared since the first click, so a count of one means that the second added
    // no error.
    EXPECT_EQ(prompts.errors.size(), 1) << prompts.all.join('\n').toStdString();
    EXPECT_FALSE(manageForm->isVisible());
    // Closing empties both lists, so the next device doesn't start with this one's entries.
    EXPECT_EQ(tab->trapsListBox->count() + tab->notifiedTrapsListBox->count(), 0);
    EXPECT_EQ(statusText(), QStringLiteral("Status: Idle"));
    // Empty addresses are stored as they are; the server is the edit's default.
    EXPECT_EQ(readRules(), std::vector<RuleRow>({{"10.10.10.4", "linkDown", "1.3.6.1.2.1.11.0.2", "", "", "localhost"}}));
}

} // namespace
