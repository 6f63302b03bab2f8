/*
 * Edits a private copy of the station's trap users inside a group box. load() copies in the users
 * and the station's engine ID and resets the change flag; adding and removing alter only the copy,
 * set the flag and redraw the table from it; commit() hands the copy to TrapUsers::replace().
 * Until then the station's own users are untouched, so a dialog left without commit() changes
 * nothing. load() has to come first, because the engine ID it stores goes into the keys of an
 * added user and decides what the Informs column says.
 */
#include "traps/TrapUsersPanel.h"

#include "core/Guard.h"
#include "core/LabeledEdit.h"
#include "core/Prompts.h"
#include "core/TextBytes.h"
#include "traps/StationEngine.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <stdexcept>

namespace {

// The view carries its own length and need not end in a zero byte, so the size is passed along
// with the pointer.
QString text(std::string_view name)
{
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The object name lets the box be found by name among the parent's children; the parent owns the
// box and deletes it.
QComboBox* comboBox(const char* name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(false);
    return box;
}

} // namespace

// Builds the widgets first, then the grid, then the connections. The lists start empty: the
// station's users and engine ID arrive with load().
TrapUsersPanel::TrapUsersPanel(QWidget* parent)
    : QGroupBox(QStringLiteral("SNMPv3 trap users"), parent)
{
    setObjectName(QStringLiteral("trapUsersGroupBox"));
    stationEngineIdLabel = new QLabel(this);
    stationEngineIdLabel->setObjectName(QStringLiteral("stationEngineIdLabel"));
    // Plain text keeps Qt from guessing at rich text; the mouse flag lets the operator select and
    // copy the engine ID, for example to enter it at a sender.
    stationEngineIdLabel->setTextFormat(Qt::PlainText);
    stationEngineIdLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    trapUsersTable = new QTableWidget(0, 6, this);
    trapUsersTable->setObjectName(QStringLiteral("trapUsersTable"));
    trapUsersTable->setHorizontalHeaderLabels({QStringLiteral("User"), QStringLiteral("Sender engine ID"),
                                               QStringLiteral("Security level"), QStringLiteral("Authentication"),
                                               QStringLiteral("Privacy"), QStringLiteral("Informs")});
    // The table is only a view of users_: an edit made in a cell would never reach the list, so
    // cells cannot be edited. Whole-row, single selection fits removal, which takes one user at a
    // time.
    trapUsersTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trapUsersTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    trapUsersTable->setSelectionMode(QAbstractItemView::SingleSelection);
    trapUsersTable->verticalHeader()->hide();
    trapUsersTable->horizontalHeader()->setStretchLastSection(true);

    trapUserNameLabeledEdit = new TLabeledEdit(QStringLiteral("trapUserNameLabeledEdit"), QStringLiteral("User name"), this);
    senderEngineIdLabeledEdit = new TLabeledEdit(QStringLiteral("senderEngineIdLabeledEdit"),
                                                 QStringLiteral("Sender engine ID (traps)"), this);
    securityLevelComboBox = comboBox("securityLevelComboBox", this);
    // Each item keeps its enum value as item data, and the add handler reads that back with
    // currentData(). The order of the items can therefore change without changing what is stored,
    // but the preset indexes below depend on it.
    for (SecurityLevel level : {SecurityLevel::noAuthNoPriv, SecurityLevel::authNoPriv, SecurityLevel::authPriv})
        securityLevelComboBox->addItem(text(securityLevelName(level)), int(level));
    // Index 2 is the third level of the list above, authPriv.
    securityLevelComboBox->setCurrentIndex(2);
    authProtocolComboBox = comboBox("authProtocolComboBox", this);
    for (AuthProtocol p : {AuthProtocol::md5, AuthProtocol::sha1, AuthProtocol::sha224, AuthProtocol::sha256,
                           AuthProtocol::sha384, AuthProtocol::sha512})
        authProtocolComboBox->addItem(text(authProtocolName(p)), int(p));
    // Index 1 is the second protocol of the list, sha1; inserting one before it would move the
    // preset.
    authProtocolComboBox->setCurrentIndex(1);
    authPassphraseLabeledEdit = new TLabeledEdit(QStringLiteral("authPassphraseLabeledEdit"),
                                                 QStringLiteral("Authentication passphrase"), this);
    authPassphraseLabeledEdit->edit()->setEchoMode(QLineEdit::Password);
    privProtocolComboBox = comboBox("privProtocolComboBox", this);
    // Protocols that privProtocolAvailable() rejects are left out, so an item's index need not
    // match its place in this list. With no index set here, the first one added is the preset.
    for (PrivProtocol p : {PrivProtocol::aes128, PrivProtocol::aes192, PrivProtocol::aes256, PrivProtocol::des})
        if (privProtocolAvailable(p))
            privProtocolComboBox->addItem(text(privProtocolName(p)), int(p));
    privPassphraseLabeledEdit = new TLabeledEdit(QStringLiteral("privPassphraseLabeledEdit"),
                                                 QStringLiteral("Privacy passphrase"), this);
    privPassphraseLabeledEdit->edit()->setEchoMode(QLineEdit::Password);
    addTrapUserButton = new QPushButton(QStringLiteral("Add user"), this);
    addTrapUserButton->setObjectName(QStringLiteral("addTrapUserButton"));
    // In a dialog, Qt makes an auto-default button the default one when it has the focus, and
    // Enter would then press it. Turning this off keeps Enter from adding or removing a user by
    // that route.
    addTrapUserButton->setAutoDefault(false);
    removeTrapUserButton = new QPushButton(QStringLiteral("Remove user"), this);
    removeTrapUserButton->setObjectName(QStringLiteral("removeTrapUserButton"));
    removeTrapUserButton->setAutoDefault(false);

    // Puts a caption above a control that has none of its own, as the labelled edits do. The box
    // has no parent here; addLayout() on the grid takes it over.
    auto labelled = [this](const char* caption, QWidget* control) {
        auto* box = new QVBoxLayout;
        auto* label = new QLabel(QLatin1String(caption), this);
        label->setBuddy(control);
        box->addWidget(label);
        box->addWidget(control);
        return box;
    };
    // Three columns: the engine ID and the table span all of them, and each passphrase edit spans
    // the two beside its protocol box.
    auto* grid = new QGridLayout(this);
    grid->addWidget(stationEngineIdLabel, 0, 0, 1, 3);
    grid->addWidget(trapUsersTable, 1, 0, 1, 3);
    grid->addWidget(trapUserNameLabeledEdit, 2, 0);
    grid->addWidget(senderEngineIdLabeledEdit, 2, 1);
    grid->addLayout(labelled("Security level", securityLevelComboBox), 2, 2);
    grid->addLayout(labelled("Authentication", authProtocolComboBox), 3, 0);
    grid->addWidget(authPassphraseLabeledEdit, 3, 1, 1, 2);
    grid->addLayout(labelled("Privacy", privProtocolComboBox), 4, 0);
    grid->addWidget(privPassphraseLabeledEdit, 4, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(addTrapUserButton);
    buttons->addWidget(removeTrapUserButton);
    grid->addLayout(buttons, 5, 0, 1, 3);

    connect(addTrapUserButton, &QPushButton::clicked, this, guarded([this] { addTrapUserButtonClick(); }));
    connect(removeTrapUserButton, &QPushButton::clicked, this, guarded([this] { removeTrapUserButtonClick(); }));
}

// Starts a new round of editing: changes not yet committed are dropped in favour of the station's
// present users.
void TrapUsersPanel::load(const TrapUsers& users)
{
    // Set before showUsers(), which compares each user's inform keys with this ID.
    stationEngineId_ = users.stationEngineId();
    users_ = users.users();
    // The copy now equals the station's list, so a commit() without further edits neither replaces
    // the users nor writes the file.
    changed_ = false;
    stationEngineIdLabel->setText(QStringLiteral("Station engine ID (informs): ") + StationEngine::engineIdText(stationEngineId_));
    showUsers();
    clearFields();
}

// Empties the two passphrase edits as well, so they do not stay in the dialog after their keys are
// made. The combo boxes keep their choice, which helps when several users share the same
// protocols.
void TrapUsersPanel::clearFields()
{
    for (TLabeledEdit* e : {trapUserNameLabeledEdit, senderEngineIdLabeledEdit, authPassphraseLabeledEdit, privPassphraseLabeledEdit})
        e->clear();
}

// Redraws the whole table from users_. Row r always shows users_[r], and removal relies on that:
// sorting the table on its own would make it erase the wrong user.
void TrapUsersPanel::showUsers()
{
    trapUsersTable->setRowCount(int(users_.size()));
    for (int r = 0; r < int(users_.size()); ++r) {
        const TrapUser& u = users_[std::size_t(r)];
        // Protocol names appear only where the level uses them: authNoPriv fills the
        // Authentication cell and leaves Privacy blank, noAuthNoPriv leaves both blank.
        const bool auth = u.level != SecurityLevel::noAuthNoPriv;
        const bool priv = u.level == SecurityLevel::authPriv;
        const QString cells[] = {
            fromBytes(u.name),
            u.senderEngineId.empty() ? QString() : StationEngine::engineIdText(u.senderEngineId),
            text(securityLevelName(u.level)),
            auth ? text(authProtocolName(u.auth)) : QString(),
            priv ? text(privProtocolName(u.priv)) : QString(),
            u.informsReady(stationEngineId_) ? QStringLiteral("yes") : QStringLiteral("passphrases needed"),
        };
        // The table owns its items and deletes the one a new item replaces, so redrawing over old
        // rows leaks nothing. The bound 6 must match both the cells above and the column count
        // given in the constructor.
        for (int c = 0; c < 6; ++c)
            trapUsersTable->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    trapUsersTable->resizeColumnsToContents();
}

// The passphrases go straight from the edits to makeTrapUser(), and only the user it makes is
// kept. On an error the fields stay as typed, so the operator can correct them, and neither the
// list nor the change flag is touched.
bool TrapUsersPanel::addTrapUserButtonClick()
{
    TrapUser user;
    const QString error = makeTrapUser(
        trapUserNameLabeledEdit->text(), senderEngineIdLabeledEdit->text(),
        static_cast<SecurityLevel>(securityLevelComboBox->currentData().toInt()),
        static_cast<AuthProtocol>(authProtocolComboBox->currentData().toInt()), authPassphraseLabeledEdit->text(),
        static_cast<PrivProtocol>(privProtocolComboBox->currentData().toInt()), privPassphraseLabeledEdit->text(),
        stationEngineId_, user);
    if (!error.isEmpty()) {
        prompts().error(error);
        return false;
    }
    // Name and sender engine ID together identify a user. The same name with two engine IDs makes
    // two rows, while a second entry with both equal overwrites the first in its place, with its
    // level, protocols and keys.
    const auto same = std::find_if(users_.begin(), users_.end(), [&](const TrapUser& u) {
        return u.name == user.name && u.senderEngineId == user.senderEngineId;
    });
    if (same != users_.end())
        *same = std::move(user);
    else
        users_.push_back(std::move(user));
    changed_ = true;
    showUsers();
    clearFields();
    return true;
}

// Acts on the copy only and without asking; the station keeps the user until commit().
void TrapUsersPanel::removeTrapUserButtonClick()
{
    const int row = trapUsersTable->currentRow();
    // currentRow() is -1 when no row is current, as in an empty table; the click then does
    // nothing.
    if (row < 0 || row >= int(users_.size()))
        return;
    users_.erase(users_.begin() + row);
    changed_ = true;
    showUsers();
}

// The result says whether the dialog may close, not whether the file was written: a failed write
// is reported and still gives true.
bool TrapUsersPanel::commit(TrapUsers& users)
{
    // The name alone decides whether a user is waiting in the fields; text in the others without a
    // name is ignored. This runs before the flag is tested, because a successful add sets it.
    if (!trapUserNameLabeledEdit->text().isEmpty() && !addTrapUserButtonClick())
        return false;
    if (!changed_)
        return true;
    // Cleared before the call because replace() puts the users in force even when the file cannot
    // be written. After such a failure a second commit() without edits does not try again.
    changed_ = false;
    try {
        users.replace(users_);
    } catch (const std::exception& e) {
        prompts().error(QString::fromUtf8(e.what()));
    }
    return true;
}
