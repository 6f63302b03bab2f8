#pragma once

// The device info dialog: the six MIB-II system objects of one device by SNMP and the time to live
// and round-trip time of one echo, asked again every time the dialog becomes active. The asking
// runs as a job; its answers are stamped with the dialog's generation, which every handover,
// activation and OK starts anew, so the fields show only answers for the device shown, from its
// latest asking. A handover (the dialog opened for a device) clears every field.

#include "core/Job.h"
#include "core/StationForm.h"
#include "protocol/TIdIcmpClient.h"

class QGroupBox;
class QPushButton;
class TLabeledEdit;

class TinfoForm : public StationForm {
    Q_OBJECT
public:
    explicit TinfoForm(QWidget* parent = nullptr);

    // The values the dialog reads when it is activated; every field is cleared.
    void handOver(const QString& address, bool snmp, bool icmp, const QString& community);

    void FormActivate() override;
    // The asking of an activation has not finished yet.
    bool busy() const { return jobs_.busy(); }
    // Shows the answer of the dialog's echo.
    void ICMPClientReply(TIdIcmpClient& ASender, const TReplyStatus& AReplyStatus);
    void okButtonClick();

    QString deviceAddress;
    QString deviceCommunity;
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
    // The dialog's own echo client settings; its time-out is a fixed 500 ms, not the ICMP option.
    // Each asking echoes on a client of its own with these settings.
    TIdIcmpClient ICMPClient;

private:
    void clearEdits();

    Generation shown_;
    Jobs jobs_;
};
