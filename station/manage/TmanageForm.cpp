#include "manage/TmanageForm.h"

#include "core/Guard.h"
#include "core/LabeledEdit.h"
#include "core/Prompts.h"
#include "core/StationWindows.h"
#include "core/StringGrid.h"
#include "core/TMainForm.h"
#include "core/TextBytes.h"
#include "manage/MibCodes.h"
#include "manage/OIDobject.h"
#include "manage/TableWalks.h"
#include "manage/TsnmpSetForm.h"
#include "mib/ISnmpMib.h"
#include "mib/MibError.h"
#include "mib/TAgent.h"
#include "traps/TrapOptionsSheet.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <optional>

namespace {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setGeometry(geometry);
    return b;
}

QWidget* makePage(const char* name)
{
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    return page;
}

} // namespace

TmanageForm::TmanageForm(QWidget* parent)
    : StationForm(QStringLiteral("Manage device"), 570, 420, parent)
{
    setObjectName(QStringLiteral("manageForm"));
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setGeometry(4, 4, 562, 376);

    mibBrowserTabSheet = makePage("mibBrowserTabSheet");
    PageControl->addTab(mibBrowserTabSheet, QStringLiteral("MIB browser"));
    buildMibBrowserTab();
    const QString community = QStringLiteral("Community string: ");
    InterfacesTabSheet = tableTab("InterfacesTabSheet", community, "communityEditInterfaces", "showButtonInterfaces",
                                  "interfacesStringGrid", 22, communityEditInterfaces, showButtonInterfaces,
                                  interfacesStringGrid);
    PageControl->addTab(InterfacesTabSheet, QStringLiteral("Interfaces"));
    addressTableTabSheet = tableTab("addressTableTabSheet", community, "communityEditAddressTable",
                                    "showButtonAddressTable", "addressTableStringGrid", 5, communityEditAddressTable,
                                    showButtonAddressTable, addressTableStringGrid);
    PageControl->addTab(addressTableTabSheet, QStringLiteral("Address Table"));
    routingTableTabSheet = tableTab("routingTableTabSheet", community, "communityEditRoutingTable",
                                    "showButtonRoutingTable", "routingTableStringGrid", 13, communityEditRoutingTable,
                                    showButtonRoutingTable, routingTableStringGrid);
    PageControl->addTab(routingTableTabSheet, QStringLiteral("Routing Table"));
    diskDrivesTabSheet = tableTab("diskDrivesTabSheet", community, "communityEditDiskDrives", "showButtonDiskDrives",
                                  "diskDrivesStringGrid", 5, communityEditDiskDrives, showButtonDiskDrives,
                                  diskDrivesStringGrid);
    PageControl->addTab(diskDrivesTabSheet, QStringLiteral("Disk Drives"));
    taskListTabSheet = tableTab("taskListTabSheet", QStringLiteral("Community String: "), "communityEditTaskList",
                                "showButtonTaskList", "taskListStringGrid", 7, communityEditTaskList,
                                showButtonTaskList, taskListStringGrid);
    PageControl->addTab(taskListTabSheet, QStringLiteral("Task List"));
    trapOptionsTabSheet = new TrapOptionsSheet;
    PageControl->addTab(trapOptionsTabSheet, QStringLiteral("Trap options"));
    PageControl->setCurrentIndex(0);

    okButton = makeButton(this, "okButton", QStringLiteral("OK"), {400, 388, 75, 25});
    cancelButton = makeButton(this, "cancelButton", QStringLiteral("Cancel"), {484, 388, 75, 25});

    connect(PageControl, &QTabWidget::currentChanged, this, guarded([this] { PageControlChange(); }));
    connect(okButton, &QPushButton::clicked, this, guarded([this] { okButtonClick(); }));
    connect(cancelButton, &QPushButton::clicked, this, guarded([this] { cancelButtonClick(); }));
    connect(showButtonInterfaces, &QPushButton::clicked, this, guarded([this] { loadInterfacesSheet(); }));
    connect(showButtonAddressTable, &QPushButton::clicked, this, guarded([this] { loadAddressTableSheet(); }));
    connect(showButtonRoutingTable, &QPushButton::clicked, this, guarded([this] { loadRoutingTableSheet(); }));
    connect(showButtonDiskDrives, &QPushButton::clicked, this, guarded([this] { loadDiskDrivesSheet(); }));
    connect(showButtonTaskList, &QPushButton::clicked, this, guarded([this] { loadTaskListSheet(); }));
    for (TStringGrid* grid :
         {interfacesStringGrid, addressTableStringGrid, routingTableStringGrid, diskDrivesStringGrid, taskListStringGrid})
        connect(grid, &QTableWidget::cellDoubleClicked, this, guarded([this, grid] { stringGridDblClick(grid); }));
}

QWidget* TmanageForm::tableTab(const char* name, const QString& labelCaption, const char* editName,
                               const char* buttonName, const char* gridName, int columns, QLineEdit*& edit,
                               QPushButton*& button, TStringGrid*& grid)
{
    QWidget* page = makePage(name);
    auto* label = new QLabel(labelCaption, page);
    label->setGeometry(8, 4, 88, 16);
    edit = new QLineEdit(QStringLiteral("public"), page);
    edit->setObjectName(QLatin1String(editName));
    edit->setGeometry(96, 0, 121, 21);
    label->setBuddy(edit);
    button = makeButton(page, buttonName, QStringLiteral("Show"), {472, 0, 75, 25});
    grid = new TStringGrid(QLatin1String(gridName), columns, 100, page);
    grid->setGeometry(8, 32, 537, 289);
    grid->setGridRowCount(2);
    return page;
}

void TmanageForm::information(const QString& text)
{
    prompts().information(text);
}

void TmanageForm::setStatus(const QString& text)
{
    if (MainForm)
        MainForm->setStatus(text);
}

ISnmpMib& TmanageForm::mib() const
{
    if (!MainForm || !MainForm->Manager)
        throw MibError(QStringLiteral("The MIB component is not available"));
    return MainForm->Manager->Mib();
}

void TmanageForm::FormActivate()
{
    if (PageControl->currentWidget() == mibBrowserTabSheet)
        LoadMIBBrowserSheet();
}

void TmanageForm::PageControlChange()
{
    QWidget* page = PageControl->currentWidget();
    if (page == trapOptionsTabSheet)
        trapOptionsTabSheet->LoadTrapOptionsSheet();
    else if (page == mibBrowserTabSheet)
        LoadMIBBrowserSheet();
    else if (page == InterfacesTabSheet)
        loadInterfacesSheet();
    else if (page == addressTableTabSheet)
        loadAddressTableSheet();
    else if (page == routingTableTabSheet)
        loadRoutingTableSheet();
    else if (page == diskDrivesTabSheet)
        loadDiskDrivesSheet();
    else if (page == taskListTabSheet)
        loadTaskListSheet();
}

void TmanageForm::okButtonClick()
{
    if (PageControl->currentWidget() == trapOptionsTabSheet) {
        if (!trapOptionsTabSheet->saveRules())
            return;
        clearListBoxes();
    } else {
        clearMIBBrowserSheet();
    }
    setStatus(QStringLiteral("Idle"));
    hide();
}

void TmanageForm::cancelButtonClick()
{
    clearListBoxes();
    clearMIBBrowserSheet();
    hide();
    setStatus(QStringLiteral("Idle"));
}

void TmanageForm::clearListBoxes()
{
    trapOptionsTabSheet->clearListBoxes();
}

void TmanageForm::loadInterfacesSheet()
{
    GridWalkTarget target(*interfacesStringGrid);
    interfacesWalk({stationSnmp(), toBytes(manageIP), toBytes(communityEditInterfaces->text())}, target);
}

void TmanageForm::loadAddressTableSheet()
{
    GridWalkTarget target(*addressTableStringGrid);
    columnWalk({stationSnmp(), toBytes(manageIP), toBytes(communityEditAddressTable->text())}, addressTableSpec(),
               target);
}

void TmanageForm::loadRoutingTableSheet()
{
    GridWalkTarget target(*routingTableStringGrid);
    columnWalk({stationSnmp(), toBytes(manageIP), toBytes(communityEditRoutingTable->text())}, routingTableSpec(),
               target);
}

void TmanageForm::loadDiskDrivesSheet()
{
    GridWalkTarget target(*diskDrivesStringGrid);
    columnWalk({stationSnmp(), toBytes(manageIP), toBytes(communityEditDiskDrives->text())}, diskDrivesSpec(),
               target);
}

void TmanageForm::loadTaskListSheet()
{
    GridWalkTarget target(*taskListStringGrid);
    columnWalk({stationSnmp(), toBytes(manageIP), toBytes(communityEditTaskList->text())}, taskListSpec(), target);
}

void TmanageForm::stringGridDblClick(TStringGrid* grid)
{
    const int row = grid->currentRow() + 1;
    const int col = grid->currentColumn();
    if (row < 1 || col < 0)
        return;
    const auto* cell = gridObject<OIDobject>(grid, col, row);
    if (!cell)
        return;
    const QString oid = cell->OID;
    const QString value = cell->value;
    QString suffix;
    findLastChars(PageControl->tabText(PageControl->currentIndex()), oid, suffix);
    const QString columnOid = oid.left(oid.size() - suffix.size());

    std::optional<MibNode> node;
    try {
        const MibNodeList& nodes = mib().nodes();
        const int index = nodes.indexOf(columnOid);
        if (index != -1)
            node = nodes.item(index);
    } catch (const std::exception&) {
        node.reset();
    }
    if (!node) {
        information(columnOid + QStringLiteral(": ") + value);
        return;
    }
    snmpSetForm->showCell(*node, value, suffix);
}
