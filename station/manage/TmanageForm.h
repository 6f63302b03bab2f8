#pragma once

#include "core/Job.h"
#include "core/StationForm.h"
#include "manage/TableWalks.h"
#include "mib/MibNode.h"

#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <cstdint>
#include <functional>
#include <memory>

class GraphWindows;
class QAction;
class QLabel;
class QLineEdit;
class QModelIndex;
class QRadioButton;
class QStackedWidget;
class QTableView;
class QTreeView;
class MibTree;
class MibNodeList;
class MibTreeModel;
class WalkResultModel;
class TableResultModel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TLabeledEdit;
class TStringGrid;
class TrapOptionsSheet;
class ISnmpMib;

// "Manage device": the MIB browser, five tabs that walk the device's standard tables, and the
// trap options of the device `manageIP`. Table fills and the browser's Get and Set run as jobs; a
// fill shows its progress on its tab and can be stopped. What a job shows belongs to what it was
// started for: a fill's rows to that fill of its tab, a Get's value to the node clicked, a Set's
// status box (which names the device) to the device managed; when the operator has moved on, they
// are dropped.
class TmanageForm : public StationForm {
    Q_OBJECT
public:
    explicit TmanageForm(QWidget* parent = nullptr);
    ~TmanageForm() override;

    // The device the window works on (dotted IPv4 text).
    QString manageIP;
    // The SNMP version of the device managed (0: SNMPv1, 1: SNMPv2c).
    std::int32_t manageVersion = 0;

    // The Manage button: the window works on `ip` from now on. For a device other than the one
    // shown, running fills stop, the tables are emptied, an open cell editor closes and the trap
    // options show the new device's rules, so nothing of one device is written to another.
    void manageDevice(const QString& ip, std::int32_t snmpVersion = 0);
    // A fill, Get or Set of the window has not finished yet.
    bool busy() const { return jobs_.busy() || browserJobs_.busy(); }
    // Asks running fills, and a walk or table read of the browser, to stop after their request in
    // flight; what they read stays.
    void stopFills();

    void FormActivate() override;
    void PageControlChange();
    void okButtonClick();
    void cancelButtonClick();
    void clearListBoxes();

    // MIB browser. The OID tree is rebuilt when the loaded MIBs have changed since it was built;
    // the "By name" grouping likewise.
    void LoadMIBBrowserSheet();
    void clearMIBBrowserSheet();
    void MIBTreeViewClick();
    void MIBOidTreeViewClick(const QModelIndex& index);
    // Shows the OID tree (true) or the grouping by name.
    void showOidTree(bool oidTree);
    // Find: the next (or previous) match of the find edit's text; a new text starts a new search.
    void findButtonClick(bool forward = true);
    void getButtonClick();
    void setButtonClick();
    // Walk of the selected node's subtree into the walk results; Table view of the selected table.
    void walkButtonClick();
    void tableButtonClick();
    void refreshTableButtonClick();
    void stopBrowserButtonClick();
    void copyWalkButtonClick();
    void saveWalkButtonClick();
    // A result row or cell picked: its column node is shown with the instance filled in.
    void walkResultClick(const QModelIndex& index);
    void tableResultClick(const QModelIndex& index);
    // Double-click on a table view cell: the cell editor on that instance.
    void tableResultDblClick(const QModelIndex& index);
    // The OID tree shown (built from the loaded MIBs).
    const MibTree& mibTree() const;

    // Table tabs.
    void loadInterfacesSheet();
    void loadAddressTableSheet();
    void loadRoutingTableSheet();
    void loadDiskDrivesSheet();
    void loadTaskListSheet();
    // Cell editor: opens "SNMP Set" on the object behind the grid's current cell.
    void stringGridDblClick(TStringGrid* grid);
    // "Graph" (button and context menu of the interfaces grid): a live traffic graph window for
    // each selected interface.
    void graphButtonInterfacesClick();

    QTabWidget* PageControl;
    QWidget* mibBrowserTabSheet;
    QWidget* InterfacesTabSheet;
    QWidget* addressTableTabSheet;
    QWidget* routingTableTabSheet;
    QWidget* diskDrivesTabSheet;
    QWidget* taskListTabSheet;
    TrapOptionsSheet* trapOptionsTabSheet;

    QRadioButton* oidTreeRadioButton;
    QRadioButton* byNameRadioButton;
    QStackedWidget* mibTreeStack;
    QTreeView* MIBOidTreeView;
    MibTreeModel* mibTreeModel;
    QTreeWidget* MIBTreeView;      // the grouping by name
    QLineEdit* findEdit;
    QPushButton* findButton;
    QPushButton* findPreviousButton;
    QLabel* findLabel;
    TLabeledEdit* moduleLabeledEdit;
    TLabeledEdit* statusLabeledEdit;
    TLabeledEdit* unitsLabeledEdit;
    TLabeledEdit* indexLabeledEdit;
    QPlainTextEdit* syntaxMemo;
    TLabeledEdit* instanceLabeledEdit;
    QPushButton* walkButton;
    QPushButton* tableButton;
    QPushButton* stopBrowserButton;
    QLabel* browserProgressLabel;
    QTabWidget* resultTabs;
    QTableView* walkResultView;
    WalkResultModel* walkResults;
    QPushButton* copyWalkButton;
    QPushButton* saveWalkButton;
    QTableView* tableResultView;
    TableResultModel* tableResults;
    QLabel* tableLabel;
    QPushButton* refreshTableButton;
    TLabeledEdit* nameLabeledEdit;
    TLabeledEdit* OIDLabeledEdit;
    TLabeledEdit* typeLabeledEdit;
    TLabeledEdit* accessLabeledEdit;
    QPlainTextEdit* descrMemo;
    TLabeledEdit* communityLabeledEdit;
    TLabeledEdit* valueLabeledEdit;
    QPushButton* getButton;
    QPushButton* setButton;
    // The value tag the browser's Set sends, the BER type of the last clicked node's syntax.
    std::uint8_t setValueType = 4;

    QLineEdit* communityEditInterfaces;
    QLineEdit* communityEditAddressTable;
    QLineEdit* communityEditRoutingTable;
    QLineEdit* communityEditDiskDrives;
    QLineEdit* communityEditTaskList;
    QPushButton* showButtonInterfaces;
    QPushButton* showButtonAddressTable;
    QPushButton* showButtonRoutingTable;
    QPushButton* showButtonDiskDrives;
    QPushButton* showButtonTaskList;
    // Stop and the progress text ("Reading interfaces... 37 rows") of each table tab.
    QPushButton* stopButtonInterfaces;
    QPushButton* stopButtonAddressTable;
    QPushButton* stopButtonRoutingTable;
    QPushButton* stopButtonDiskDrives;
    QPushButton* stopButtonTaskList;
    QLabel* progressLabelInterfaces;
    QLabel* progressLabelAddressTable;
    QLabel* progressLabelRoutingTable;
    QLabel* progressLabelDiskDrives;
    QLabel* progressLabelTaskList;
    TStringGrid* interfacesStringGrid;
    TStringGrid* addressTableStringGrid;
    TStringGrid* routingTableStringGrid;
    TStringGrid* diskDrivesStringGrid;
    TStringGrid* taskListStringGrid;
    QPushButton* graphButtonInterfaces;
    QAction* graphActionInterfaces;

    QPushButton* okButton;
    QPushButton* cancelButton;

private:
    // One table tab and its fill.
    struct TableTab {
        QWidget* page = nullptr;
        QLineEdit* community = nullptr;
        QPushButton* show = nullptr;
        QPushButton* stop = nullptr;
        QLabel* progress = nullptr;
        TStringGrid* grid = nullptr;
        QString reading; // "interfaces", as the progress text names the table
        std::function<void(const WalkPeer&, WalkTarget&)> walk;
        Generation shown; // a new one with every fill and device: the grid takes only the latest fill's writes
        JobRef running;   // that fill
    };
    QWidget* tableTab(TableTab& tab, const char* pageName, const char* suffix, const QString& labelCaption, const char* gridName,
                      int columns, const QString& reading, std::function<void(const WalkPeer&, WalkTarget&)> walk);
    void startFill(TableTab& tab);
    // The end of a fill: the tab's status text, and the box of a failure.
    void fillEnded(TableTab& tab, const QString& status, const QString& failure);
    // "ifDescr.3" for an OID the loaded MIBs name, else the OID.
    QString oidName(const QString& oid) const;
    void buildMibBrowserTab();
    void setBrowserBusy(bool busy);
    // Fills the fields for a node (nullptr: an unnamed arc, which clears them), with an instance.
    // Fills the fields for a node of the list `nodes`: its definition, or only its name and OID for
    // an arc no loaded module names (node nullptr). For a column the instance goes into Instance.
    void showNode(const std::shared_ptr<const MibNodeList>& nodes, const MibNode* node, const QString& oid,
                  const QString& name, const QString& instance = QString());
    void showTreeNode(int treeNode, const QString& instance = QString());
    void selectTreeNode(int treeNode);
    void rebuildMibTrees();
    // The OID of the instance Get and Set work on; empty (after telling the operator) when a
    // column has no instance yet.
    QString instanceOid();
    void startBrowserRead(const QString& oid, const MibNode* tableEntry);
    void updateBrowserButtons();
    ISnmpMib& mib() const;
    // An information box of this window.
    void information(const QString& text);
    void setStatus(const QString& text);

    std::array<TableTab, 5> tables_;
    // The GetBulk size that works with the device shown, shared by its fills; new for each device.
    std::shared_ptr<BulkSize> bulkSize_ = std::make_shared<BulkSize>(bulkRepetitions);
    // Get and Set as the last node click allows them, and a request of the browser in flight.
    bool browserGet_ = false;
    bool browserSet_ = false;
    bool browserBusy_ = false;
    // The value edit shows a Get's bytes in hexadecimal: a Set writes the bytes the text names.
    bool valueInHex_ = false;
    // A new one with every node click, clear and device change: a Get's answer for an earlier
    // state is not shown.
    Generation browser_;
    // A new one with every device change.
    Generation device_;
    // The OID the fields show (a walk starts there), and the node when a loaded module defines it.
    QString browserOid_;
    // The node the fields show, when a loaded module defines it.
    std::unique_ptr<MibNode> shownNode_;
    std::shared_ptr<const MibNodeList> shownList_; // the list it came from
    // The loaded nodes the trees were last built from (the OID tree may still be on its way).
    std::shared_ptr<const MibNodeList> treeNodes_;
    bool selecting_ = false; // the program moves the OID tree's selection
    // The last search and where in its matches the selection is.
    QString findText_;
    std::vector<int> findMatches_;
    QString findInstance_;
    int findAt_ = -1;
    // The row of the table shown (for Refresh).
    std::unique_ptr<MibNode> tableEntry_;
    Jobs jobs_;
    // The browser's walks, table reads and tree builds. A new read or another device passes the
    // reads' generation, a newer build the builds', so what an earlier job hands over is dropped.
    Jobs browserJobs_;
    Generation browserReads_;
    Generation treeBuilds_;
    JobRef browserRead_;
    std::unique_ptr<GraphWindows> graphs_;
};

// prefixSize(a, b): how many leading characters a and b share before a's first capital letter.
int prefixSize(const QString& a, const QString& b);
