#pragma once

// The IP range scan window. It also owns the station's shared SNMP operations and ICMP client,
// publishes the SNMP operations and the probes, and owns the polling passes.

#include "discovery/DeviceProbe.h"
#include "discovery/PollingThread.h"
#include "discovery/ScanWindow.h"

#include <QString>
#include <array>
#include <string>

class TscanIPrangeForm : public ScanWindow {
    Q_OBJECT
public:
    explicit TscanIPrangeForm(QWidget* parent = nullptr);

    // SNMP operations on the shared client; each runs whole and alone, from any thread.
    std::string SNMPGet(const std::string& address, const std::string& oid, const std::string& community);
    GetNextResult SNMPGetNext(const std::string& address, const std::string& oid, const std::string& community);
    std::string SNMPSet(const std::string& address, const std::string& community, const std::string& oid,
                        const std::string& value, std::uint8_t type);

    // Probes, from any thread; devices that answer reach the main window's registry.
    // A v2c probe falls back to SNMPv1 when the address does not answer in SNMPv2c.
    void SNMPrequest(const QString& address, const QString& community, std::int32_t version = 0);
    void ICMPrequest(const QString& address);
    void ICMPClientReply(TIdIcmpClient& ASender, const TReplyStatus& AReplyStatus);
    QString findVendorFromOID(const QString& oid);
    QString findNodeType(const QString& address, const QString& community, const QString& name);
    // The local machine's IPv4 address; throws when the host name does not resolve.
    QString getMyIP();

    SnmpOperations& snmpOperations() { return probe_.operations(); }
    TIdSNMP& SNMPClient() { return probe_.operations().SNMPClient; }
    TIdIcmpClient& ICMPClient() { return probe_.icmpClient(); }
    DeviceProbe& probe() { return probe_; }
    // The polling passes and the probes of loaded device lists.
    DevicePolling& polling() { return polling_; }

    // Window handlers.
    void FormActivate() override;
    void IPEditChange(QLineEdit* sender);
    void toEditClick(QLineEdit* sender);
    void protocolRadioGroupClick() { protocolClick(); }
    void startButtonClick();
    void StopButtonClick() { stopClick(); }

    QGroupBox* IPrangeGroupBox;
    std::array<QLineEdit*, 4> fromEdits;
    std::array<QLineEdit*, 4> toEdits;
    QLineEdit*& byte1fromEdit = fromEdits[0];
    QLineEdit*& byte2fromEdit = fromEdits[1];
    QLineEdit*& byte3fromEdit = fromEdits[2];
    QLineEdit*& byte4fromEdit = fromEdits[3];
    QLineEdit*& byte1toEdit = toEdits[0];
    QLineEdit*& byte2toEdit = toEdits[1];
    QLineEdit*& byte3toEdit = toEdits[2];
    QLineEdit*& byte4toEdit = toEdits[3];
    QGroupBox* communityGroupBox;
    QLineEdit* comStringEdit;
    TRadioGroup* protocolRadioGroup;
    QPushButton* startButton;
    QPushButton* StopButton;
    QProgressBar* ProgressBar;

private:
    DeviceProbe probe_;
    DevicePolling polling_;
};
