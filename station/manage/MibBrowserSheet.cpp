// The manage window's "MIB browser" tab: the grouped tree of the loaded MIB nodes, the definition
// of the clicked node, and Get and Set of its scalar instance on the managed device.

#include "core/Guard.h"
#include "core/LabeledEdit.h"
#include "core/TextBytes.h"
#include "manage/MibCodes.h"
#include "manage/SnmpAccess.h"
#include "manage/TmanageForm.h"
#include "mib/ISnmpMib.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

int prefixSize(const QString& a, const QString& b)
{
    int k = 0;
    while (k < a.size() && k < b.size() && !(a[k] >= QLatin1Char('A') && a[k] <= QLatin1Char('Z')) && a[k] == b[k])
        ++k;
    return k;
}

void TmanageForm::buildMibBrowserTab()
{
    QWidget* page = mibBrowserTabSheet;
    MIBTreeView = new QTreeWidget(page);
    MIBTreeView->setObjectName(QStringLiteral("MIBTreeView"));
    MIBTreeView->setHeaderHidden(true);
    MIBTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MIBTreeView->setGeometry(4, 4, 250, 336);

    auto edit = [page](const char* name, const QString& caption, QRect geometry) {
        auto* e = new TLabeledEdit(QLatin1String(name), caption, page);
        e->setGeometry(geometry);
        e->setReadOnly(true);
        return e;
    };
    nameLabeledEdit = edit("nameLabeledEdit", QStringLiteral("Name"), {262, 4, 140, 40});
    OIDLabeledEdit = edit("OIDLabeledEdit", QStringLiteral("OID"), {262, 48, 140, 40});
    typeLabeledEdit = edit("typeLabeledEdit", QStringLiteral("Type"), {262, 92, 140, 40});
    accessLabeledEdit = edit("accessLabeledEdit", QStringLiteral("Access"), {262, 136, 140, 40});
    auto* descrLabel = new QLabel(QStringLiteral("Description"), page);
    descrLabel->setGeometry(410, 4, 140, 16);
    descrMemo = new QPlainTextEdit(page);
    descrMemo->setObjectName(QStringLiteral("descrMemo"));
    descrMemo->setReadOnly(true);
    descrMemo->setGeometry(410, 22, 140, 154);

    auto* panel = new QWidget(page);
    panel->setGeometry(258, 184, 296, 156);
    communityLabeledEdit = new TLabeledEdit(QStringLiteral("communityLabeledEdit"), QStringLiteral("Community string"), panel);
    communityLabeledEdit->setGeometry(4, 4, 140, 40);
    valueLabeledEdit = new TLabeledEdit(QStringLiteral("valueLabeledEdit"), QStringLiteral("Value"), panel);
    valueLabeledEdit->setGeometry(4, 50, 288, 40);
    getButton = new QPushButton(QStringLiteral("Get"), panel);
    getButton->setObjectName(QStringLiteral("getButton"));
    getButton->setAutoDefault(false);
    getButton->setGeometry(4, 98, 75, 25);
    setButton = new QPushButton(QStringLiteral("Set"), panel);
    setButton->setObjectName(QStringLiteral("setButton"));
    setButton->setAutoDefault(false);
    setButton->setGeometry(88, 98, 75, 25);

    connect(MIBTreeView, &QTreeWidget::itemClicked, this, guarded([this] { MIBTreeViewClick(); }));
    connect(getButton, &QPushButton::clicked, this, guarded([this] { getButtonClick(); }));
    connect(setButton, &QPushButton::clicked, this, guarded([this] { setButtonClick(); }));
    clearMIBBrowserSheet();
}

void TmanageForm::clearMIBBrowserSheet()
{
    nameLabeledEdit->clear();
    OIDLabeledEdit->clear();
    typeLabeledEdit->clear();
    accessLabeledEdit->clear();
    descrMemo->clear();
    valueLabeledEdit->clear();
    communityLabeledEdit->setText(QStringLiteral("public"));
    browserGet_ = browserSet_ = false;
    browser_.advance();
    setBrowserBusy(browserBusy_);
}

void TmanageForm::setBrowserBusy(bool busy)
{
    browserBusy_ = busy;
    getButton->setEnabled(browserGet_ && !busy);
    setButton->setEnabled(browserSet_ && !busy);
}

void TmanageForm::LoadMIBBrowserSheet()
{
    MIBTreeView->clear();
    clearMIBBrowserSheet();
    const ISnmpMib& m = mib();
    const MibNodeList& nodes = m.nodes();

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
    const QString aName = m.nameOf(a);
    if (nodes.count() == 1) {
        new QTreeWidgetItem(new QTreeWidgetItem(MIBTreeView, {aName}), {aName});
        return;
    }
    QString last = nodes.next(a).oid;
    QString lastName = m.nameOf(last);
    QTreeWidgetItem* group = addGroup(aName, lastName);
    try {
        for (int i = 0; i < nodes.count() - 2; ++i) {
            const QString c = nodes.next(last).oid;
            const QString cName = m.nameOf(c);
            if (prefixSize(cName, lastName) >= 2) {
                new QTreeWidgetItem(group, {cName});
                last = c;
                lastName = cName;
            } else {
                const QString d = nodes.next(c).oid;
                const QString dName = m.nameOf(d);
                group = addGroup(cName, dName);
                last = d;
                lastName = dName;
            }
        }
    } catch (const std::exception&) {
    }
}

void TmanageForm::MIBTreeViewClick()
{
    const QTreeWidgetItem* item = MIBTreeView->currentItem();
    if (!item)
        return;
    const ISnmpMib& m = mib();
    const QString oid = m.oidOf(item->text(0));
    if (oid.isEmpty() || oid == QStringLiteral(" ")) {
        clearMIBBrowserSheet();
        return;
    }
    try {
        const int index = m.nodes().indexOf(oid);
        if (index == -1) {
            clearMIBBrowserSheet();
            return;
        }
        const MibNode node = m.nodes().item(index);
        nameLabeledEdit->setText(node.name);
        OIDLabeledEdit->setText(node.oid);
        descrMemo->clear();
        descrMemo->setPlainText(node.description);
        valueLabeledEdit->clear();
        const AccessView access = accessView(node.access);
        accessLabeledEdit->setText(access.text);
        browserGet_ = access.get;
        browserSet_ = access.set;
        browser_.advance();
        setBrowserBusy(browserBusy_);
        valueLabeledEdit->setReadOnly(!access.set);
        const TypeView type = typeView(node.type);
        typeLabeledEdit->setText(type.text);
        setValueType = type.valueType;
    } catch (const std::exception&) {
        clearMIBBrowserSheet();
    }
}

// Get and Set run as jobs; both buttons stay disabled until the answer is in.
void TmanageForm::getButtonClick()
{
    const std::string address = toBytes(manageIP);
    const std::string oid = toBytes(OIDLabeledEdit->text() + QStringLiteral(".0"));
    const std::string community = toBytes(communityLabeledEdit->text());
    const std::int32_t version = manageVersion;
    // The value belongs to the node clicked; the end frees the buttons whatever was clicked since.
    const Stamp sameNode = browser_.stamp();
    setBrowserBusy(true);
    jobs_.start(
        [=, this](Job& job) {
            const QString value = fromBytes(stationSnmp().get(address, oid, community, version));
            job.post(sameNode, [this, value] { valueLabeledEdit->setText(value); });
        },
        [this](bool) { setBrowserBusy(false); });
}

void TmanageForm::setButtonClick()
{
    const QString device = manageIP;
    const std::string address = toBytes(manageIP);
    const std::string community = toBytes(communityLabeledEdit->text());
    const std::string oid = toBytes(OIDLabeledEdit->text() + QStringLiteral(".0"));
    const std::string value = toBytes(valueLabeledEdit->text());
    const std::uint8_t type = setValueType;
    const std::int32_t version = manageVersion;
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
