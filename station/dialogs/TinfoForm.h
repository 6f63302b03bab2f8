#pragma once

#include "core/StationForm.h"

class TinfoForm : public StationForm {
    Q_OBJECT
public:
    explicit TinfoForm(QWidget* parent = nullptr);

    // The values the dialog reads when it is activated.
    void handOver(const QString& address, bool snmp, bool icmp, const QString& community);

    QString deviceAddress;
    QString deviceCommunity;
    bool deviceSNMP = false;
    bool deviceICMP = false;
};
