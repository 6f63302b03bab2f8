/*
 * Connects the station's parts to one window. Button clicks reach the Click methods, which open
 * other forms or change the device registry; the registry answers through callbacks given in the
 * constructor, which update the list model, the status line and the Save button. The Remove and
 * Manage buttons follow the selected row through StringGridClick. The constructor only builds the
 * controls, so FormCreate has to run next to load MIBs and options and start the trap receiver and
 * polling timer. Closing passes through closeEvent, which runs FormClose once and then quits the
 * application.
 */
#include "core/TMainForm.h"

#include "core/Guard.h"
#include "core/DeviceListModel.h"
#include "core/GuiThread.h"
#include "core/ListGrid.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "core/StationWindows.h"
#include "core/ToptionsForm.h"
#include "dialogs/THelpForm.h"
#include "dialogs/TaboutForm.h"
#include "dialogs/TinfoForm.h"
#include "discovery/TaddDeviceForm.h"
#include "discovery/TnetworkMapForm.h"
#include "discovery/TscanIPrangeForm.h"
#include "discovery/TseedScanForm.h"
#include "manage/TmanageForm.h"
#include "traps/TrapGrid.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

// These filters alternate caption and pattern, split by a bar. QFileDialog expects another form,
// with the pattern in brackets and ";;" between filters, so they need converting before Qt can use
// them.
const QString TMainForm::SaveDialogFilter = QStringLiteral("Microsoft Office Access (*.mdb)|*.mdb");
const QString TMainForm::DeviceOpenDialogFilter = QStringLiteral(" Microsoft Office Access (*.mdb)|*.mdb");
const QString TMainForm::MIBOpenDialogFilter = QStringLiteral("MIB File (*.mib)|*.mib|Serialized File (*.bin)|*bin");

namespace {
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // In a Qt dialog a focused auto-default button answers Enter; with this off, Enter doesn't
    // trigger the button.
    b->setAutoDefault(false);
    return b;
}

QGroupBox* makeGroup(QWidget* parent, const char* name, const QString& caption)
{
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(QLatin1String(name));
    return g;
}
} // namespace

// The callbacks handed to the registry use devices_, StringGrid and saveButton, which are set only
// in buildControls, so none of them may run before that call has finished.
TMainForm::TMainForm(QWidget* parent)
    : StationForm(QStringLiteral("Vireo Network Management Station"), 650, 672, parent)
    , registry_(DeviceRegistry::View {
          [this](int first, int last) { devices_->rowsAdded(first, last); },
          [this](int row) { devices_->rowChanged(row); },
          [this](int row) {
              // Row changes made by the registry are not operator selections.
              const QSignalBlocker blocker(StringGrid->selectionModel());
              devices_->rowRemoved(row);
          },
          [this] {
              const QSignalBlocker blocker(StringGrid->selectionModel());
              devices_->cleared();
          },
          [this](const QString& text) { setStatus(text); },
          [this] { saveButton->setEnabled(true); },
      })
{
    // CustomizeWindowHint drops the default title-bar parts, so the title and the close button are
    // asked for again by name; minimise and maximise are left out, in keeping with the fixed size.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(650, 672);
    buildControls();
}

TMainForm::~TMainForm()
{
    // A destructor's body runs before the members and child widgets are destroyed, so they all
    // still exist during this call.
    destroyMibComponent();
}

// Order matters in places: a group box comes before its buttons, the list model before the grid
// that shows it, and the grid before the connection to its selection model. No tab order is set
// here, so keyboard focus follows the order in which the widgets are created.
void TMainForm::buildControls()
{
    scanNetGroupBox = makeGroup(this, "scanNetGroupBox", QStringLiteral("Scan network"));
    scanIPrangeButton = makeButton(scanNetGroupBox, "scanIPrangeButton", QStringLiteral("Scan IP range"));
    scanIPrangeButton->setToolTip(QStringLiteral("Scan an IP range"));
    scanWithSeedButton = makeButton(scanNetGroupBox, "scanWithSeedButton", QStringLiteral("Scan subnetwork"));
    scanWithSeedButton->setToolTip(QStringLiteral("Scan starting from a known SNMP device"));
    networkMapButton = makeButton(scanNetGroupBox, "networkMapButton", QStringLiteral("Network map"));
    networkMapButton->setToolTip(QStringLiteral("Show how the listed devices connect (LLDP)"));
    // The map's button below the two scans: three in a row do not fit the fixed window width.
    auto* scanLayout = new QGridLayout(scanNetGroupBox);
    scanLayout->addWidget(scanIPrangeButton, 0, 0);
    scanLayout->addWidget(scanWithSeedButton, 0, 1);
    scanLayout->addWidget(networkMapButton, 1, 0, 1, 2);

    MIBsGroupBox = makeGroup(this, "MIBsGroupBox", QStringLiteral("MIBs"));
    loadMIBButton = makeButton(MIBsGroupBox, "loadMIBButton", QStringLiteral("Load MIB"));
    viewMIBsButton = makeButton(MIBsGroupBox, "viewMIBsButton", QStringLiteral("View MIBs"));
    auto* mibLayout = new QHBoxLayout(MIBsGroupBox);
    mibLayout->addWidget(loadMIBButton);
    mibLayout->addWidget(viewMIBsButton);

    helpGroupBox = makeGroup(this, "helpGroupBox", QStringLiteral("Help"));
    helpButton = makeButton(helpGroupBox, "helpButton", QStringLiteral("Help"));
    aboutButton = makeButton(helpGroupBox, "aboutButton", QStringLiteral("About"));
    auto* helpLayout = new QHBoxLayout(helpGroupBox);
    helpLayout->addWidget(helpButton);
    helpLayout->addWidget(aboutButton);

    resultsGroupBox = makeGroup(this, "resultsGroupBox", QStringLiteral("Network Devices"));
    devices_ = new DeviceListModel(registry_, this);
    StringGrid = new ListGrid(QStringLiteral("StringGrid"), devices_, 100, resultsGroupBox);
    StringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // All seven columns, the SNMP version's among them, fit the grid's width beside a scroll bar.
    const int deviceColumnWidths[] = {96, 96, 88, 88, 88, 56, 44};
    // The second bound keeps the loop inside the width array should the registry gain columns. The
    // widths add up to 96 + 96 + 3 * 88 + 56 + 44 = 556 pixels, out of a window width of 650.
    for (int c = 0; c < DeviceRegistry::columns && c < 7; ++c)
        StringGrid->setColumnWidth(c, deviceColumnWidths[c]);
    saveButton = makeButton(resultsGroupBox, "saveButton", QStringLiteral("Save to DB"));
    loadDevicesButton = makeButton(resultsGroupBox, "loadDevicesButton", QStringLiteral("Load from DB"));
    clearButton = makeButton(resultsGroupBox, "clearButton", QStringLiteral("Clear"));
    addDeviceButton = makeButton(resultsGroupBox, "addDeviceButton", QStringLiteral("Add device"));
    removeDeviceButton = makeButton(resultsGroupBox, "removeDeviceButton", QStringLiteral("Remove device"));
    optionsButton = makeButton(resultsGroupBox, "optionsButton", QStringLiteral("Options"));
    manageButton = makeButton(resultsGroupBox, "manageButton", QStringLiteral("Manage"));
    // These three depend on data: the registry's callback enables Save, and StringGridClick
    // enables Remove and Manage once a suitable row is selected.
    saveButton->setEnabled(false);
    removeDeviceButton->setEnabled(false);
    manageButton->setEnabled(false);
    // Two rows, so every caption fits the fixed window width.
    auto* deviceButtons = new QGridLayout;
    int slot = 0;
    for (QPushButton* b : {saveButton, loadDevicesButton, clearButton, addDeviceButton, removeDeviceButton,
                           optionsButton, manageButton}) {
        // Four buttons to a row: slot 3 (Add device) lands in row 0, column 3, and slot 5
        // (Options) in row 1, column 1.
        deviceButtons->addWidget(b, slot / 4, slot % 4);
        ++slot;
    }
    auto* resultsLayout = new QVBoxLayout(resultsGroupBox);
    resultsLayout->addWidget(StringGrid);
    resultsLayout->addLayout(deviceButtons);

    trapsGroupBox = makeGroup(this, "trapsGroupBox", QStringLiteral("Traps received"));
    trapGrid = new TrapGrid(trapsGroupBox);
    trapSaveButton = makeButton(trapsGroupBox, "trapSaveButton", QStringLiteral("Save to DB"));
    trapSaveButton->setEnabled(false);
    clearTrapsButton = makeButton(trapsGroupBox, "clearTrapsButton", QStringLiteral("Clear"));
    auto* trapButtons = new QHBoxLayout;
    trapButtons->addWidget(trapSaveButton);
    trapButtons->addWidget(clearTrapsButton);
    trapButtons->addStretch();
    auto* trapsLayout = new QVBoxLayout(trapsGroupBox);
    trapsLayout->addWidget(trapGrid);
    trapsLayout->addLayout(trapButtons);

    statusLabel = new QLabel(QStringLiteral("Status : "), this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    exitButton = makeButton(this, "exitButton", QStringLiteral("Exit"));

    auto* top = new QHBoxLayout;
    top->addWidget(scanNetGroupBox);
    top->addWidget(MIBsGroupBox);
    top->addWidget(helpGroupBox);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(statusLabel, 1);
    bottom->addWidget(exitButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // The stretch factors share out spare height 3 to 2 between the device list and the trap list.
    layout->addWidget(resultsGroupBox, 3);
    layout->addWidget(trapsGroupBox, 2);
    layout->addLayout(bottom);

    // The timer is created stopped; setPollingTimerInterval starts it at the end of FormCreate.
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));

    connect(scanIPrangeButton, &QPushButton::clicked, this, guarded([this] { scanIPrangeButtonClick(); }));
    connect(scanWithSeedButton, &QPushButton::clicked, this, guarded([this] { scanWithSeedButtonClick(); }));
    connect(networkMapButton, &QPushButton::clicked, this, guarded([this] { networkMapButtonClick(); }));
    connect(loadMIBButton, &QPushButton::clicked, this, guarded([this] { loadMIBButtonClick(); }));
    connect(viewMIBsButton, &QPushButton::clicked, this, guarded([this] { viewMIBsButtonClick(); }));
    connect(helpButton, &QPushButton::clicked, this, guarded([this] { helpButtonClick(); }));
    connect(aboutButton, &QPushButton::clicked, this, guarded([this] { aboutButtonClick(); }));
    // Two signals lead to the same handler. Moving by keyboard changes the selection without a
    // click, and clicking the row already selected gives a click without a change. The handler
    // only rereads the selection, so running it twice for one click does no harm.
    connect(StringGrid, &QAbstractItemView::clicked, this, guarded([this] { StringGridClick(); }));
    // This binds to the selection model the view has now. Giving the view another model later
    // would create a new selection model, and this connection would have to be made again.
    connect(StringGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            guarded([this] { StringGridClick(); }));
    connect(StringGrid, &QAbstractItemView::doubleClicked, this, guarded([this] { StringGridDblClick(); }));
    connect(saveButton, &QPushButton::clicked, this, guarded([this] { saveButtonClick(); }));
    connect(loadDevicesButton, &QPushButton::clicked, this, guarded([this] { loadDevicesButtonClick(); }));
    connect(clearButton, &QPushButton::clicked, this, guarded([this] { clearButtonClick(); }));
    connect(addDeviceButton, &QPushButton::clicked, this, guarded([this] { addDeviceButtonClick(); }));
    connect(removeDeviceButton, &QPushButton::clicked, this, guarded([this] { removeDeviceButtonClick(); }));
    connect(optionsButton, &QPushButton::clicked, this, guarded([this] { optionsButtonClick(); }));
    connect(manageButton, &QPushButton::clicked, this, guarded([this] { manageButtonClick(); }));
    connect(trapGrid, &QAbstractItemView::doubleClicked, this, guarded([this] { trapGridDblClick(); }));
    connect(trapSaveButton, &QPushButton::clicked, this, guarded([this] { trapSaveButtonClick(); }));
    connect(clearTrapsButton, &QPushButton::clicked, this, guarded([this] { clearTrapsButtonClick(); }));
    connect(exitButton, &QPushButton::clicked, this, guarded([this] { exitButtonClick(); }));
    connect(Timer, &QTimer::timeout, this, guarded([this] { TimerTimer(); }));
}

void TMainForm::FormCreate()
{
    const char* deviceHeadings[] = {"IP", "Name", "Protocol", "Type", "Vendor", "Status", "SNMP"};
    for (int c = 0; c < DeviceRegistry::columns; ++c)
        StringGrid->setHeading(c, QLatin1String(deviceHeadings[c]));
    setStatus(QStringLiteral("MainForm Initialized"));
    const char* trapHeadings[] = {"IP", "Trap code", "MIBOID: OIDValue", "Time"};
    for (int c = 0; c < 4; ++c)
        trapGrid->setHeading(c, QLatin1String(trapHeadings[c]));

    createMibComponent();
    setStatus(QStringLiteral("Loading MIBs..."));
    // loadMIBs takes no argument, so the file name is stored before the call.
    MIBsFile = QStringLiteral("config/MIBs.txt");
    loadMIBs();
    setStatus(QStringLiteral("MIBs loaded"));

    loadOptions();
    setStatus(QStringLiteral("Options loaded"));

    startTrapReceiver();
    setStatus(QStringLiteral("GetTrap thread started"));

    // Comes after loadOptions, so that an interval read from the options is the one the timer
    // starts with.
    setPollingTimerInterval(pollingInterval);
}

void TMainForm::setStatus(const QString& text)
{
    statusLabel->setText(QStringLiteral("Status: ") + text);
}

void TMainForm::loadOptions()
{
    Options::loadOptions();
}

void TMainForm::setPollingTimerInterval(int seconds)
{
    // A zero interval never fires; a Qt timer of 0 ms would fire continuously, so it is stopped.
    const qint64 ms = static_cast<qint64>(seconds) * 1000;
    // The product is computed in 64 bits because it can exceed an int: 2147483 seconds gives
    // 2147483000 ms, which still fits, while 2147484 gives 2147484000, above the limit of
    // 2147483647, and stops the timer. Negative values stop it as well. Starting a timer that is
    // already running begins a fresh interval.
    if (ms <= 0 || ms > std::numeric_limits<int>::max()) {
        Timer->stop();
        return;
    }
    Timer->start(static_cast<int>(ms));
}

void TMainForm::exitButtonClick()
{
    // close() sends a close event that is not spontaneous, so closeEvent does not ask the question
    // a second time.
    if (confirmExit())
        close();
}

// Qt marks a close event as spontaneous when it comes from the window system and not from a call
// to close(). Only that kind needs the question here, and a No leaves the window open with nothing
// shut down.
void TMainForm::closeEvent(QCloseEvent* e)
{
    // The title-bar close asks what Exit asks; Exit closes the window once answered.
    if (!closed_ && e->spontaneous() && !confirmExit()) {
        e->ignore();
        return;
    }
    if (!closed_) {
        // Set before FormClose runs, so a further close event arriving during the shutdown neither
        // asks again nor repeats it.
        closed_ = true;
        FormClose();
    }
    e->accept();
    QWidget::closeEvent(e);
    // Closing the main window ends the station, whatever other window was showing.
    QCoreApplication::quit();
}

void TMainForm::FormClose()
{
    setStatus(QStringLiteral("Closing..."));
    // The other windows go first: one left showing would come to the front when the main window
    // goes and run its activation handler on a station whose MIBs and receiver are closed.
    hideOtherStationWindows();
    // closeEvent is called by Qt directly and not through guarded, and Qt does not support
    // exceptions leaving an event handler, so standard exceptions are caught and shown here.
    try {
        // The timer stops first, so no polling timeout is delivered if one of the later steps runs
        // the event loop.
        Timer->stop();
        closeMibComponent();
        stopTrapReceiver();
        stopRangeScan();
    } catch (const std::exception& e) {
        prompts().error(QString::fromStdString(e.what()));
    }
}

void TMainForm::scanIPrangeButtonClick()
{
    // This and the other handlers that open a window use station-wide form pointers directly, so
    // those forms have to exist before the main window takes clicks.
    scanIPrangeForm->showForm();
}

void TMainForm::scanWithSeedButtonClick()
{
    seedScanForm->showForm();
}

void TMainForm::networkMapButtonClick()
{
    // The form is made once and then reused, with the main window as its parent. It gets its
    // access to the station as three functions, which have to be filled in before the structure is
    // moved into the constructor.
    if (!networkMapForm) {
        TnetworkMapForm::Station station;
        station.listedDevices = [this] { return listedDevices(registry_); };
        // Takes the same steps as manageButtonClick, but the address and the SNMP version come
        // from the map and not from the selected row.
        station.manage = [this](const QString& ip, std::int32_t version) {
            manageForm->manageDevice(ip, version);
            setStatus(QStringLiteral("Device management enabled"));
            manageForm->showForm();
        };
        station.addDevice = [](const QString& ip) {
            const QStringList bytes = ip.split(QLatin1Char('.'));
            if (bytes.size() == 4 && !addDeviceForm->probing())
                for (int i = 0; i < 4; ++i)
                    addDeviceForm->byteEdits[std::size_t(i)]->setText(bytes[i]);
            addDeviceForm->showForm();
        };
        networkMapForm = new TnetworkMapForm(std::move(station), this);
        // The nodes' colours follow the device list.
        const auto follow = [this] { networkMapForm->devicesChanged(); };
        // Connected inside the creation branch, so repeated clicks don't stack up connections. The
        // four signals cover changed, added and removed rows and a full reset of the list. With
        // the map form as the context object, Qt drops the connections when that form is
        // destroyed.
        connect(devices_, &QAbstractItemModel::dataChanged, networkMapForm, follow);
        connect(devices_, &QAbstractItemModel::rowsInserted, networkMapForm, follow);
        connect(devices_, &QAbstractItemModel::rowsRemoved, networkMapForm, follow);
        connect(devices_, &QAbstractItemModel::modelReset, networkMapForm, follow);
    }
    networkMapForm->showForm();
}

void TMainForm::addDeviceButtonClick()
{
    addDeviceForm->showForm();
}

void TMainForm::optionsButtonClick()
{
    optionsForm->showForm();
}

void TMainForm::helpButtonClick()
{
    HelpForm->showForm();
}

void TMainForm::aboutButtonClick()
{
    aboutForm->showForm();
}

// The lambda captures copies of the arguments, since the references belong to the caller and may
// be gone by the time the step runs on the GUI thread.
void TMainForm::addDevice(const QString& IP, bool SNMP, bool ICMP, const QString& type, const QString& name,
                          const QString& community, const QString& status, const QString& vendor,
                          std::int32_t snmpVersion)
{
    // Look-up and append run as one step on the GUI thread, in the order reports are handed over.
    runOnGui([this, IP, SNMP, ICMP, type, name, community, status, vendor, snmpVersion] {
        registry_.addDevice(IP, SNMP, ICMP, type, name, community, status, vendor, snmpVersion);
    });
}

int TMainForm::deviceExists(const QString& IP) const
{
    // Unlike addDevice, this reads the registry directly on the calling thread.
    return registry_.deviceExists(IP);
}

// With no record for the selected row, both buttons go off. A device that answers only to ICMP can
// be removed but not managed, because managing needs SNMP.
void TMainForm::StringGridClick()
{
    const int row = StringGrid->selectedRow();
    const std::optional<aDevice> rec = registry_.recordAt(row);
    removeDeviceButton->setEnabled(rec.has_value());
    manageButton->setEnabled(rec && rec->SNMPprotocol);
}

void TMainForm::StringGridDblClick()
{
    showDeviceInfo();
}

void TMainForm::showDeviceInfo()
{
    const int row = StringGrid->selectedRow();
    // The same row number serves the grid, recordAt and cell, and a row without a record, such as
    // when nothing is selected, ends the method here.
    const std::optional<aDevice> rec = registry_.recordAt(row);
    if (!rec)
        return;
    const QString ip = registry_.cell(0, row);
    infoForm->setWindowTitle(QStringLiteral("Device info (") + ip + QLatin1Char(')'));
    // The device is handed over before the form is shown, so the form opens with its data already
    // in place.
    infoForm->handOver(ip, rec->SNMPprotocol, rec->ICMPprotocol, rec->communityStr, rec->snmpVersion);
    infoForm->showForm();
    setStatus(QStringLiteral("Showed device's info"));
}

void TMainForm::removeDeviceButtonClick()
{
    const int row = StringGrid->selectedRow();
    // When nothing was removed, the status line and the selection stay as they are.
    if (!registry_.removeRow(row))
        return;
    // The registry's removal callback blocks the selection signals, so StringGridClick doesn't run
    // when the last device goes, and the button is switched off by hand.
    if (registry_.deviceCount() == 0)
        removeDeviceButton->setEnabled(false);
    setStatus(QStringLiteral("Device removed"));
    const QSignalBlocker blocker(StringGrid->selectionModel());
    // The rows below have moved up, so the same number now means the next device: after removing
    // row 2 of 4, the former row 3 is selected.
    StringGrid->selectRow(row);
}

void TMainForm::clearButtonClick()
{
    clearStringGrid();
}

void TMainForm::clearStringGrid()
{
    registry_.clear();
    setStatus(QStringLiteral("Devices' list cleared"));
    manageButton->setEnabled(false);
    // An empty list has nothing to save; the registry's callback enables the button again.
    saveButton->setEnabled(false);
}

void TMainForm::manageButtonClick()
{
    const int row = StringGrid->selectedRow();
    const std::optional<aDevice> rec = registry_.recordAt(row);
    // The button's state dates from the last click or selection change, and a record can change
    // after that, so the conditions are tested again on the current record.
    if (!rec || !rec->SNMPprotocol)
        return;
    const QString ip = registry_.cell(0, row);
    manageForm->manageDevice(ip, rec->snmpVersion);
    setStatus(QStringLiteral("Device management enabled"));
    manageForm->showForm();
}
