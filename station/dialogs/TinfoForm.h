#pragma once

// The device info dialog: the six MIB-II system objects of one device by SNMP and the time to live
// and round-trip time of one echo, asked again every time the dialog becomes active.

#include "core/StationForm.h"

#include <cstdint>
#include "manage/DeviceJobs.h"
#include "protocol/TIdIcmpClient.h"

class QGroupBox;
class QPushButton;
class TLabeledEdit;

class TinfoForm : public StationForm {
    Q_OBJECT
public:
    explicit TinfoForm(QWidget* parent = nullptr);

    // The values the dialog reads when it is activated.
    void handOver(const QString& address, bool snmp, bool icmp, const QString& community, std::int32_t version = 0);

    ~TinfoForm() override;

    void FormActivate() override;
    // The probes of an activation have not finished yet (they run on a worker thread).
    bool busy() const { return jobs_.busy(); }
    // One echo to the address (on the probe's worker thread).
    void ICMPrequest(const std::string& address);
    void ICMPClientReply(TIdIcmpClient& ASender, const TReplyStatus& AReplyStatus);
    void okButtonClick();

    QString deviceAddress;
    QString deviceCommunity;
    std::int32_t deviceVersion = 0; // SNMPv3 devices are asked in v3, all others in v1
    bool deviceSNMP = false;
    bool deviceICMP = false;

    QGroupBox* SNMPGroupBox;
    TLabeledEdit* nameLabeledEdit;
    TLabeledEdit* descriptionLabeledEdit;
    TLabeledEdit* locationLabeledEdit;
    TLabeledEdit* oidLabeledEdit;
    TLabeledEdit* contactLabeledEdit;
    TLabeledEdit* upTimeLabeledEdit;
    QGroupBox* ICMPGroupBox;
    TLabeledEdit* ttlLabeledEdit;
    TLabeledEdit* rttLabeledEdit;
    QPushButton* okButton;
    // The dialog's own echo client; its time-out is a fixed 500 ms, not the ICMP option.
    TIdIcmpClient ICMPClient;

private:
    // Runs the echo and the six gets on a worker; their answers fill the edits afterwards.
    void probe();
    int probe_ = 0; // changes with every activation: answers of an earlier one are not shown
    bool rerun_ = false;
    DeviceJobs jobs_;
};
