#pragma once

// The SNMPv3 fields of the Add device dialog and the scan windows: user name, security level,
// authentication and privacy protocols with their passphrases (password edits) and an optional
// context name. Enabled while "v3" is the chosen SNMP version.

#include "protocol/SnmpV3Devices.h"

#include <QGroupBox>
#include <QStringList>
#include <cstdint>
#include <memory>

class QComboBox;
class QLineEdit;

// The items of an "SNMP version" choice ("v1", "v2c", "v3") and the message version of each.
QStringList snmpVersionChoices();
std::int32_t snmpVersionOfChoice(int index);

class V3SecurityBox : public QGroupBox {
    Q_OBJECT
public:
    explicit V3SecurityBox(QWidget* parent = nullptr);

    // What the fields say, checked: a user name of 1 to 32 characters, passphrases of at least 8
    // characters for the levels that use them. Bad input gets a box naming the field and nothing.
    std::shared_ptr<const SnmpV3Profile> profile();
    // Enables the fields (the version choice is "v3"), each as the security level needs it.
    void setActive(bool active);
    // Empties the passphrase edits: the work they were typed for has made its keys.
    void clearPassphrases();

    QLineEdit* userName;
    QComboBox* level;
    QComboBox* authProtocol;
    QLineEdit* authPassphrase;
    QComboBox* privProtocol;
    QLineEdit* privPassphrase;
    QLineEdit* contextName;

private:
    void levelChanged();
    bool active_ = false;
};
