/*
 * Runs the window that manages one SNMP device: a MIB browser page, five table pages and a page of
 * trap options. A table page is described by a TableTab; startFill runs its walk in a job, and the
 * rows travel back in batches that are applied to the grid. Address, version and bulk size are
 * shared by the tables and set by manageDevice. Starting a fill, changing the page, changing the
 * device, OK and Cancel first cancel what is running. The stamp of a tab's `shown` separates its
 * current fill from earlier ones, so writes that arrive late are dropped.
 */
#include "manage/TmanageForm.h"

#include "core/Guard.h"
#include "core/GuiThread.h"
#include "core/LabeledEdit.h"
#include "core/Prompts.h"
#include "core/StationWindows.h"
#include "core/StringGrid.h"
#include "core/TMainForm.h"
#include "core/TextBytes.h"
#include "manage/MibCodes.h"
#include "manage/MibResultModels.h"
#include "manage/OIDobject.h"
#include "manage/SnmpAccess.h"
#include "manage/TableWalks.h"
#include "manage/TgraphForm.h"
#include "manage/TsnmpSetForm.h"
#include "mib/ISnmpMib.h"
#include "mib/MibError.h"
#include "mib/TAgent.h"
#include "traps/TrapOptionsSheet.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <memory>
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

// The grid's columns follow their content, headings included, as a fill writes it: measured once
// per pass of the event loop, however many cells a batch writes.
void keepColumnsFitted(QTableView& grid)
{
    // The timer is a child of the grid and the context of the connections below, so nothing fires
    // for a grid that is gone.
    auto* fit = new QTimer(&grid);
    fit->setSingleShot(true);
    // Fires once the pending events are handled; a start while it is waiting only restarts it, so
    // a burst of cell writes ends in one measuring.
    fit->setInterval(0);
    QObject::connect(fit, &QTimer::timeout, &grid, [&grid] { grid.resizeColumnsToContents(); });
    const auto later = [fit] { fit->start(); };
    // Follows the model the grid has now; a model set later would not be watched.
    const QAbstractItemModel* model = grid.model();
    QObject::connect(model, &QAbstractItemModel::dataChanged, fit, later);
    QObject::connect(model, &QAbstractItemModel::headerDataChanged, fit, later);
    QObject::connect(model, &QAbstractItemModel::columnsInserted, fit, later);
}

// Has no parent yet: the tab widget takes ownership when the page is added.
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

    mibBrowserTabSheet = makePage("mibBrowserTabSheet");
    PageControl->addTab(mibBrowserTabSheet, QStringLiteral("MIB browser"));
    buildMibBrowserTab();
    const QString community = QStringLiteral("Community string: ");
    // The place in tables_ matters: the pointer arrays below and the load...Sheet methods count on
    // interfaces, addresses, routes, disks and tasks being 0 to 4.
    InterfacesTabSheet = tableTab(tables_[0], "InterfacesTabSheet", "Interfaces", community, "interfacesStringGrid", 22,
                                  QStringLiteral("interfaces"), interfacesWalk);
    PageControl->addTab(InterfacesTabSheet, QStringLiteral("Interfaces"));
    // Turns a function that makes a column list into a walk. It is called inside the walk, so each
    // fill builds its own list.
    const auto columns = [](ColumnWalkSpec (*spec)()) {
        return [spec](const WalkPeer& peer, WalkTarget& target) { columnWalk(peer, spec(), target); };
    };
    addressTableTabSheet = tableTab(tables_[1], "addressTableTabSheet", "AddressTable", community, "addressTableStringGrid", 5,
                                    QStringLiteral("the address table"), columns(addressTableSpec));
    PageControl->addTab(addressTableTabSheet, QStringLiteral("Address Table"));
    routingTableTabSheet = tableTab(tables_[2], "routingTableTabSheet", "RoutingTable", community, "routingTableStringGrid", 13,
                                    QStringLiteral("the routing table"), columns(routingTableSpec));
    PageControl->addTab(routingTableTabSheet, QStringLiteral("Routing Table"));
    diskDrivesTabSheet = tableTab(tables_[3], "diskDrivesTabSheet", "DiskDrives", community, "diskDrivesStringGrid", 5,
                                  QStringLiteral("disk drives"), columns(diskDrivesSpec));
    PageControl->addTab(diskDrivesTabSheet, QStringLiteral("Disk Drives"));
    taskListTabSheet = tableTab(tables_[4], "taskListTabSheet", "TaskList", QStringLiteral("Community String: "), "taskListStringGrid", 7,
                                QStringLiteral("the task list"), columns(taskListSpec));
    PageControl->addTab(taskListTabSheet, QStringLiteral("Task List"));
    trapOptionsTabSheet = new TrapOptionsSheet;
    PageControl->addTab(trapOptionsTabSheet, QStringLiteral("Trap options"));
    PageControl->setCurrentIndex(0);

    // These arrays copy the widgets made by tableTab into the form's named members. Each needs one
    // entry per table, in the order of tables_; a wrong order would, for example, give
    // graphButtonInterfacesClick another tab's community.
    QLineEdit** edits[] = {&communityEditInterfaces, &communityEditAddressTable, &communityEditRoutingTable,
                           &communityEditDiskDrives, &communityEditTaskList};
    QPushButton** shows[] = {&showButtonInterfaces, &showButtonAddressTable, &showButtonRoutingTable,
                             &showButtonDiskDrives, &showButtonTaskList};
    QPushButton** stops[] = {&stopButtonInterfaces, &stopButtonAddressTable, &stopButtonRoutingTable,
                             &stopButtonDiskDrives, &stopButtonTaskList};
    QLabel** progresses[] = {&progressLabelInterfaces, &progressLabelAddressTable, &progressLabelRoutingTable,
                             &progressLabelDiskDrives, &progressLabelTaskList};
    TStringGrid** grids[] = {&interfacesStringGrid, &addressTableStringGrid, &routingTableStringGrid,
                             &diskDrivesStringGrid, &taskListStringGrid};
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        *edits[i] = tables_[i].community;
        *shows[i] = tables_[i].show;
        *stops[i] = tables_[i].stop;
        *progresses[i] = tables_[i].progress;
        *grids[i] = tables_[i].grid;
    }

    // Wide enough for every tab caption in the window's font and room for the MIB browser's tree,
    // definition and results; the page's controls placed on it.
    const int width = std::max(980, PageControl->tabBar()->sizeHint().width() + 24);
    const int height = 660;
    setFixedSize(width, height);
    PageControl->setGeometry(4, 4, width - 8, height - 44);
    // With a width of 980 the page is 964 wide: Show starts at 881 and ends 8 short of the edge,
    // Stop starts at 801, and the grid is 948 wide. The progress text fills what is left between
    // the community field and Stop.
    const int page = width - 16;
    const int gridHeight = PageControl->height() - PageControl->tabBar()->sizeHint().height() - 44;
    for (TableTab& tab : tables_) {
        tab.show->move(page - 83, 0);
        tab.stop->move(page - 163, 0);
        const int left = tab.community->geometry().right() + 9;
        tab.progress->setGeometry(left, 4, tab.stop->x() - 8 - left, 16);
        tab.grid->setGeometry(8, 32, page - 16, gridHeight);
    }
    // "Graph" beside the interfaces tab's Stop, and on its grid's context menu; rows are chosen
    // several at a time.
    graphs_ = std::make_unique<GraphWindows>();
    graphButtonInterfaces = new QPushButton(QStringLiteral("Graph"), InterfacesTabSheet);
    graphButtonInterfaces->setObjectName(QStringLiteral("graphButtonInterfaces"));
    graphButtonInterfaces->setAutoDefault(false);
    // Continuing those numbers, Graph starts at 721 and ends at 796, 5 before Stop.
    graphButtonInterfaces->setGeometry(stopButtonInterfaces->x() - 80, 0, 75, 25);
    // The progress text was laid out to reach Stop, so it is shortened to end 8 before Graph, or
    // the two would overlap.
    progressLabelInterfaces->resize(graphButtonInterfaces->x() - 8 - progressLabelInterfaces->x(), 16);
    graphActionInterfaces = new QAction(QStringLiteral("Graph"), interfacesStringGrid);
    graphActionInterfaces->setObjectName(QStringLiteral("graphActionInterfaces"));
    interfacesStringGrid->addAction(graphActionInterfaces);
    interfacesStringGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    interfacesStringGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(graphButtonInterfaces, &QPushButton::clicked, this, guarded([this] { graphButtonInterfacesClick(); }));
    connect(graphActionInterfaces, &QAction::triggered, this, guarded([this] { graphButtonInterfacesClick(); }));

    okButton = makeButton(this, "okButton", QStringLiteral("OK"), {width - 170, height - 32, 75, 25});
    cancelButton = makeButton(this, "cancelButton", QStringLiteral("Cancel"), {width - 86, height - 32, 75, 25});

    // Connected after the pages are in place: adding the first tab already changes the current
    // page, and that must not load anything while the window is being built.
    connect(PageControl, &QTabWidget::currentChanged, this, guarded([this] { PageControlChange(); }));
    connect(okButton, &QPushButton::clicked, this, guarded([this] { okButtonClick(); }));
    connect(cancelButton, &QPushButton::clicked, this, guarded([this] { cancelButtonClick(); }));
    // The handlers keep a reference to the TableTab itself, so the elements of tables_ must stay
    // where they are from here on.
    for (TableTab& tab : tables_) {
        connect(tab.show, &QPushButton::clicked, this, guarded([this, &tab] { startFill(tab); }));
        // Stop cancels but leaves `shown` alone, so rows already sent and the closing "Stopped
        // after..." line still reach the tab. The button goes grey at once, without waiting for
        // the job to notice.
        connect(tab.stop, &QPushButton::clicked, this, guarded([&tab] {
                    tab.running.cancel();
                    tab.stop->setEnabled(false);
                }));
        TStringGrid* grid = tab.grid;
        connect(grid, &QTableWidget::cellDoubleClicked, this, guarded([this, grid] { stringGridDblClick(grid); }));
    }
}

TmanageForm::~TmanageForm() = default;

// Builds a page and records its widgets and walk in `tab`. Show, Stop, the progress text and the
// grid are placed later by the constructor, once the window's width is known.
QWidget* TmanageForm::tableTab(TableTab& tab, const char* pageName, const char* suffix, const QString& labelCaption, const char* gridName,
                               int columns, const QString& reading,
                               std::function<void(const WalkPeer&, WalkTarget&)> walk)
{
    const QString name = QLatin1String(suffix);
    QWidget* page = makePage(pageName);
    tab.page = page;
    auto* label = new QLabel(labelCaption, page);
    // Measured in the label's own font, so the community field starts right after the caption
    // whatever its length.
    const int labelWidth = label->fontMetrics().horizontalAdvance(labelCaption) + 4;
    label->setGeometry(8, 4, labelWidth, 16);
    tab.community = new QLineEdit(QStringLiteral("public"), page);
    tab.community->setObjectName(QStringLiteral("communityEdit") + name);
    tab.community->setGeometry(8 + labelWidth, 0, 121, 21);
    label->setBuddy(tab.community);
    tab.show = new QPushButton(QStringLiteral("Show"), page);
    tab.show->setObjectName(QStringLiteral("showButton") + name);
    tab.show->setAutoDefault(false);
    tab.show->resize(75, 25);
    tab.stop = new QPushButton(QStringLiteral("Stop"), page);
    tab.stop->setObjectName(QStringLiteral("stopButton") + name);
    tab.stop->setAutoDefault(false);
    tab.stop->resize(75, 25);
    // Stop is enabled by startFill and greyed again by fillEnded, by its own click or by a change
    // of device.
    tab.stop->setEnabled(false);
    tab.progress = new QLabel(page);
    tab.progress->setObjectName(QStringLiteral("progressLabel") + name);
    tab.grid = new TStringGrid(QLatin1String(gridName), columns, 100, page);
    tab.grid->setGridRowCount(2);
    keepColumnsFitted(*tab.grid);
    tab.reading = reading;
    tab.walk = std::move(walk);
    return page;
}

namespace {

// A fill's writes end with its cancel: the answer of the request that the cancel cut short is
// never shown as a cell.
class FillTarget : public WalkTarget {
public:
    // Keeps references only, so the target and the job must outlive it; in startFill all of them
    // live within the job's body.
    FillTarget(WalkTarget& target, const Job& job) : target_(target), job_(job) {}
    void reset(const QStringList& headings) override
    {
        if (!job_.cancelled())
            target_.reset(headings);
    }
    void addRow() override
    {
        if (!job_.cancelled())
            target_.addRow();
    }
    void writeCell(int col, int row, const QString& text, const QString& oid, const QString& value,
                   bool valueInHex) override
    {
        if (!job_.cancelled())
            target_.writeCell(col, row, text, oid, value, valueInHex);
    }
    void addColumn(const QString& heading) override
    {
        if (!job_.cancelled())
            target_.addColumn(heading);
    }

private:
    WalkTarget& target_;
    const Job& job_;
};

} // namespace

void TmanageForm::startFill(TableTab& tab)
{
    // Cancels the fills of all tabs and the browser's read, so a new fill doesn't compete with an
    // older one for the device.
    stopFills();
    // Outdates the writes an earlier fill of this tab may still have queued; they would mix with
    // the new rows. The stamp passed to the job below has to be taken after this.
    tab.shown.advance();
    tab.stop->setEnabled(true);
    tab.progress->setText(QStringLiteral("Reading %1...").arg(tab.reading));
    TableTab* t = &tab;
    // Address, community and version are copied here, before the job starts, because the job must
    // not read widgets or members that manageDevice may change meanwhile.
    const std::string address = toBytes(manageIP);
    const std::string community = toBytes(tab.community->text());
    const std::int32_t version = manageVersion;
    // Shares the size with the other fills of this device. A change of device puts a new object in
    // bulkSize_, while a job still running keeps the old one alive through its copy.
    const std::shared_ptr<BulkSize> bulkSize = bulkSize_;
    const auto walk = tab.walk;
    tab.running = jobs_.start(
        [=, this](Job& job) {
            // Counts the rows handed over so far, for the "Stopped after" text; the batches'
            // callback writes it and the end of the job reads it.
            int rows = 0;
            BatchedWalkTarget batches([&job, &rows, t](BatchedWalkTarget::Batch&& batch, int rowsSoFar) {
                rows = rowsSoFar;
                // The batch is moved into the posted step, as the widgets may be touched only in
                // the GUI thread. `t` points into the form, so the step relies on the stamp and
                // the form's jobs not to run too late.
                job.post([t, rowsSoFar, batch = std::move(batch)] {
                    GridWalkTarget target(*t->grid);
                    for (const auto& write : batch)
                        write(target);
                    t->progress->setText(QStringLiteral("Reading %1... %2 rows").arg(t->reading).arg(rowsSoFar));
                });
            });
            // The walk's writes pass the cancel check first and are batched after it, so nothing
            // written after a cancel gets into a batch.
            FillTarget target(batches, job);
            WalkSnmpAccess snmp; // one socket for the whole fill
            const WalkPeer peer {snmp, address, community,
                                 [&] {
                                     batches.beforeRequest();
                                     return job.cancelled();
                                 },
                                 version, bulkSize};
            QString failure;
            QString refusal;
            std::optional<AgentError> agentError;
            // Three kinds of trouble are kept apart because they are shown differently. The
            // handler for std::exception has to stay last, or it would take the types above that
            // derive from it.
            try {
                walk(peer, target);
            } catch (const AgentError& e) {
                agentError = e;
            } catch (const SecurityRefusal& e) {
                refusal = QString::fromStdString(e.what());
            } catch (const std::exception& e) {
                failure = QString::fromStdString(e.what());
            }
            // Runs after a failure too, so rows read before the trouble are still shown. It also
            // has to precede the closing post, which overwrites the "Reading..." text of the last
            // batch.
            batches.flush();
            // Noted now, so that a cancel arriving after the walk has ended does not turn a
            // finished fill into a stopped one.
            const bool stopped = job.cancelled();
            job.post([this, t, stopped, rows, failure, agentError, refusal] {
                // An agent's error is named on the tab; only a failure of the station's own gets a box.
                QString text;
                // The first that applies wins: agent error, refusal, then stop. A fill that ran to
                // its end leaves the text empty, which clears the progress line.
                if (agentError)
                    text = QStringLiteral("Stopped: the agent answered %1 at %2")
                               .arg(QString::fromStdString(errorStatusText(agentError->status)),
                                    oidName(QString::fromStdString(agentError->oid)));
                else if (!refusal.isEmpty())
                    text = QStringLiteral("Stopped: ") + refusal;
                else if (stopped)
                    text = QStringLiteral("Stopped after %1 rows").arg(rows);
                // A failure that comes with a cancel is not reported, since the operator or a
                // change of page has already ended the fill.
                fillEnded(*t, text, stopped ? QString() : failure);
            });
        },
        {}, tab.shown.stamp());
}

// Falls back to the numeric OID when there is no name or the lookup throws, so the message about
// an agent's error can always be completed. A single space counts as no name.
QString TmanageForm::oidName(const QString& oid) const
{
    try {
        const QString name = mib().nameOf(oid);
        if (!name.isEmpty() && name != QStringLiteral(" "))
            return name;
    } catch (const std::exception&) {
    }
    return oid;
}

void TmanageForm::fillEnded(TableTab& tab, const QString& status, const QString& failure)
{
    tab.stop->setEnabled(false);
    tab.progress->setText(status);
    // The tab is brought up to date first, so it no longer says "Reading..." while the box waits
    // for an answer.
    if (!failure.isEmpty())
        prompts().error(failure);
}

// Only asks the jobs to stop: it neither waits for them nor touches the stamps, so rows already on
// their way still appear. Callers that must not see them advance `shown`, as startFill does for
// its tab and manageDevice for all of them.
void TmanageForm::stopFills()
{
    for (TableTab& tab : tables_)
        tab.running.cancel();
    browserRead_.cancel();
}

void TmanageForm::manageDevice(const QString& ip, std::int32_t snmpVersion)
{
    setWindowTitle(QStringLiteral("Manage device (") + ip + QLatin1Char(')'));
    // The same device in the same version keeps its tables, walks and running fills; only the
    // title has been written again.
    if (ip == manageIP && snmpVersion == manageVersion)
        return;
    manageIP = ip;
    manageVersion = snmpVersion;
    // A fresh object instead of a reset one: fills of the previous device may still be using the
    // old size.
    bulkSize_ = std::make_shared<BulkSize>(bulkRepetitions);
    // Comes before the grids are emptied; the cancel ends the old reads, and the advances below
    // drop what they had already posted.
    stopFills();
    device_.advance();
    for (TableTab& tab : tables_) {
        // A running fill's later writes are dropped: they belong to the previous device.
        tab.shown.advance();
        tab.stop->setEnabled(false);
        tab.progress->clear();
        tab.grid->clearAll();
        tab.grid->setGridRowCount(2);
    }
    // The cell open for setting belongs to the previous device, so it is closed with the rest.
    if (snmpSetForm)
        snmpSetForm->closeCell();
    browser_.advance();
    valueLabeledEdit->clear();
    valueInHex_ = false;
    // A walk or table of the previous device is dropped, and so is what a running one still reads.
    browserRead_ = JobRef();
    browserReads_.advance();
    walkResults->clear();
    tableResults->setTable({});
    tableEntry_.reset();
    tableLabel->clear();
    browserProgressLabel->clear();
    updateBrowserButtons();
    // The trap page is read again at once if it is in front. Otherwise it is emptied, and
    // PageControlChange loads it when it is opened. The tables are left empty here; no fill is
    // started.
    if (PageControl->currentWidget() == trapOptionsTabSheet)
        trapOptionsTabSheet->LoadTrapOptionsSheet();
    else
        clearListBoxes();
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

// Throws instead of returning null, so callers need a fallback: oidName shows the bare OID, and
// stringGridDblClick shows the value in a message.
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

// A page left in the middle of a fill stops reading, and opening a table page always reads it
// again, even if its grid still has rows.
void TmanageForm::PageControlChange()
{
    stopFills();
    QWidget* page = PageControl->currentWidget();
    if (page == trapOptionsTabSheet)
        trapOptionsTabSheet->LoadTrapOptionsSheet();
    else if (page == mibBrowserTabSheet)
        LoadMIBBrowserSheet();
    for (TableTab& tab : tables_)
        if (page == tab.page)
            startFill(tab);
}

void TmanageForm::okButtonClick()
{
    stopFills();
    if (PageControl->currentWidget() == trapOptionsTabSheet) {
        // Rules that could not be saved keep the window open with its lists intact. The fills have
        // been stopped by then, whatever the outcome.
        if (!trapOptionsTabSheet->saveRules())
            return;
        clearListBoxes();
    } else {
        clearMIBBrowserSheet();
    }
    setStatus(QStringLiteral("Idle"));
    hide();
}

// Saves nothing, and empties both the trap lists and the browser whichever page is in front; OK
// clears just one of the two.
void TmanageForm::cancelButtonClick()
{
    stopFills();
    clearListBoxes();
    clearMIBBrowserSheet();
    hide();
    setStatus(QStringLiteral("Idle"));
}

void TmanageForm::clearListBoxes()
{
    trapOptionsTabSheet->clearListBoxes();
}

// This loader and the four after it name their table by its place in tables_, so they change
// together with the order set in the constructor.
void TmanageForm::loadInterfacesSheet()
{
    startFill(tables_[0]);
}

void TmanageForm::loadAddressTableSheet()
{
    startFill(tables_[1]);
}

void TmanageForm::loadRoutingTableSheet()
{
    startFill(tables_[2]);
}

void TmanageForm::loadDiskDrivesSheet()
{
    startFill(tables_[3]);
}

void TmanageForm::loadTaskListSheet()
{
    startFill(tables_[4]);
}

void TmanageForm::graphButtonInterfacesClick()
{
    // Takes the community as the field reads now, which may differ from the one the rows were read
    // with.
    const std::vector<GraphedInterface> chosen =
        selectedInterfaces(*interfacesStringGrid, manageIP, communityEditInterfaces->text(), manageVersion);
    if (chosen.empty()) {
        information(QStringLiteral("Select the rows of the interfaces to graph."));
        return;
    }
    // Every window samples on a thread of its own: many at once are asked for first.
    constexpr std::size_t manyWindows = 8;
    // Eight windows open without a question, nine ask. The count includes interfaces whose window
    // is already open and would just be raised.
    if (chosen.size() > manyWindows &&
        !prompts().confirm(QStringLiteral("Open %1 graph windows?").arg(chosen.size())))
        return;
    graphs_->open(chosen);
}

void TmanageForm::stringGridDblClick(TStringGrid* grid)
{
    // With no current cell currentRow is -1, which becomes row 0 and is turned away below, as is a
    // column of -1.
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
    // Splits the cell's OID into column and instance, with the tab's caption telling which table
    // it is. The suffix must be the tail of the OID, as `left` cuts by length:
    // "1.3.6.1.2.1.2.2.1.2.7" with the suffix ".7" leaves "1.3.6.1.2.1.2.2.1.2".
    findLastChars(PageControl->tabText(PageControl->currentIndex()), oid, suffix);
    const QString columnOid = oid.left(oid.size() - suffix.size());

    std::optional<MibNode> node;
    try {
        const MibNodeList& nodes = mib().nodes();
        const int index = nodes.indexOf(columnOid);
        if (index != -1)
            node = nodes.item(index);
    } catch (const std::exception&) {
        // A failed lookup is treated like an unknown column: the operator still sees the value,
        // only without the form for setting it.
        node.reset();
    }
    if (!node) {
        information(columnOid + QStringLiteral(": ") + value);
        return;
    }
    // Passes node and suffix separately, since the MIB describes the column while the suffix picks
    // the row. The hex flag goes along so the form knows how the value is written.
    snmpSetForm->showCell(*node, value, suffix, cell->hex);
}
