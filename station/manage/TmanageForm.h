#pragma once

#include "core/Job.h"
#include "core/StationForm.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TLabeledEdit;
class TStringGrid;
class TrapOptionsSheet;
class ISnmpMib;
class WalkTarget;
struct WalkPeer;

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
    bool busy() const { return jobs_.busy(); }
    // Asks running fills to stop after their request in flight; what they read stays.
    void stopFills();

    void FormActivate() override;
    void PageControlChange();
    void okButtonClick();
    void cancelButtonClick();
    void clearListBoxes();

    // MIB browser.
    void LoadMIBBrowserSheet();
    void clearMIBBrowserSheet();
    void MIBTreeViewClick();
    void getButtonClick();
    void setButtonClick();

    // Table tabs.
    void loadInterfacesSheet();
    void loadAddressTableSheet();
    void loadRoutingTableSheet();
    void loadDiskDrivesSheet();
    void loadTaskListSheet();
    // Cell editor: opens "SNMP Set" on the object behind the grid's current cell.
    void stringGridDblClick(TStringGrid* grid);

    QTabWidget* PageControl;
    QWidget* mibBrowserTabSheet;
    QWidget* InterfacesTabSheet;
    QWidget* addressTableTabSheet;
    QWidget* routingTableTabSheet;
    QWidget* diskDrivesTabSheet;
    QWidget* taskListTabSheet;
    TrapOptionsSheet* trapOptionsTabSheet;

    QTreeWidget* MIBTreeView;
    TLabeledEdit* nameLabeledEdit;
    TLabeledEdit* OIDLabeledEdit;
    TLabeledEdit* typeLabeledEdit;
    TLabeledEdit* accessLabeledEdit;
    QPlainTextEdit* descrMemo;
    TLabeledEdit* communityLabeledEdit;
    TLabeledEdit* valueLabeledEdit;
    QPushButton* getButton;
    QPushButton* setButton;
    // The value tag the browser's Set sends (2 INTEGER, 4 OCTET STRING), from the last node click.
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
    void fillEnded(TableTab& tab, bool stopped, int rows, const QString& failure);
    void buildMibBrowserTab();
    void setBrowserBusy(bool busy);
    ISnmpMib& mib() const;
    // An information box of this window.
    void information(const QString& text);
    void setStatus(const QString& text);

    std::array<TableTab, 5> tables_;
    // Get and Set as the last node click allows them, and a request of the browser in flight.
    bool browserGet_ = false;
    bool browserSet_ = false;
    bool browserBusy_ = false;
    // A new one with every node click, clear and device change: a Get's answer for an earlier
    // state is not shown.
    Generation browser_;
    // A new one with every device change.
    Generation device_;
    Jobs jobs_;
};

// prefixSize(a, b): how many leading characters a and b share before a's first capital letter.
int prefixSize(const QString& a, const QString& b);
