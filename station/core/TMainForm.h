#pragma once

#include "core/DeviceRegistry.h"
#include "core/StationForm.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class ListGrid;
class DeviceListModel;
class TrapGrid;
class TrapObject;
class TrapJournal;
class TAgent;
class MibLibrary;
class TIdSNMP;
class GetTrapThread;
class TrapUsers;
class TnetworkMapForm;

// The station's main window: the device list, the trap list, the buttons that open every other
// window, the status line and the polling timer.
class TMainForm : public StationForm {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Start-up and close sequences.
    void FormCreate();
    void FormClose();

    // Status line (GUI thread; work hands its texts over as job steps).
    void setStatus(const QString& text);

    // Device registry; addDevice may be called from any thread.
    void addDevice(const QString& IP, bool SNMP, bool ICMP, const QString& type, const QString& name,
                   const QString& community, const QString& status, const QString& vendor,
                   std::int32_t snmpVersion = 0);
    int deviceExists(const QString& IP) const;
    void clearStringGrid();
    DeviceRegistry& registry() { return registry_; }

    // Options and polling.
    void loadOptions();
    void setPollingTimerInterval(int seconds);
    void TimerTimer();

    // Operator actions.
    void exitButtonClick();
    // The Exit question, naming the listed traps not saved; true for Yes.
    bool confirmExit();
    void scanIPrangeButtonClick();
    void scanWithSeedButtonClick();
    // Shows the network map (made at the first click).
    void networkMapButtonClick();
    void addDeviceButtonClick();
    void optionsButtonClick();
    void helpButtonClick();
    void aboutButtonClick();
    void StringGridClick();
    void StringGridDblClick();
    void showDeviceInfo();
    void removeDeviceButtonClick();
    void clearButtonClick();
    void manageButtonClick();

    // MIB files (defined with the MIB library).
    void loadMIBs();
    void loadMIBButtonClick();
    void viewMIBsButtonClick();
    QString getNameFromOID(const QString& OID);
    QString getOIDFromName(const QString& name);

    // Traps (defined with the trap receiver).
    // Lists a batch of received traps after those listed (GUI thread); takes the records. `dropped`:
    // the traps dropped so far because the receiver's queues were full.
    void listTraps(std::vector<std::unique_ptr<TrapObject>>& batch, std::uint64_t dropped = 0);
    void trapGridDblClick();
    void showTrapInfo();
    void clearTrapInfo();
    void clearTrapsButtonClick();

    // Databases (defined with the device and trap databases).
    void saveButtonClick();
    void saveDevices(const QString& fileName);
    void loadDevicesButtonClick();
    void trapSaveButtonClick();
    void saveTraps(const QString& fileName);

    // File dialog filters.
    static const QString SaveDialogFilter;
    static const QString DeviceOpenDialogFilter;
    static const QString MIBOpenDialogFilter;

    QGroupBox* scanNetGroupBox;
    QPushButton* scanIPrangeButton;
    QPushButton* scanWithSeedButton;
    QPushButton* networkMapButton;
    TnetworkMapForm* networkMapForm = nullptr;
    QGroupBox* MIBsGroupBox;
    QPushButton* loadMIBButton;
    QPushButton* viewMIBsButton;
    QGroupBox* helpGroupBox;
    QPushButton* helpButton;
    QPushButton* aboutButton;
    QGroupBox* resultsGroupBox;
    ListGrid* StringGrid;
    QPushButton* saveButton;
    QPushButton* loadDevicesButton;
    QPushButton* clearButton;
    QPushButton* addDeviceButton;
    QPushButton* removeDeviceButton;
    QPushButton* optionsButton;
    QPushButton* manageButton;
    QGroupBox* trapsGroupBox;
    TrapGrid* trapGrid;
    QPushButton* trapSaveButton;
    QPushButton* clearTrapsButton;
    QLabel* statusLabel;
    QPushButton* exitButton;
    QTimer* Timer;

    // The hosted MIB component and the list of MIB files.
    TAgent* Manager = nullptr;
    MibLibrary* mibLibrary = nullptr;
    QString MIBsFile;

    // The trap receiver and its client (the receiver's own), and the journal of the listed traps.
    TIdSNMP* trapSNMP = nullptr;
    GetTrapThread* getTrapThread = nullptr;
    TrapJournal* trapJournal = nullptr;
    // The station's SNMPv3 engine for traps and informs, with the trap users of the options.
    TrapUsers* trapUsers = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildControls();
    // Pieces of the start-up and close sequences that live with their subsystems.
    void createMibComponent();
    void closeMibComponent();
    void destroyMibComponent();
    void startTrapReceiver();
    void stopTrapReceiver();
    void startTrapEngine();
    void openTrapJournal();
    void offerJournalTraps(int traps, std::int64_t lastSeq);
    void closeTrapJournal();
    void stopRangeScan();

    DeviceRegistry registry_;
    DeviceListModel* devices_ = nullptr;
    bool closed_ = false;
    // While the traps of the journal are offered: the compact records of those received meanwhile,
    // listed after the answer.
    std::optional<std::string> heldTraps_;
    // Listed traps written by the last trap save (the list's first ones); 0 after a clear.
    int savedTraps_ = 0;
};
