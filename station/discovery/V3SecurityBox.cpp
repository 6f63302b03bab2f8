/*
 * Builds the group box for SNMPv3 settings and turns its fields into a checked profile. The
 * constructor fills the combo boxes with the enum value as item data, and reading goes through
 * that data rather than the item's position. The active flag and the chosen level together decide
 * which fields are enabled. profile() reads disabled fields too, so it drops what the level does
 * not use before handing the profile out.
 */
#include "discovery/V3SecurityBox.h"

#include "core/Prompts.h"
#include "core/TextBytes.h"
#include "protocol/TSNMPInfo.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

namespace {

QLineEdit* passwordEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// The size goes along because a string_view need not end in a zero byte.
QString protocolName(std::string_view name)
{
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace

QStringList snmpVersionChoices()
{
    return {QStringLiteral("v1"), QStringLiteral("v2c"), QStringLiteral("v3")};
}

// Any index but 1 and 2 gives v1, including the -1 of a combo box without a selection.
std::int32_t snmpVersionOfChoice(int index)
{
    return index == 2 ? SnmpVersion::V3 : index == 1 ? SnmpVersion::V2c : SnmpVersion::V1;
}

V3SecurityBox::V3SecurityBox(QWidget* parent) : QGroupBox(QStringLiteral("SNMPv3"), parent)
{
    setObjectName(QStringLiteral("v3SecurityBox"));
    userName = new QLineEdit(this);
    userName->setObjectName(QStringLiteral("v3UserNameEdit"));
    userName->setMaxLength(32);
    level = new QComboBox(this);
    level->setObjectName(QStringLiteral("v3LevelBox"));
    for (SecurityLevel l : {SecurityLevel::noAuthNoPriv, SecurityLevel::authNoPriv, SecurityLevel::authPriv})
        level->addItem(protocolName(securityLevelName(l)), int(l));
    level->setCurrentIndex(2);
    authProtocol = new QComboBox(this);
    authProtocol->setObjectName(QStringLiteral("v3AuthProtocolBox"));
    for (AuthProtocol a : {AuthProtocol::md5, AuthProtocol::sha1, AuthProtocol::sha224, AuthProtocol::sha256,
                           AuthProtocol::sha384, AuthProtocol::sha512})
        authProtocol->addItem(protocolName(authProtocolName(a)), int(a));
    // Found by its value, so the default survives a change in the order of the list above.
    authProtocol->setCurrentIndex(authProtocol->findData(int(AuthProtocol::sha256)));
    authPassphrase = passwordEdit(QStringLiteral("v3AuthPassEdit"), this);
    privProtocol = new QComboBox(this);
    privProtocol->setObjectName(QStringLiteral("v3PrivProtocolBox"));
    for (PrivProtocol p : {PrivProtocol::des, PrivProtocol::aes128, PrivProtocol::aes192, PrivProtocol::aes256})
        if (privProtocolAvailable(p))
            privProtocol->addItem(protocolName(privProtocolName(p)), int(p));
    privProtocol->setCurrentIndex(privProtocol->findData(int(PrivProtocol::aes128)));
    privPassphrase = passwordEdit(QStringLiteral("v3PrivPassEdit"), this);
    contextName = new QLineEdit(this);
    contextName->setObjectName(QStringLiteral("v3ContextEdit"));

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("User name"), userName);
    form->addRow(QStringLiteral("Security level"), level);
    form->addRow(QStringLiteral("Authentication"), authProtocol);
    form->addRow(QStringLiteral("Auth. passphrase"), authPassphrase);
    form->addRow(QStringLiteral("Privacy"), privProtocol);
    form->addRow(QStringLiteral("Priv. passphrase"), privPassphrase);
    form->addRow(QStringLiteral("Context name"), contextName);
    // Connected only after the preselection above, so levelChanged does not run before the edits
    // it touches exist.
    connect(level, &QComboBox::currentIndexChanged, this, [this] { levelChanged(); });
    setActive(false);
}

// Enabling the group leaves the protocol and passphrase fields as they were last set one by one,
// so levelChanged runs after it.
void V3SecurityBox::setActive(bool active)
{
    active_ = active;
    setEnabled(active);
    levelChanged();
}

// With authNoPriv on an active box the two authentication fields are enabled and the two privacy
// fields are not; on an inactive box all four are off.
void V3SecurityBox::levelChanged()
{
    const auto l = SecurityLevel(level->currentData().toInt());
    const bool auth = active_ && l != SecurityLevel::noAuthNoPriv;
    const bool priv = active_ && l == SecurityLevel::authPriv;
    authProtocol->setEnabled(auth);
    authPassphrase->setEnabled(auth);
    privProtocol->setEnabled(priv);
    privPassphrase->setEnabled(priv);
}

// Reports only the first problem found, in one box, and returns null; the caller gets either a
// complete profile or nothing.
std::shared_ptr<const SnmpV3Profile> V3SecurityBox::profile()
{
    auto p = std::make_shared<SnmpV3Profile>();
    p->userName = toBytes(userName->text());
    p->level = SecurityLevel(level->currentData().toInt());
    p->auth = AuthProtocol(authProtocol->currentData().toInt());
    p->authPassphrase = toBytes(authPassphrase->text());
    p->priv = PrivProtocol(privProtocol->currentData().toInt());
    p->privPassphrase = toBytes(privPassphrase->text());
    p->contextName = toBytes(contextName->text());
    QString problem;
    // Sizes here count the bytes toBytes made, while the edit's limit of 32 counts QString
    // characters.
    if (p->userName.empty() || p->userName.size() > 32)
        problem = QStringLiteral("Type the SNMPv3 user name (1 to 32 characters).");
    else if (p->level != SecurityLevel::noAuthNoPriv && p->authPassphrase.size() < minPassphraseLength)
        problem = QStringLiteral("The authentication passphrase needs at least %1 characters.").arg(minPassphraseLength);
    else if (p->level == SecurityLevel::authPriv && p->privPassphrase.size() < minPassphraseLength)
        problem = QStringLiteral("The privacy passphrase needs at least %1 characters.").arg(minPassphraseLength);
    else if (p->contextName.size() > 32)
        problem = QStringLiteral("The context name has at most 32 characters.");
    if (!problem.isEmpty()) {
        prompts().information(problem);
        return nullptr;
    }
    // Runs after the checks: a passphrase typed before the level was lowered is still in its
    // disabled edit. At authNoPriv the privacy half is wiped, at noAuthNoPriv both halves are.
    if (p->level != SecurityLevel::authPriv) {
        p->priv = PrivProtocol::none;
        p->privPassphrase.wipe();
    }
    if (p->level == SecurityLevel::noAuthNoPriv) {
        p->auth = AuthProtocol::none;
        p->authPassphrase.wipe();
    }
    return p;
}

void V3SecurityBox::clearPassphrases()
{
    authPassphrase->clear();
    privPassphrase->clear();
}
