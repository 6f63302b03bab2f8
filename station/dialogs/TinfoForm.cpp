#include "dialogs/TinfoForm.h"

TinfoForm::TinfoForm(QWidget* parent)
    : StationForm(QStringLiteral("Device info"), 320, 248, parent)
{
}

void TinfoForm::handOver(const QString& address, bool snmp, bool icmp, const QString& community)
{
    deviceAddress = address;
    deviceSNMP = snmp;
    deviceICMP = icmp;
    deviceCommunity = community;
}
