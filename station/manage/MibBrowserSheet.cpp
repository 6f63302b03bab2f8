// The manage window's "MIB browser" tab: the OID tree of the loaded MIB nodes (or their grouping by
// name), Find, the definition of the selected node, Get and Set of one instance on the managed
// device, the walk of a subtree and the table view of any table.

#include "core/Guard.h"
#include "core/GuiThread.h"
#include "core/Job.h"
#include "core/LabeledEdit.h"
#include "core/Prompts.h"
#include "core/StationWindows.h"
#include "core/TextBytes.h"
#include "manage/MibCodes.h"
#include "manage/MibResultModels.h"
#include "manage/MibTreeModel.h"
#include "manage/MibWalk.h"
#include "manage/SnmpAccess.h"
#include "manage/TmanageForm.h"
#include "manage/TsnmpSetForm.h"
#include "mib/ISnmpMib.h"
#include "mib/MibValues.h"
#include "protocol/Ber.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <optional>

// Counts the leading characters that a and b share, stopping at the first ASCII capital of a.
// "ifInOctets" and "ifInErrors" give 2, since the "I" ends the count although both names go on
// alike; "sysDescr" and "sysUpTime" give 3, and "ipForwarding" and "ifNumber" give 1.
int prefixSize(const QString& a, const QString& b)
{
    int k = 0;
    while (k < a.size() && k < b.size() && !(a[k] >= QLatin1Char('A') && a[k] <= QLatin1Char('Z')) && a[k] == b[k])
        ++k;
    return k;
}

namespace {

// Auto-default is off because Enter in a dialog would otherwise press such a button, besides what
// the line edits do on returnPressed.
QPushButton* button(const char* name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QTableView* resultView(const char* name, QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setObjectName(QLatin1String(name));
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setWordWrap(false);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

// The number is grouped as the system's locale has it; 1 takes the singular, and 0 the plural, as
// in "0 rows".
QString countText(qsizetype n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(QLocale::system().toString(qlonglong(n)), QLatin1String(n == 1 ? one : many));
}

}  // namespace

// Creates the widgets and models first, then the connections, and clears the sheet last, because
// clearMIBBrowserSheet and updateBrowserButtons use the edits and buttons without a null check.
// Widgets belong to their Qt parents and the three models to the form, so nothing here is deleted
// by hand.
void TmanageForm::buildMibBrowserTab()
{
    QWidget* page = mibBrowserTabSheet;
    auto* split = new QSplitter(Qt::Horizontal, page);
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->addWidget(split);

    // Left: the view choice, Find and the tree.
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* choice = new QHBoxLayout;
    oidTreeRadioButton = new QRadioButton(QStringLiteral("OID tree"), left);
    oidTreeRadioButton->setObjectName(QStringLiteral("oidTreeRadioButton"));
    byNameRadioButton = new QRadioButton(QStringLiteral("By name"), left);
    byNameRadioButton->setObjectName(QStringLiteral("byNameRadioButton"));
    auto* group = new QButtonGroup(left);
    group->addButton(oidTreeRadioButton);
    group->addButton(byNameRadioButton);
    oidTreeRadioButton->setChecked(true);
    choice->addWidget(oidTreeRadioButton);
    choice->addWidget(byNameRadioButton);
    choice->addStretch();
    leftLayout->addLayout(choice);
    auto* findRow = new QHBoxLayout;
    findEdit = new QLineEdit(left);
    findEdit->setObjectName(QStringLiteral("findEdit"));
    findEdit->setPlaceholderText(QStringLiteral("Name or OID"));
    findButton = button("findButton", QStringLiteral("Find"), left);
    findPreviousButton = button("findPreviousButton", QStringLiteral("Previous"), left);
    findRow->addWidget(findEdit, 1);
    findRow->addWidget(findButton);
    findRow->addWidget(findPreviousButton);
    leftLayout->addLayout(findRow);
    findLabel = new QLabel(left);
    findLabel->setObjectName(QStringLiteral("findLabel"));
    leftLayout->addWidget(findLabel);
    mibTreeStack = new QStackedWidget(left);
    mibTreeStack->setObjectName(QStringLiteral("mibTreeStack"));
    MIBOidTreeView = new QTreeView(mibTreeStack);
    MIBOidTreeView->setObjectName(QStringLiteral("MIBOidTreeView"));
    MIBOidTreeView->setHeaderHidden(true);
    MIBOidTreeView->setUniformRowHeights(true);
    MIBOidTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Deep captions scroll sideways instead of being cut.
    MIBOidTreeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    MIBOidTreeView->header()->setStretchLastSection(false);
    mibTreeModel = new MibTreeModel(this);
    MIBOidTreeView->setModel(mibTreeModel);
    MIBTreeView = new QTreeWidget(mibTreeStack);
    MIBTreeView->setObjectName(QStringLiteral("MIBTreeView"));
    MIBTreeView->setHeaderHidden(true);
    MIBTreeView->setUniformRowHeights(true);
    MIBTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mibTreeStack->addWidget(MIBOidTreeView);
    mibTreeStack->addWidget(MIBTreeView);
    leftLayout->addWidget(mibTreeStack, 1);

    // Right: the definition, the operations, and the walk and table results below.
    auto* right = new QSplitter(Qt::Vertical, split);
    auto* details = new QWidget(right);
    auto* grid = new QGridLayout(details);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(2);
    auto edit = [details](const char* name, const QString& caption) {
        auto* e = new TLabeledEdit(QLatin1String(name), caption, details);
        e->setReadOnly(true);
        return e;
    };
    nameLabeledEdit = edit("nameLabeledEdit", QStringLiteral("Name"));
    OIDLabeledEdit = edit("OIDLabeledEdit", QStringLiteral("OID"));
    moduleLabeledEdit = edit("moduleLabeledEdit", QStringLiteral("Module"));
    typeLabeledEdit = edit("typeLabeledEdit", QStringLiteral("Type"));
    accessLabeledEdit = edit("accessLabeledEdit", QStringLiteral("Access"));
    statusLabeledEdit = edit("statusLabeledEdit", QStringLiteral("Status"));
    unitsLabeledEdit = edit("unitsLabeledEdit", QStringLiteral("Units"));
    indexLabeledEdit = edit("indexLabeledEdit", QStringLiteral("Index"));
    grid->addWidget(nameLabeledEdit, 0, 0);
    grid->addWidget(OIDLabeledEdit, 0, 1);
    grid->addWidget(moduleLabeledEdit, 0, 2);
    grid->addWidget(typeLabeledEdit, 1, 0);
    grid->addWidget(accessLabeledEdit, 1, 1);
    grid->addWidget(statusLabeledEdit, 1, 2);
    grid->addWidget(unitsLabeledEdit, 2, 0);
    grid->addWidget(indexLabeledEdit, 2, 1, 1, 2);
    auto memo = [details](const char* name, int lines) {
        auto* m = new QPlainTextEdit(details);
        m->setObjectName(QLatin1String(name));
        m->setReadOnly(true);
        m->setMinimumHeight(m->fontMetrics().lineSpacing() * lines + 10);
        return m;
    };
    grid->addWidget(new QLabel(QStringLiteral("Syntax"), details), 3, 0);
    syntaxMemo = memo("syntaxMemo", 2);
    // Maximum equals minimum, so the syntax keeps its two lines and the height to spare goes to
    // the description in row 6.
    syntaxMemo->setMaximumHeight(syntaxMemo->minimumHeight());
    grid->addWidget(syntaxMemo, 4, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Description"), details), 5, 0);
    descrMemo = memo("descrMemo", 3);
    grid->addWidget(descrMemo, 6, 0, 1, 3);
    grid->setRowStretch(6, 1);

    communityLabeledEdit = new TLabeledEdit(QStringLiteral("communityLabeledEdit"), QStringLiteral("Community string"), details);
    instanceLabeledEdit = new TLabeledEdit(QStringLiteral("instanceLabeledEdit"), QStringLiteral("Instance"), details);
    valueLabeledEdit = new TLabeledEdit(QStringLiteral("valueLabeledEdit"), QStringLiteral("Value"), details);
    grid->addWidget(communityLabeledEdit, 7, 0);
    grid->addWidget(instanceLabeledEdit, 7, 1);
    grid->addWidget(valueLabeledEdit, 7, 2);
    auto* actions = new QHBoxLayout;
    getButton = button("getButton", QStringLiteral("Get"), details);
    setButton = button("setButton", QStringLiteral("Set"), details);
    walkButton = button("walkButton", QStringLiteral("Walk"), details);
    tableButton = button("tableButton", QStringLiteral("Table"), details);
    stopBrowserButton = button("stopBrowserButton", QStringLiteral("Stop"), details);
    browserProgressLabel = new QLabel(details);
    browserProgressLabel->setObjectName(QStringLiteral("browserProgressLabel"));
    for (QPushButton* b : {getButton, setButton, walkButton, tableButton, stopBrowserButton})
        actions->addWidget(b);
    actions->addWidget(browserProgressLabel, 1);
    grid->addLayout(actions, 8, 0, 1, 3);

    resultTabs = new QTabWidget(right);
    resultTabs->setObjectName(QStringLiteral("resultTabs"));
    auto* walkPage = new QWidget;
    auto* walkLayout = new QVBoxLayout(walkPage);
    walkLayout->setContentsMargins(2, 2, 2, 2);
    walkResultView = resultView("walkResultView", walkPage);
    walkResults = new WalkResultModel(this);
    walkResultView->setModel(walkResults);
    walkResultView->setColumnWidth(0, 170);
    walkResultView->setColumnWidth(1, 220);
    walkLayout->addWidget(walkResultView, 1);
    auto* walkButtons = new QHBoxLayout;
    copyWalkButton = button("copyWalkButton", QStringLiteral("Copy"), walkPage);
    saveWalkButton = button("saveWalkButton", QStringLiteral("Save as CSV..."), walkPage);
    walkButtons->addWidget(copyWalkButton);
    walkButtons->addWidget(saveWalkButton);
    walkButtons->addStretch();
    walkLayout->addLayout(walkButtons);
    resultTabs->addTab(walkPage, QStringLiteral("Walk"));
    auto* tablePage = new QWidget;
    auto* tableLayout = new QVBoxLayout(tablePage);
    tableLayout->setContentsMargins(2, 2, 2, 2);
    auto* tableTop = new QHBoxLayout;
    tableLabel = new QLabel(tablePage);
    tableLabel->setObjectName(QStringLiteral("tableLabel"));
    refreshTableButton = button("refreshTableButton", QStringLiteral("Refresh"), tablePage);
    tableTop->addWidget(tableLabel, 1);
    tableTop->addWidget(refreshTableButton);
    tableLayout->addLayout(tableTop);
    tableResultView = resultView("tableResultView", tablePage);
    // Overrides the row selection set by resultView: a click here picks a single cell, whose
    // column and row index both matter.
    tableResultView->setSelectionBehavior(QAbstractItemView::SelectItems);
    tableResultView->horizontalHeader()->setStretchLastSection(false);
    tableResults = new TableResultModel(this);
    tableResultView->setModel(tableResults);
    tableLayout->addWidget(tableResultView, 1);
    resultTabs->addTab(tablePage, QStringLiteral("Table"));
    right->addWidget(details);
    right->addWidget(resultTabs);
    right->setStretchFactor(0, 1);
    right->setStretchFactor(1, 1);
    right->setSizes({370, 250});
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    split->setSizes({330, 610});

    connect(oidTreeRadioButton, &QRadioButton::toggled, this, [this](bool on) { runGuarded([&] { showOidTree(on); }); });
    connect(findEdit, &QLineEdit::returnPressed, this, guarded([this] { findButtonClick(true); }));
    connect(findButton, &QPushButton::clicked, this, guarded([this] { findButtonClick(true); }));
    connect(findPreviousButton, &QPushButton::clicked, this, guarded([this] { findButtonClick(false); }));
    connect(MIBTreeView, &QTreeWidget::itemClicked, this, guarded([this] { MIBTreeViewClick(); }));
    // A click shows the node (again, after OK cleared the fields); so does moving with the keys.
    connect(MIBOidTreeView, &QTreeView::clicked, this,
            [this](const QModelIndex& index) { runGuarded([&] { MIBOidTreeViewClick(index); }); });
    // The selection model exists only after setModel above; setting another model on the view
    // would replace it and leave this connection behind.
    connect(MIBOidTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                // selectTreeNode moves the current index with selecting_ set, and its callers show
                // the node themselves.
                if (!selecting_ && index.isValid())
                    runGuarded([&] { MIBOidTreeViewClick(index); });
            });
    connect(getButton, &QPushButton::clicked, this, guarded([this] { getButtonClick(); }));
    connect(setButton, &QPushButton::clicked, this, guarded([this] { setButtonClick(); }));
    connect(walkButton, &QPushButton::clicked, this, guarded([this] { walkButtonClick(); }));
    connect(tableButton, &QPushButton::clicked, this, guarded([this] { tableButtonClick(); }));
    connect(refreshTableButton, &QPushButton::clicked, this, guarded([this] { refreshTableButtonClick(); }));
    connect(stopBrowserButton, &QPushButton::clicked, this, guarded([this] { stopBrowserButtonClick(); }));
    connect(copyWalkButton, &QPushButton::clicked, this, guarded([this] { copyWalkButtonClick(); }));
    connect(saveWalkButton, &QPushButton::clicked, this, guarded([this] { saveWalkButtonClick(); }));
    connect(walkResultView, &QTableView::clicked, this,
            [this](const QModelIndex& i) { runGuarded([&] { walkResultClick(i); }); });
    connect(tableResultView, &QTableView::clicked, this,
            [this](const QModelIndex& i) { runGuarded([&] { tableResultClick(i); }); });
    connect(tableResultView, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { runGuarded([&] { tableResultDblClick(i); }); });
    clearMIBBrowserSheet();
}

// Brings the sheet to the state without a node. It puts the community back to "public", so
// showNode saves it around the call. shownNode_ and shownList_ are reset together, because
// updateBrowserButtons dereferences the list whenever there is a node. tableEntry_ is left alone,
// so the table last read can still be refreshed.
void TmanageForm::clearMIBBrowserSheet()
{
    for (TLabeledEdit* e : {nameLabeledEdit, OIDLabeledEdit, typeLabeledEdit, accessLabeledEdit, moduleLabeledEdit,
                            statusLabeledEdit, unitsLabeledEdit, indexLabeledEdit, instanceLabeledEdit, valueLabeledEdit})
        e->clear();
    descrMemo->clear();
    syntaxMemo->clear();
    instanceLabeledEdit->setReadOnly(true);
    communityLabeledEdit->setText(QStringLiteral("public"));
    valueInHex_ = false;
    browserGet_ = browserSet_ = false;
    browserOid_.clear();
    shownNode_.reset();
    shownList_.reset();
    // A Get under way holds a stamp of browser_; advancing keeps its answer out of the fields just
    // cleared.
    browser_.advance();
    updateBrowserButtons();
}

void TmanageForm::setBrowserBusy(bool busy)
{
    browserBusy_ = busy;
    updateBrowserButtons();
}

// Two kinds of work block different buttons: browserBusy_ stands for a Get or Set, browserRead_
// for a walk or table read. A Get is therefore possible while a walk runs. Code that changes the
// shown node, the kept table entry or either state has to call this afterwards.
void TmanageForm::updateBrowserButtons()
{
    getButton->setEnabled(browserGet_ && !browserBusy_);
    setButton->setEnabled(browserSet_ && !browserBusy_);
    const bool reading = browserRead_.running();
    walkButton->setEnabled(!browserOid_.isEmpty() && !reading);
    tableButton->setEnabled(shownNode_ && tableRowOf(*shownList_, *shownNode_) && !reading);
    refreshTableButton->setEnabled(tableEntry_ && !reading);
    stopBrowserButton->setEnabled(reading);
}

// The tree on display, which lags behind treeNodes_ while a new one is being built. Tree node
// numbers and the node list taken from here belong together; mixing them with treeNodes_ could
// join two different sets of MIBs.
const MibTree& TmanageForm::mibTree() const
{
    return mibTreeModel->tree();
}

void TmanageForm::LoadMIBBrowserSheet()
{
    // The loaded MIBs are replaced as a whole: the same list means the same trees.
    const std::shared_ptr<const MibNodeList> nodes = mib().snapshot();
    // Compares pointers, not contents. treeNodes_ keeps the old list alive, so a new list cannot
    // turn up at the same address and pass for it.
    if (nodes == treeNodes_)
        return;
    treeNodes_ = nodes;
    rebuildMibTrees();
}

// Fills both views from treeNodes_: the OID tree on a worker, the grouping by name right here on
// the calling thread. Until the worker's tree is swapped in, the OID view keeps showing the former
// one.
void TmanageForm::rebuildMibTrees()
{
    MIBTreeView->clear();
    clearMIBBrowserSheet();
    // The OID tree is built on a worker and swapped in when done; a later build drops an earlier one.
    treeBuilds_.advance();
    browserJobs_.start(
        [this, nodes = treeNodes_](Job& job) {
            // The job holds its own reference to the list, so a further load cannot free it during
            // the build.
            auto tree = std::make_shared<const MibTree>(nodes);
            job.post([this, tree] {
                // Matches are node numbers of the former tree, so the search is forgotten in the
                // same step that swaps the tree; the next Find searches afresh.
                findText_.clear();
                findMatches_.clear();
                findLabel->clear();
                mibTreeModel->setTree(tree);
            });
        },
        {}, treeBuilds_.stamp());

    // The grouping by name over the node list in OID order: consecutive names that share a
    // lower-case prefix of two characters or more form one group.
    const MibNodeList& nodes = *treeNodes_;
    // Opens a group with its first two members, captioned by what they share: "ifIndex" and
    // "ifDescr" give "if". The caption stays as it is when more names join.
    auto addGroup = [this](const QString& first, const QString& second) {
        auto* group = new QTreeWidgetItem(MIBTreeView, {first.left(prefixSize(first, second))});
        new QTreeWidgetItem(group, {first});
        new QTreeWidgetItem(group, {second});
        return group;
    };

    // With no MIB loaded the tree stays empty; a single node forms a group of its own. A failure
    // before the first group reaches the caller; later ones end the walk quietly.
    if (nodes.count() == 0)
        return;
    const QString a = nodes.item(1).oid;
    const QString aName = nodes.nameOf(a);
    if (nodes.count() == 1) {
        new QTreeWidgetItem(new QTreeWidgetItem(MIBTreeView, {aName}), {aName});
        return;
    }
    QString last = nodes.next(a).oid;
    QString lastName = nodes.nameOf(last);
    QTreeWidgetItem* group = addGroup(aName, lastName);
    try {
        // Two names are already placed. A pass places one name when it joins the group and two
        // when it opens a new one, so count() - 2 is the most passes that can be needed.
        for (int i = 0; i < nodes.count() - 2; ++i) {
            const QString c = nodes.next(last).oid;
            const QString cName = nodes.nameOf(c);
            // The new name is compared with the one before it, not with the group's caption. After
            // "ifSpeed", "ifMtu" shares 2 characters and joins; "ipForwarding" shares 1, so it
            // opens a group together with the name after it.
            if (prefixSize(cName, lastName) >= 2) {
                new QTreeWidgetItem(group, {cName});
                last = c;
                lastName = cName;
            } else {
                const QString d = nodes.next(c).oid;
                const QString dName = nodes.nameOf(d);
                group = addGroup(cName, dName);
                last = d;
                lastName = dName;
            }
        }
    } catch (const std::exception&) {
    }
}

// Switches the view and brings the radio buttons in line with it. When they disagree with the
// wanted view, setChecked fires toggled and this method runs a second time; it then finds them in
// agreement and stops.
void TmanageForm::showOidTree(bool oidTree)
{
    mibTreeStack->setCurrentWidget(oidTree ? static_cast<QWidget*>(MIBOidTreeView) : MIBTreeView);
    if (oidTreeRadioButton->isChecked() != oidTree)
        (oidTree ? oidTreeRadioButton : byNameRadioButton)->setChecked(true);
}

void TmanageForm::MIBTreeViewClick()
{
    const QTreeWidgetItem* item = MIBTreeView->currentItem();
    if (!item || !treeNodes_)
        return;
    // The item carries just its caption, so the node is looked up by name. An empty text or a
    // single space counts as no OID. A group caption such as "if", for which no OID is found,
    // clears the sheet.
    const QString oid = treeNodes_->oidOf(item->text(0));
    const int index = oid.isEmpty() || oid == QStringLiteral(" ") ? -1 : treeNodes_->indexOf(oid);
    if (index < 1) {
        clearMIBBrowserSheet();
        return;
    }
    const MibNode& node = treeNodes_->definitionAt(index);
    showNode(treeNodes_, &node, node.oid, node.name);
}

void TmanageForm::MIBOidTreeViewClick(const QModelIndex& index)
{
    showTreeNode(mibTreeModel->treeNode(index));
}

// A number outside the tree, such as -1, clears the sheet. showNode copes with a null definition;
// the OID and the name come from the tree in either case, the name being the last part of the
// path. `instance` is the row to put into the Instance field of a column.
void TmanageForm::showTreeNode(int treeNode, const QString& instance)
{
    const MibTree& tree = mibTree();
    if (treeNode < 0 || treeNode >= tree.size()) {
        clearMIBBrowserSheet();
        return;
    }
    showNode(tree.nodeList(), tree.definition(treeNode), tree.at(treeNode).oid, tree.path(treeNode).constLast(), instance);
}

void TmanageForm::showNode(const std::shared_ptr<const MibNodeList>& nodes, const MibNode* node, const QString& oid,
                           const QString& name, const QString& instance)
{
    // A node click keeps the community the operator typed.
    const QString community = communityLabeledEdit->text();
    clearMIBBrowserSheet();
    communityLabeledEdit->setText(community);
    // Set ahead of the test for a definition: a node without one offers no Get or Set, yet its
    // subtree can be walked.
    browserOid_ = oid;
    OIDLabeledEdit->setText(oid);
    nameLabeledEdit->setText(name);
    if (!node) {
        updateBrowserButtons();
        return;
    }
    // A copy, with the list kept beside it: Get, Set and the table buttons use the node later,
    // when the tree may already show other MIBs.
    shownNode_ = std::make_unique<MibNode>(*node);
    shownList_ = nodes;
    moduleLabeledEdit->setText(node->module);
    descrMemo->setPlainText(node->description);
    syntaxMemo->setPlainText(syntaxText(*node));
    statusLabeledEdit->setText(statusText(node->status));
    unitsLabeledEdit->setText(node->units);
    const MibNode* row = tableRowOf(*nodes, *node);
    // Only a node within a table has an index to show; for the table node itself the field stays
    // empty although its row is known.
    indexLabeledEdit->setText(row && node->kind != MibKindTable ? indexText(*row) : QString());
    const AccessView access = accessView(node->access);
    accessLabeledEdit->setText(access.text);
    browserGet_ = access.get;
    browserSet_ = access.set;
    valueLabeledEdit->setReadOnly(!access.set);
    const TypeView type = typeView(node->type);
    typeLabeledEdit->setText(type.text);
    setValueType = type.valueType;
    // A scalar has the one instance 0; a column's instance is the index of a row.
    const bool column = node->kind == MibKindColumn;
    instanceLabeledEdit->setReadOnly(!column);
    // A column clicked in the tree arrives with no instance, so the field is empty and can be
    // typed in; from a row of a table result it arrives filled in.
    instanceLabeledEdit->setText(column ? instance : node->kind == MibKindScalar ? QStringLiteral("0") : QString());
    browser_.advance();
    updateBrowserButtons();
}

// Expands the ancestors from the inside out, as a collapsed parent would hide the node. Setting
// the current index fires currentChanged, which would show the node without its instance;
// selecting_ holds that back, and the caller shows the node afterwards.
void TmanageForm::selectTreeNode(int treeNode)
{
    const QModelIndex index = mibTreeModel->indexOf(treeNode);
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        MIBOidTreeView->expand(up);
    selecting_ = true;
    MIBOidTreeView->setCurrentIndex(index);
    selecting_ = false;
    MIBOidTreeView->scrollTo(index);
}

// The first press searches, and further presses with the same text step through the matches kept.
// A text without a match is searched again each time. Typing another text starts over, and so does
// a new tree, which empties the matches.
void TmanageForm::findButtonClick(bool forward)
{
    const QString text = findEdit->text().trimmed();
    if (text != findText_ || findMatches_.empty()) {
        const MibFindResult found = findInTree(mibTree(), text);
        findText_ = text;
        findMatches_ = found.matches;
        findInstance_ = found.instance;
        // -1 stands for before the first match, so that a forward step lands on 0.
        findAt_ = -1;
        findLabel->setText(found.note);
        if (findMatches_.empty())
            return;
    }
    const int n = int(findMatches_.size());
    // Wraps at both ends: with 3 matches, forward goes 0, 1, 2, 0. Backward from -1 needs its own
    // case, since (-1 - 1 + 3) % 3 would give 1 and pass over the last match, 2.
    findAt_ = forward ? (findAt_ + 1) % n : (findAt_ < 0 ? n - 1 : (findAt_ - 1 + n) % n);
    const int id = findMatches_[size_t(findAt_)];
    if (n > 1)
        findLabel->setText(QStringLiteral("%1 of %2").arg(findAt_ + 1).arg(countText(n, "match", "matches")));
    else if (findLabel->text().isEmpty() || findAt_ > 0)
        findLabel->setText(QStringLiteral("1 match"));
    if (mibTreeStack->currentWidget() == MIBTreeView) {
        const QString name = mibTree().at(id).name;
        // The name can match a group caption as well as a node. Captions are top-level items, so
        // the first match with a parent is taken.
        const auto items = MIBTreeView->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        for (QTreeWidgetItem* item : items)
            if (item->parent()) {
                MIBTreeView->setCurrentItem(item);
                MIBTreeView->scrollToItem(item);
                break;
            }
    } else {
        selectTreeNode(id);
    }
    // Needed in both views: setCurrentItem sends no itemClicked, and selectTreeNode holds back its
    // signal. An instance found along with the text goes into the Instance field here.
    showTreeNode(id, findInstance_);
}

// Joins the OID shown and the instance into the OID to send, or returns an empty string after
// telling the operator why not; callers stop on that. Anything but a column gets ".0". For the
// column 1.3.6.1.2.1.2.2.1.10, both "3" and ".3" give 1.3.6.1.2.1.2.2.1.10.3.
QString TmanageForm::instanceOid()
{
    const QString base = OIDLabeledEdit->text();
    if (!shownNode_ || shownNode_->kind != MibKindColumn)
        return base + QStringLiteral(".0");
    QString instance = instanceLabeledEdit->text().trimmed();
    if (instance.startsWith(QLatin1Char('.')))
        instance.remove(0, 1);
    std::vector<uint32_t> arcs;
    if (instance.isEmpty()) {
        information(QStringLiteral("Type the instance of %1 into Instance (the index of its row, for example 1), "
                                   "or pick it in a walk or table")
                        .arg(shownNode_->name));
        return QString();
    }
    if (!parseOid(instance, arcs)) {
        information(QStringLiteral("'%1' is no instance: type numbers joined by points, for example 1 or 10.0.0.1")
                        .arg(instance));
        return QString();
    }
    return base + QLatin1Char('.') + oidText(arcs);
}

// Get and Set run as jobs; both buttons stay disabled until the answer is in.
void TmanageForm::getButtonClick()
{
    // Everything the request needs is read from the window before the job starts, since widgets
    // belong to the GUI thread and the worker must not touch them.
    const QString instance = instanceOid();
    if (instance.isEmpty())
        return;
    const std::string address = toBytes(manageIP);
    const std::string oid = toBytes(instance);
    const std::string community = toBytes(communityLabeledEdit->text());
    const std::int32_t version = manageVersion;
    // The value belongs to the node shown; the end frees the buttons whatever was clicked since.
    const Stamp sameNode = browser_.stamp();
    setBrowserBusy(true);
    jobs_.start(
        [=, this](Job& job) {
            const GetNextResult answer = stationSnmp().get(address, oid, community, version);
            job.post(sameNode, [this, answer] {
                // An agent's error shows by name; an enumerated value by its name, as in a walk;
                // bytes that are no text in hexadecimal, which a Set writes back.
                const std::string text = answerText(answer);
                // toLongLong sets number to true only if the whole text is an integer. An agent's
                // "1" for a node with enumerated values is then rendered by name, while the
                // answer's raw text still decides valueInHex_.
                bool number = false;
                fromBytes(text).toLongLong(&number);
                const bool named = number && !answer.isError() && shownNode_ && !shownNode_->enums.empty();
                valueLabeledEdit->setText(named ? renderValue(shownNode_.get(), ValueTag::Integer, text, nullptr)
                                                : valueText(text));
                valueInHex_ = !printableText(text);
            });
        },
        [this](bool) { setBrowserBusy(false); });
}

// A value that does not fit the object's type is refused with a box before anything is sent.
void TmanageForm::setButtonClick()
{
    const QString instance = instanceOid();
    if (instance.isEmpty())
        return;
    const QString entered = valueLabeledEdit->text();
    // Converts before the job starts. valueInHex_ tells setValueFor whether the last Get filled
    // the Value field with hexadecimal; clearing the sheet sets it back to false.
    const SetValue typed =
        setValueFor(setValueType, shownNode_ ? setValueText(*shownNode_, entered) : entered, valueInHex_, manageVersion);
    if (!typed.error.isEmpty()) {
        prompts().error(typed.error);
        return;
    }
    const QString device = manageIP;
    const std::string address = toBytes(manageIP);
    const std::string community = toBytes(communityLabeledEdit->text());
    const std::string oid = toBytes(instance);
    const std::string value = typed.value;
    const std::uint8_t type = setValueType;
    const std::int32_t version = manageVersion;
    // Tied to the device, not the node: the status is still shown after a click on another node,
    // but dropped once device_ has advanced.
    const Stamp sameDevice = device_.stamp();
    setBrowserBusy(true);
    jobs_.start(
        [=, this](Job& job) {
            const QString status = QString::fromStdString(stationSnmp().set(address, community, oid, value, type, version));
            job.post(sameDevice, [this, device, status] {
                information(QStringLiteral("Set value status (%1): %2").arg(device, status));
            });
        },
        [this](bool) { setBrowserBusy(false); });
}

void TmanageForm::walkButtonClick()
{
    if (!browserOid_.isEmpty())
        startBrowserRead(browserOid_, nullptr);
}

// Reads from the row definition that tableRowOf finds, not from the shown node's own OID, so the
// read starts at the row whichever node of the table is shown.
void TmanageForm::tableButtonClick()
{
    const MibNode* entry = shownNode_ ? tableRowOf(*shownList_, *shownNode_) : nullptr;
    if (entry)
        startBrowserRead(entry->oid, entry);
}

void TmanageForm::refreshTableButtonClick()
{
    if (tableEntry_) {
        // A copy is needed: startBrowserRead replaces tableEntry_ and reads its argument again
        // afterwards, so a pointer into the old entry would dangle.
        const MibNode entry = *tableEntry_;
        startBrowserRead(entry.oid, &entry);
    }
}

void TmanageForm::stopBrowserButtonClick()
{
    // Only asks the job to stop. The button goes off at once, and the closing step of the read
    // sets the others when the worker has ended.
    browserRead_.cancel();
    stopBrowserButton->setEnabled(false);
}

// A walk or table read on a job: the rows are named and rendered there from the loaded MIBs the
// tree shows, and handed over in batches; a later read or another device drops what an earlier
// one still hands over.
void TmanageForm::startBrowserRead(const QString& oid, const MibNode* tableEntry)
{
    // Both are needed: cancel ends the older worker's reading, and advance outdates the stamp
    // under which its batches and closing step reach the window.
    browserRead_.cancel();
    browserReads_.advance();
    const bool table = tableEntry != nullptr;
    // Shared ownership keeps this list alive for the worker even if other MIBs are loaded during
    // the read.
    const std::shared_ptr<const MibNodeList> nodes = mibTree().nodeList();
    const std::string address = toBytes(manageIP);
    const std::string community = toBytes(communityLabeledEdit->text());
    const std::int32_t version = manageVersion;
    const std::shared_ptr<BulkSize> bulkSize = bulkSize_;
    const std::string root = toBytes(oid);
    std::optional<MibNode> entry;
    if (table) {
        entry = *tableEntry;
        tableEntry_ = std::make_unique<MibNode>(*tableEntry);
        tableResults->setTable({});
        tableLabel->setText(QStringLiteral("Reading %1...").arg(tableEntry->name));
        resultTabs->setCurrentIndex(1);
    } else {
        walkResults->clear();
        resultTabs->setCurrentIndex(0);
    }
    browserProgressLabel->setText(table ? QStringLiteral("Reading the table...") : QStringLiteral("Walking..."));
    struct Outcome {
        WalkEnd end;
        qsizetype objects = 0;
        TableData table;
    };
    // Filled by the worker and read by the closing step after the work is over, so the two do not
    // use it at once.
    auto outcome = std::make_shared<Outcome>();
    browserRead_ = browserJobs_.start(
        [=, this](Job& job) {
            // Hands the read's progress (and a walk's rows) to the window at most every 100 ms.
            const auto report = [&](std::vector<WalkRow>&& rows, qsizetype objects) {
                // A vector captured by value would be const inside the lambda below and its rows
                // would be copied; through the pointer they can be moved into the model.
                auto batch = std::make_shared<std::vector<WalkRow>>(std::move(rows));
                job.post([this, table, batch, objects] {
                    if (!table)
                        walkResults->append(std::move(*batch));
                    browserProgressLabel->setText(
                        QStringLiteral("%1... %2")
                            .arg(table ? QStringLiteral("Reading the table") : QStringLiteral("Walking"),
                                 countText(objects, "object", "objects")));
                });
            };
            WalkSnmpAccess snmp; // one socket for the whole walk
            const WalkPeer peer{snmp, address, community, [&job] { return job.cancelled(); }, version,
                                bulkSize};
            QElapsedTimer sinceReport;
            sinceReport.start();
            if (table) {
                // Only the count goes out during a table read; the table itself arrives in one
                // piece in the closing step.
                outcome->table = readTable(peer, *nodes, *entry, outcome->end, [&](int objects) {
                    outcome->objects = objects;
                    if (sinceReport.elapsed() >= 100) {
                        report({}, objects);
                        sinceReport.restart();
                    }
                });
                return;
            }
            std::vector<WalkRow> rows;
            outcome->end = walkSubtree(peer, root, [&](std::vector<WalkedObject>&& objects) {
                for (WalkedObject& object : objects)
                    rows.push_back(describeObject(*nodes, std::move(object)));
                // The loop above moved from the elements, but the vector keeps its size.
                outcome->objects += qsizetype(objects.size());
                if (sinceReport.elapsed() >= 100) {
                    report(std::move(rows), outcome->objects);
                    // A vector that was moved from is in an unspecified state, so clear makes it
                    // empty for certain.
                    rows.clear();
                    sinceReport.restart();
                }
            });
            // Hands over the rows gathered since the last report: a batch that comes 40 ms after
            // one is held back by the test above and would be missing from the list.
            report(std::move(rows), outcome->objects);
        },
        [this, table, outcome](bool cancelled) {
            QString text;
            if (table) {
                // The name and count are taken before setTable moves the table away; the text
                // below then counts the model's rows.
                tableLabel->setText(QStringLiteral("%1: %2").arg(outcome->table.table,
                                                               countText(qsizetype(outcome->table.indexes.size()), "row", "rows")));
                tableResults->setTable(std::move(outcome->table));
                tableResultView->resizeColumnsToContents();
                text = countText(tableResults->rowCount(), "row", "rows");
            } else {
                text = countText(outcome->objects, "object", "objects");
            }
            // With 120 objects read, a stop gives "Stopped after 120 objects", and a failure puts
            // its own text first with the count in brackets. Stopping comes first, even if a
            // failure was noted too.
            if (cancelled || outcome->end.stopped)
                text = QStringLiteral("Stopped after ") + text;
            else if (!outcome->end.failure.isEmpty())
                text = outcome->end.failure + QStringLiteral(" (") + text + QLatin1Char(')');
            browserProgressLabel->setText(text);
            updateBrowserButtons();
        },
        browserReads_.stamp());
    updateBrowserButtons();
}

void TmanageForm::copyWalkButtonClick()
{
    std::vector<WalkRow> rows;
    QModelIndexList selected = walkResultView->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        rows = walkResults->rows();
    } else {
        // In the list's order, whatever order they were picked in.
        std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        for (const QModelIndex& index : selected)
            rows.push_back(walkResults->rows()[size_t(index.row())]);
    }
    QApplication::clipboard()->setText(walkTsv(rows));
}

void TmanageForm::saveWalkButtonClick()
{
    if (walkResults->rows().empty()) {
        information(QStringLiteral("Nothing to save: walk a node first"));
        return;
    }
    const std::optional<QString> path = prompts().saveFile(QStringLiteral("CSV files (*.csv)|*.csv|All files (*.*)|*.*"));
    if (!path)
        return;
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves an existing file as it was. A short write counts as a failure too.
    QSaveFile file(*path);
    const QByteArray data = walkCsv(walkResults->rows()).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        prompts().error(QStringLiteral("Cannot save %1: %2").arg(*path, file.errorString()));
}

// Splits the OID of the row into a node and the rest: 1.3.6.1.2.1.2.2.1.10.3 leads to ifInOctets,
// if that is loaded, and instance "3". Rows outlive a change of MIBs, so the node may be missing
// from the present tree; the click then does nothing.
void TmanageForm::walkResultClick(const QModelIndex& index)
{
    if (!index.isValid() || size_t(index.row()) >= walkResults->rows().size())
        return;
    QString instance;
    const MibNode* node = mibTree().nodes().nodeOf(walkResults->rows()[size_t(index.row())].oid, &instance);
    const int id = node ? mibTree().idOf(node->oid) : -1;
    if (id < 0)
        return;
    if (mibTreeStack->currentWidget() == MIBOidTreeView)
        selectTreeNode(id);
    showTreeNode(id, instance);
}

// Column 0 stands before the table's own columns, so view column 1 belongs to columns[0] and a
// click on column 0 is ignored. The index of the clicked row becomes the instance shown.
void TmanageForm::tableResultClick(const QModelIndex& index)
{
    const TableData& table = tableResults->table();
    if (!index.isValid() || index.column() < 1 || size_t(index.row()) >= table.indexes.size())
        return;
    const int id = mibTree().idOf(table.columns[size_t(index.column() - 1)].oid);
    if (id < 0)
        return;
    if (mibTreeStack->currentWidget() == MIBOidTreeView)
        selectTreeNode(id);
    showTreeNode(id, table.indexes[size_t(index.row())]);
}

// Opens the Set form for the cell, with the instance given as a suffix: row index "3" goes over as
// ".3", unlike the bare "3" that tableResultClick shows.
void TmanageForm::tableResultDblClick(const QModelIndex& index)
{
    const TableData& table = tableResults->table();
    if (!index.isValid() || index.column() < 1 || size_t(index.row()) >= table.indexes.size())
        return;
    const TableCell& cell = table.cells[size_t(index.row())][size_t(index.column() - 1)];
    // Bytes that are no text go to the editor in hexadecimal, so that a Set writes them back as they were.
    snmpSetForm->showCell(table.columns[size_t(index.column() - 1)], valueText(cell.raw),
                          QLatin1Char('.') + table.indexes[size_t(index.row())], !printableText(cell.raw));
}
