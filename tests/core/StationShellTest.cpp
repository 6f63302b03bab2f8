/*
 * Exercises the main window as an operator would, with a registry of devices behind a grid.
 * Devices enter through addDevice or in a batch through the registry; the tests then compare the
 * grid's cells, the registry's record, the enabled buttons and the status line, which must all
 * agree. Grid rows count from the heading: row 0 is the heading, devices start at row 1 and a
 * blank row closes the list, so n devices give n + 2 rows. The registry's lookups use the same
 * numbers, while the grid's Qt model leaves out the heading and starts at 0. Clicks are sent to
 * the grid's viewport, so selection takes its real path.
 */
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "core/ListGrid.h"
#include "core/Settings.h"
#include "dialogs/TinfoForm.h"
#include "manage/TmanageForm.h"
#include "support/qt/StationFixture.h"
#include "traps/TrapGrid.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Shorthand for reading and operating the device grid. Row arguments use the grid's numbering, in
// which the first device is 1.
class StationShell : public StationFixture {
protected:
    ListGrid* grid() const { return MainForm->StringGrid; }
    QStringList row(int r) const
    {
        QStringList cells;
        for (int c = 0; c < DeviceRegistry::columns; ++c)
            cells << grid()->cellText(c, r);
        return cells;
    }
    // Events are processed after the report so that the grid and the buttons have caught up before
    // a test looks at them. An snmpVersion of 0 shows as "v1" and 1 as "v2c" for SNMP devices.
    void add(const QString& ip, bool snmp, bool icmp, const QString& type, const QString& name, const QString& community,
             const QString& status, const QString& vendor, std::int32_t snmpVersion = 0)
    {
        MainForm->addDevice(ip, snmp, icmp, type, name, community, status, vendor, snmpVersion);
        processEvents();
    }
    void clickRow(int r)
    {
        // The model has no heading row, so grid row 1 is model row 0. The click goes to the centre
        // of the first cell and therefore needs the row to be in view.
        const QRect rect = grid()->visualRect(grid()->model()->index(r - 1, 0));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    void doubleClickRow(int r)
    {
        const QRect rect = grid()->visualRect(grid()->model()->index(r - 1, 0));
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

TEST_F(StationShell, StartsInAnEmptyWorkingDirectoryWithDefaultsAndNoMessage)
{
    EXPECT_EQ(pollingInterval, 60);
    EXPECT_EQ(SNMPtimeout, 500);
    EXPECT_EQ(ICMPtimeout, 500);
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(statusText(), QStringLiteral("Status: GetTrap thread started"));
    EXPECT_EQ(MainForm->windowTitle(), QStringLiteral("Vireo Network Management Station"));
    // The heading and the blank last row; an empty list still has both.
    EXPECT_EQ(grid()->gridRowCount(), 2);
    EXPECT_EQ(row(0), QStringList({"IP", "Name", "Protocol", "Type", "Vendor", "Status", "SNMP"}));
    EXPECT_EQ(MainForm->trapGrid->gridRowCount(), 2);
    QStringList trapHeadings;
    for (int c = 0; c < 4; ++c)
        trapHeadings << MainForm->trapGrid->cellText(c, 0);
    EXPECT_EQ(trapHeadings, QStringList({"IP", "Trap code", "MIBOID: OIDValue", "Time"}));
    EXPECT_FALSE(MainForm->saveButton->isEnabled());
    EXPECT_FALSE(MainForm->removeDeviceButton->isEnabled());
    EXPECT_FALSE(MainForm->manageButton->isEnabled());
    EXPECT_FALSE(MainForm->trapSaveButton->isEnabled());
    // The polling interval is kept in seconds and the timer runs in milliseconds: 60 becomes
    // 60000.
    EXPECT_EQ(MainForm->Timer->interval(), 60000);
    EXPECT_TRUE(MainForm->Timer->isActive());
}

TEST_F(StationShell, WindowsExistWithTheirCaptionsAndControlNames)
{
    // These are Qt object names, looked up with findChild, so renaming a control breaks the test
    // even when the member keeps its name.
    const char* names[] = {"scanNetGroupBox", "scanIPrangeButton", "scanWithSeedButton", "MIBsGroupBox", "loadMIBButton",
                           "viewMIBsButton", "helpGroupBox", "helpButton", "aboutButton", "resultsGroupBox", "StringGrid",
                           "saveButton", "loadDevicesButton", "clearButton", "addDeviceButton", "removeDeviceButton",
                           "optionsButton", "manageButton", "trapsGroupBox", "trapGrid", "trapSaveButton",
                           "clearTrapsButton", "statusLabel", "exitButton"};
    for (const char* n : names)
        EXPECT_NE(MainForm->findChild<QWidget*>(QLatin1String(n)), nullptr) << n;
    EXPECT_EQ(MainForm->scanIPrangeButton->toolTip(), QStringLiteral("Scan an IP range"));
    EXPECT_EQ(MainForm->scanWithSeedButton->toolTip(), QStringLiteral("Scan starting from a known SNMP device"));
    EXPECT_EQ(TMainForm::SaveDialogFilter, QStringLiteral("Microsoft Office Access (*.mdb)|*.mdb"));
    EXPECT_EQ(TMainForm::DeviceOpenDialogFilter, QStringLiteral(" Microsoft Office Access (*.mdb)|*.mdb"));
    EXPECT_EQ(TMainForm::MIBOpenDialogFilter, QStringLiteral("MIB File (*.mib)|*.mib|Serialized File (*.bin)|*bin"));
}

TEST_F(StationShell, DeviceGridShowsEveryColumnWithoutScrolling)
{
    MainForm->showForm();
    processEvents();
    ListGrid* grid = MainForm->StringGrid;
    // Adds up the real column widths once the window is shown, since the viewport has its final
    // size only then.
    int width = 0;
    for (int c = 0; c < grid->columnCount(); ++c)
        width += grid->columnWidth(c);
    EXPECT_EQ(grid->columnCount(), 7);
    // Room is left for the vertical scroll bar of a long list.
    EXPECT_LE(width + grid->verticalScrollBar()->sizeHint().width(), grid->viewport()->width());
}

// Two reports for one address, given as protocol flags, with the row and the record that must
// result from the pair.
struct AddCase {
    const char* name;
    // two reports of the same address, then the expected row and the protocol flags of its record
    bool snmp1, icmp1;
    bool snmp2, icmp2;
    QStringList expected;
    bool recSnmp, recIcmp;
    QString community;
};

TEST_F(StationShell, AddDeviceBranches)
{
    // In the last case the second report has neither protocol. It clears both flags, so the row
    // shows "? ? ?" and an empty SNMP cell, while the name, type and community remain.
    const AddCase cases[] = {
        {"SNMP then ICMP", true, false, false, true, {"10.0.0.1", "r1", "SNMP & ICMP", "Router", "Acme", "up", "v1"}, true, true,
         "public"},
        {"ICMP then SNMP", false, true, true, false, {"10.0.0.1", "r1", "SNMP & ICMP", "Router", "Acme", "up", "v1"}, true, true,
         "public"},
        {"both flags false", true, false, false, false, {"10.0.0.1", "r1", "? ? ?", "Router", "Acme", "up", ""}, false, false,
         "public"},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a list without the address, as the first report must count as a new
        // device.
        MainForm->clearStringGrid();
        // Imitates the two kinds of report: one from an echo alone knows only the address and
        // status, so it carries "unknown" elsewhere. Those placeholders must not overwrite details
        // already learnt through SNMP.
        auto report = [&](bool snmp, bool icmp) {
            if (snmp || !icmp)
                add("10.0.0.1", snmp, icmp, "Router", "r1", "public", "up", "Acme");
            else
                add("10.0.0.1", false, true, "unknown", "unknown", "unknown", "up", "unknown");
        };
        report(c.snmp1, c.icmp1);
        EXPECT_EQ(grid()->gridRowCount(), 3);
        EXPECT_EQ(statusText(), QStringLiteral("Status: New device added"));
        // A marker text shows that the second report leaves the status line alone; had it been
        // taken for a new device, the marker would be replaced.
        MainForm->setStatus(QStringLiteral("marker"));
        report(c.snmp2, c.icmp2);
        EXPECT_EQ(grid()->gridRowCount(), 3);
        EXPECT_EQ(statusText(), QStringLiteral("Status: marker"));
        EXPECT_EQ(row(1), c.expected);
        EXPECT_EQ(row(2), QStringList(DeviceRegistry::columns, QString()));
        // The record is checked as well as the row, because the community is not among the grid's
        // columns.
        const auto rec = MainForm->registry().recordAt(1);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->SNMPprotocol, c.recSnmp);
        EXPECT_EQ(rec->ICMPprotocol, c.recIcmp);
        EXPECT_EQ(rec->communityStr, c.community);
        EXPECT_TRUE(MainForm->saveButton->isEnabled());
    }
}

// The SNMP version cell: set by SNMP reports (and by a report with neither protocol), kept by echo
// reports, shown only for SNMP devices.
TEST_F(StationShell, SnmpVersionFollowsTheSnmpReports)
{
    // The cell is what the grid shows and recorded is what the registry holds. They differ in
    // kind: a recorded 0 appears as "v1" or as an empty cell, depending on the protocol.
    struct Step {
        bool snmp, icmp;
        std::int32_t version;
        const char* cell;
        std::int32_t recorded;
    };
    // Traced: an echo shows nothing, SNMP with version 1 shows "v2c", the next echo carries 0 yet
    // "v2c" stays, and SNMP with 0 changes it to "v1". The last report, with neither protocol,
    // resets the record from 1 to 0 and empties the cell.
    const Step steps[] = {
        {false, true, 0, "", 0}, {true, false, 1, "v2c", 1}, {false, true, 0, "v2c", 1},
        {true, false, 0, "v1", 0}, {true, false, 1, "v2c", 1}, {false, false, 0, "", 0},
    };
    // The list is not cleared between steps, so each one builds on the state left by the step
    // before and their order matters.
    for (const Step& s : steps) {
        add("10.0.0.1", s.snmp, s.icmp, "Router", "r1", "public", "up", "Acme", s.version);
        EXPECT_EQ(grid()->cellText(6, 1), s.cell);
        EXPECT_EQ(MainForm->registry().recordAt(1)->snmpVersion, s.recorded);
    }
}

TEST_F(StationShell, IcmpFirstShowsUnknownsAndAddressesAreComparedAsText)
{
    add("10.0.0.1", false, true, "unknown", "unknown", "unknown", "up", "unknown");
    EXPECT_EQ(row(1), QStringList({"10.0.0.1", "unknown", "ICMP", "unknown", "unknown", "up", ""}));
    add("10.0.0.01", true, false, "Server", "s", "public", "up", "V");
    EXPECT_EQ(grid()->gridRowCount(), 4);
    EXPECT_EQ(MainForm->deviceExists("10.0.0.01"), 2);
    EXPECT_EQ(MainForm->deviceExists("10.0.0.1"), 1);
    // -1 stands for an address that is not listed; it cannot be confused with a row, since devices
    // start at 1.
    EXPECT_EQ(MainForm->deviceExists("10.0.0.2"), -1);
    // An SNMP report after ICMP keeps the ICMP flag; a later ICMP report leaves the SNMP fields alone.
    add("10.0.0.1", true, false, "Switch", "sw", "private", "down", "Vendor");
    add("10.0.0.1", false, true, "unknown", "unknown", "unknown", "up", "unknown");
    // The echo does refresh the status, from "down" to "up", while the name, type and vendor from
    // the SNMP report stay.
    EXPECT_EQ(row(1), QStringList({"10.0.0.1", "sw", "SNMP & ICMP", "Switch", "Vendor", "up", "v1"}));
    EXPECT_EQ(MainForm->registry().recordAt(1)->communityStr, QStringLiteral("private"));
}

TEST_F(StationShell, SelectionRemoveAndClear)
{
    add("10.0.0.1", false, true, "unknown", "unknown", "unknown", "up", "unknown");
    add("10.0.0.2", true, false, "Router", "r2", "public", "up", "Acme");
    clickRow(1);
    EXPECT_TRUE(MainForm->removeDeviceButton->isEnabled());
    EXPECT_FALSE(MainForm->manageButton->isEnabled()) << "ICMP-only devices cannot be managed";
    clickRow(2);
    EXPECT_TRUE(MainForm->manageButton->isEnabled());
    // Row 3 is the blank last row. Selecting it counts as having no device, so both buttons go
    // off.
    clickRow(3);
    EXPECT_FALSE(MainForm->removeDeviceButton->isEnabled());
    EXPECT_FALSE(MainForm->manageButton->isEnabled());

    clickRow(1);
    QTest::mouseClick(MainForm->removeDeviceButton, Qt::LeftButton);
    EXPECT_EQ(statusText(), QStringLiteral("Status: Device removed"));
    EXPECT_EQ(grid()->gridRowCount(), 3);
    EXPECT_EQ(row(1).first(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(row(2), QStringList(DeviceRegistry::columns, QString()));
    EXPECT_EQ(grid()->selectedRow(), 1);
    EXPECT_TRUE(MainForm->removeDeviceButton->isEnabled());
    QTest::mouseClick(MainForm->removeDeviceButton, Qt::LeftButton);
    EXPECT_EQ(grid()->gridRowCount(), 2);
    EXPECT_FALSE(MainForm->removeDeviceButton->isEnabled());
    EXPECT_TRUE(MainForm->saveButton->isEnabled()) << "removing does not disable saving";

    // A device is added again so that Clear has something to empty. Unlike Remove, Clear also
    // disables saving.
    add("10.0.0.3", true, false, "Router", "r3", "public", "up", "Acme");
    clickRow(1);
    QTest::mouseClick(MainForm->clearButton, Qt::LeftButton);
    EXPECT_EQ(grid()->gridRowCount(), 2);
    EXPECT_EQ(statusText(), QStringLiteral("Status: Devices' list cleared"));
    EXPECT_FALSE(MainForm->manageButton->isEnabled());
    EXPECT_FALSE(MainForm->saveButton->isEnabled());
    // Remove on a list without devices changes nothing.
    MainForm->removeDeviceButtonClick();
    EXPECT_EQ(grid()->gridRowCount(), 2);
    EXPECT_EQ(statusText(), QStringLiteral("Status: Devices' list cleared"));
}

// A /16's worth of devices reported in one batch is one row insertion; the list then selects,
// removes and clears like a short one.
TEST_F(StationShell, BatchOfASlash16IsOneInsertion)
{
    // The number of host addresses in a /16: 65536 less 2.
    constexpr int devices = 65534;
    std::vector<DeviceRegistry::Report> reports;
    for (int i = 0; i < devices; ++i)
        reports.push_back({QStringLiteral("10.%1.%2.%3").arg(1 + i / (254 * 254)).arg(i / 254 % 254).arg(i % 254 + 1),
                           i % 2 == 0, true, QStringLiteral("Router"), QStringLiteral("r%1").arg(i),
                           QStringLiteral("public"), QStringLiteral("down"), QStringLiteral("Acme")});
    // A report of a listed address in the same batch updates its row.
    reports.push_back({QStringLiteral("10.1.0.2"), true, false, QStringLiteral("Switch"), QStringLiteral("sw"),
                       QStringLiteral("public"), QStringLiteral("up"), QStringLiteral("Acme")});
    // Attached before the batch, because a spy records only what is emitted after it is created.
    // One signal for the batch, instead of one per device, is what keeps a large scan from
    // redrawing the list each time.
    QSignalSpy inserted(grid()->model(), &QAbstractItemModel::rowsInserted);
    MainForm->registry().addDevices(reports);
    EXPECT_EQ(inserted.count(), 1);
    // The extra report names an address already in the batch, so it adds no row.
    EXPECT_EQ(grid()->gridRowCount(), devices + 2);
    EXPECT_EQ(row(2), QStringList({"10.1.0.2", "sw", "SNMP & ICMP", "Switch", "Acme", "up", "v1"}));
    EXPECT_EQ(row(devices), QStringList({"10.2.4.2", "r65533", "ICMP", "Router", "Acme", "down", ""}));
    EXPECT_EQ(row(devices + 1), QStringList(DeviceRegistry::columns, QString()));
    // The address belongs to i = 200 * 254 + 6, and the row is one higher because of the heading.
    EXPECT_EQ(MainForm->deviceExists(QStringLiteral("10.1.200.7")), 200 * 254 + 7);
    EXPECT_EQ(statusText(), QStringLiteral("Status: New device added"));

    MainForm->show();
    grid()->selectRow(devices - 1);
    // The same device as the selected row: model index devices - 2 is grid row devices - 1.
    grid()->scrollTo(grid()->model()->index(devices - 2, 0));
    processEvents();
    EXPECT_TRUE(MainForm->removeDeviceButton->isEnabled());
    QTest::mouseClick(MainForm->removeDeviceButton, Qt::LeftButton);
    EXPECT_EQ(grid()->gridRowCount(), devices + 1);
    EXPECT_EQ(row(devices - 1).first(), QStringLiteral("10.2.4.2"));
    EXPECT_EQ(MainForm->deviceExists(QStringLiteral("10.2.4.2")), devices - 1);
    EXPECT_EQ(MainForm->deviceExists(QStringLiteral("10.2.4.1")), -1);
    QTest::mouseClick(MainForm->clearButton, Qt::LeftButton);
    EXPECT_EQ(grid()->gridRowCount(), 2);
    EXPECT_EQ(MainForm->deviceExists(QStringLiteral("10.1.0.1")), -1);
}

TEST_F(StationShell, DoubleClickAndManageHandOver)
{
    add("127.0.0.9", true, false, "Router", "r", "secret", "up", "Acme");
    doubleClickRow(2); // the empty last row opens nothing
    EXPECT_FALSE(infoForm->isVisible());
    EXPECT_EQ(statusText(), QStringLiteral("Status: New device added"));
    // The double click landed on the blank row, so there is still no device to show and the call
    // must do nothing.
    MainForm->showDeviceInfo(); // no selection
    EXPECT_FALSE(infoForm->isVisible());

    clickRow(1);
    MainForm->showDeviceInfo();
    EXPECT_TRUE(infoForm->isVisible());
    EXPECT_EQ(infoForm->windowTitle(), QStringLiteral("Device info (127.0.0.9)"));
    // The info window gets the address, community and protocol flags of the selected record, so
    // these checks tie its contents to what was added above.
    EXPECT_EQ(infoForm->deviceAddress, QStringLiteral("127.0.0.9"));
    EXPECT_EQ(infoForm->deviceCommunity, QStringLiteral("secret"));
    EXPECT_TRUE(infoForm->deviceSNMP);
    EXPECT_FALSE(infoForm->deviceICMP);
    EXPECT_EQ(statusText(), QStringLiteral("Status: Showed device's info"));
    infoForm->hide();

    // Works on the row selected before the info window was opened; showing and hiding that window
    // must not lose the selection.
    QTest::mouseClick(MainForm->manageButton, Qt::LeftButton);
    EXPECT_EQ(manageForm->manageIP, QStringLiteral("127.0.0.9"));
    EXPECT_EQ(manageForm->windowTitle(), QStringLiteral("Manage device (127.0.0.9)"));
    EXPECT_EQ(statusText(), QStringLiteral("Status: Device management enabled"));
    manageForm->hide();
}

TEST_F(StationShell, ExitAskedNoKeepsRunningYesCloses)
{
    // Queued for the first click only; the Yes for the second is given after the No has been
    // checked. No event loop is running here, so the window must close within the click itself.
    prompts.answerNextConfirm(false);
    MainForm->show();
    QTest::mouseClick(MainForm->exitButton, Qt::LeftButton);
    EXPECT_EQ(prompts.confirms, QStringList({"Are you sure you want to exit?"}));
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_TRUE(MainForm->Timer->isActive());
    prompts.answerNextConfirm(true);
    QTest::mouseClick(MainForm->exitButton, Qt::LeftButton);
    EXPECT_FALSE(MainForm->isVisible());
    EXPECT_EQ(statusText(), QStringLiteral("Status: Closing..."));
}

TEST_F(StationShell, ShowButtonsOnlyShowTheirWindows)
{
    MainForm->optionsButton->click();
    MainForm->helpButton->click();
    MainForm->aboutButton->click();
    // Looks the windows up by title among the top-level widgets. Visibility is part of the match,
    // as a form that exists but is hidden must not count.
    for (const char* title : {"Options", "Help", "About"}) {
        bool found = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle() == QLatin1String(title) && w->isVisible())
                found = true;
        EXPECT_TRUE(found) << title;
    }
}

} // namespace
