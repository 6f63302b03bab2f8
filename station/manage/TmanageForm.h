#pragma once

#include "core/StationForm.h"

#include <QString>
#include <cstdint>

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

// "Manage device": the MIB browser, five tabs that walk the device's standard tables, and the
// trap options of the device `manageIP`.
class TmanageForm : public StationForm {
    Q_OBJECT
public:
    explicit TmanageForm(QWidget* parent = nullptr);

    // The device the window works on (dotted IPv4 text).
    QString manageIP;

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
    TStringGrid* interfacesStringGrid;
    TStringGrid* addressTableStringGrid;
    TStringGrid* routingTableStringGrid;
    TStringGrid* diskDrivesStringGrid;
    TStringGrid* taskListStringGrid;

    QPushButton* okButton;
    QPushButton* cancelButton;

private:
    QWidget* tableTab(const char* name, const QString& labelCaption, const char* editName, const char* buttonName,
                      const char* gridName, int columns, QLineEdit*& edit, QPushButton*& button, TStringGrid*& grid);
    void buildMibBrowserTab();
    ISnmpMib& mib() const;
    // An information box of this window.
    void information(const QString& text);
    void setStatus(const QString& text);
};

// prefixSize(a, b): how many leading characters a and b share before a's first capital letter.
int prefixSize(const QString& a, const QString& b);
