/*
 * Splits the standard traps between two lists, those left out and those mailed for one device, and
 * edits the mail settings that go with them. The list entries hold the choice themselves: loading
 * creates them, the buttons hand them from one list to the other, and saving reads the right-hand
 * list back. Loading has to come before saving, because it fills the lists and sets the flag that
 * makes saving ask first. The test button posts a message to the mail worker from the fields as
 * typed and leaves the stored rules alone.
 */
#include "traps/TrapOptionsSheet.h"

#include "core/Guard.h"
#include "core/LabeledEdit.h"
#include "core/Prompts.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "manage/TmanageForm.h"
#include "traps/NotificationRules.h"
#include "traps/MailWorker.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

const std::vector<TrapDescriptionObject>& standardTraps()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. LoadTrapOptionsSheet() matches stored rules to these entries by exact name:
    // respelling a name here would leave an old rule without its description and the trap listed
    // on both sides.
    static const std::vector<TrapDescriptionObject> traps{
        {QStringLiteral("coldStart"), QStringLiteral("1.3.6.1.2.1.11.0.0"),
         QStringLiteral("A coldStart trap signifies that the sending protocolentity is reinitializing itself such that "
                        "the agent's configuration or the protocol entity implementation may be altered.")},
        {QStringLiteral("warmStart"), QStringLiteral("1.3.6.1.2.1.11.0.1"),
         QStringLiteral("A warmStart trap signifies that the sending protocol entity is reinitializing itself such "
                        "that neither the agent configuration nor the protocol entity implementation is altered.")},
        {QStringLiteral("linkDown"), QStringLiteral("1.3.6.1.2.1.11.0.2"),
         QStringLiteral("A linkDown trap signifies that the sending protocol entity recognizes a failure in one of "
                        "the communication links represented in the agent's configuration.")},
        {QStringLiteral("linkUp"), QStringLiteral("1.3.6.1.2.1.11.0.3"),
         QStringLiteral("A linkUp trap signifies that the sending protocol entity recognizes that one of the "
                        "communication links represented in the agent's configuration has come up.")},
        {QStringLiteral("authenticationFailure"), QStringLiteral("1.3.6.1.2.1.11.0.4"),
         QStringLiteral("An authenticationFailure trap signifies that the sending protocol entity is the addressee "
                        "of a protocol message that is not properly authenticated.  While implementations of the "
                        "SNMP must be capable of generating this trap, they must also be capable of suppressing the "
                        "emission of such traps via an implementation- specific mechanism.")},
        {QStringLiteral("egpNeighborLoss"), QStringLiteral("1.3.6.1.2.1.11.0.5"),
         QStringLiteral("An egpNeighborLoss trap signifies that an EGP neighbor for whom the sending protocol entity "
                        "was an EGP peer has been  marked down and the peer relationship no longer obtains.")},
    };
    return traps;
}

namespace {

QListWidget* makeList(const QString& name, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    // The helpers below act on the current entry alone, so selecting several at once would move or
    // explain just one of them.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

// The selected entry of a list, if any.
TrapListItem* selectedEntry(QListWidget* list)
{
    QListWidgetItem* item = list->currentItem();
    // Qt keeps the current item and the selection apart: an item can be current without being
    // highlighted. Both are required, so a button never acts on an entry the user does not see as
    // chosen.
    if (!item || !item->isSelected())
        return nullptr;
    // Valid because the entries put into both lists are TrapListItem objects. Adding a plain text
    // with addItem(QString) would make this cast undefined behaviour.
    return static_cast<TrapListItem*>(item);
}

// Moves the selected entry with its object to the end of the other list; the source list is
// left without a selection.
void moveSelected(QListWidget* from, QListWidget* to)
{
    TrapListItem* item = selectedEntry(from);
    if (!item)
        return;
    // takeItem() gives up the entry without deleting it and addItem() makes the other list its
    // owner, so the object and its description survive the move.
    from->takeItem(from->row(item));
    to->addItem(item);
    // Taking out the current entry can make Qt choose a neighbour as the new current one. Without
    // this reset, a second click on the button would move that neighbour too.
    from->setCurrentRow(-1);
    from->clearSelection();
}

void showDescription(QListWidget* list)
{
    if (TrapListItem* item = selectedEntry(list))
        prompts().information(item->trap().description);
}

} // namespace

// Creates the widgets first, then the layouts, then the connections. Each widget has this sheet or
// the group box as parent, so Qt deletes them with the sheet. The lists stay empty until
// LoadTrapOptionsSheet() runs.
TrapOptionsSheet::TrapOptionsSheet(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("trapOptionsTabSheet"));

    trapsLabel = new QLabel(QStringLiteral("Traps : "), this);
    trapsListBox = makeList(QStringLiteral("trapsListBox"), this);
    trapsLabel->setBuddy(trapsListBox);
    addButton = makeButton(QStringLiteral("addButton"), QStringLiteral("Add"), this);
    removeButton = makeButton(QStringLiteral("removeButton"), QStringLiteral("Remove"), this);
    notifiedTrapsLabel = new QLabel(QStringLiteral("Will be notified for : "), this);
    notifiedTrapsListBox = makeList(QStringLiteral("notifiedTrapsListBox"), this);
    notifiedTrapsLabel->setBuddy(notifiedTrapsListBox);

    mailOptionsGroupBox = new QGroupBox(QStringLiteral("Mail options"), this);
    mailOptionsGroupBox->setObjectName(QStringLiteral("mailOptionsGroupBox"));
    fromMailLabeledEdit = new TLabeledEdit(QStringLiteral("fromMailLabeledEdit"), QStringLiteral("From :"), mailOptionsGroupBox);
    toMailLabeledEdit = new TLabeledEdit(QStringLiteral("toMailLabeledEdit"), QStringLiteral("To :"), mailOptionsGroupBox);
    mailServerLabeledEdit =
        new TLabeledEdit(QStringLiteral("mailServerLabeledEdit"), QStringLiteral("Mail server :"), mailOptionsGroupBox);
    // A starting value for a device without rules; loading a rule overwrites it.
    mailServerLabeledEdit->setText(QStringLiteral("localhost"));
    testButton = makeButton(QStringLiteral("testButton"), QStringLiteral("Test"), mailOptionsGroupBox);

    auto* left = new QVBoxLayout;
    left->addWidget(trapsLabel);
    left->addWidget(trapsListBox);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(addButton);
    middle->addWidget(removeButton);
    middle->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(notifiedTrapsLabel);
    right->addWidget(notifiedTrapsListBox);
    auto* lists = new QHBoxLayout;
    // Equal stretch gives both lists the same share of the width, while the button column keeps
    // its natural size.
    lists->addLayout(left, 1);
    lists->addLayout(middle);
    lists->addLayout(right, 1);

    auto* mail = new QHBoxLayout(mailOptionsGroupBox);
    mail->addWidget(fromMailLabeledEdit, 1);
    mail->addWidget(toMailLabeledEdit, 1);
    mail->addWidget(mailServerLabeledEdit, 1);
    mail->addWidget(testButton, 0, Qt::AlignBottom);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addWidget(mailOptionsGroupBox);

    // Passing the sheet as context object ends these connections with it, so the captured pointer
    // is not used after its destruction.
    connect(addButton, &QPushButton::clicked, this, guarded([this] { addButtonClick(); }));
    connect(removeButton, &QPushButton::clicked, this, guarded([this] { removeButtonClick(); }));
    connect(trapsListBox, &QListWidget::itemDoubleClicked, this, guarded([this] { trapsListBoxDblClick(); }));
    connect(notifiedTrapsListBox, &QListWidget::itemDoubleClicked, this,
            guarded([this] { notifiedTrapsListBoxDblClick(); }));
    connect(testButton, &QPushButton::clicked, this, guarded([this] { testButtonClick(); }));
}

// Read afresh from the manage window at each call, so loading and saving address the device it
// holds at that moment. Empty when there is no manage window.
QString TrapOptionsSheet::managedAddress() const
{
    return manageForm ? manageForm->manageIP : QString();
}

// Starts with all standard traps on the left, then lets each stored rule take its trap over to the
// right. With a single rule for linkDown, the left list drops from six entries to five and the
// right one gets linkDown. Clearing first keeps repeated loads from piling up duplicates.
void TrapOptionsSheet::LoadTrapOptionsSheet()
{
    clearListBoxes();
    readIncomplete_ = false;
    for (const TrapDescriptionObject& trap : standardTraps())
        trapsListBox->addItem(new TrapListItem(trap));
    try {
        // A read failure part-way shows its box; the entries read before it stay listed.
        NotificationRules::rulesOfDevice(managedAddress(), [this](const NotificationRules::TrapRule& rule) {
            // Name and OID come from the rule, so saving writes back what was stored; the
            // description is not part of a rule and is borrowed from the matching standard entry.
            // A rule that matches none is still listed and keeps an empty description.
            TrapDescriptionObject trap{rule.name, rule.OID, QString()};
            // Runs from the bottom because removing a row shifts the ones after it: taking out row
            // 2 leaves rows 1 and 0, still to be visited, where they were.
            for (int row = trapsListBox->count() - 1; row >= 0; --row) {
                auto* entry = static_cast<TrapListItem*>(trapsListBox->item(row));
                if (entry->trap().name == rule.name) {
                    trap.description = entry->trap().description;
                    // takeItem() leaves ownership with the caller, hence the delete. The
                    // description has to be copied before this, as the entry holding it is gone
                    // afterwards.
                    delete trapsListBox->takeItem(row);
                }
            }
            notifiedTrapsListBox->addItem(new TrapListItem(trap));
            // The three fields are shared by the whole sheet, so the rule read last decides them.
            // saveRules() passes one set of addresses for all traps of the device.
            fromMailLabeledEdit->setText(rule.fromMail);
            toMailLabeledEdit->setText(rule.toMail);
            mailServerLabeledEdit->setText(rule.mailServer);
        });
    } catch (const std::exception& e) {
        // Makes the next saveRules() ask before it replaces rules that may not be on screen.
        readIncomplete_ = true;
        prompts().error(QString::fromStdString(e.what()));
    }
}

// Saves what the right-hand list and the mail fields show, as one replacement of the device's
// rules. Declining the question returns false before anything is written.
bool TrapOptionsSheet::saveRules()
{
    if (readIncomplete_
        && !prompts().confirm(QStringLiteral("The notification rules of ") + managedAddress()
                              + QStringLiteral(" could not be read completely. Replace them with the rules shown?")))
        return false;
    // Collected in list order. An empty right-hand list is passed on as an empty vector, not
    // skipped.
    std::vector<NotificationRules::NotifiedTrap> traps;
    for (int row = 0; row < notifiedTrapsListBox->count(); ++row) {
        const auto& trap = static_cast<TrapListItem*>(notifiedTrapsListBox->item(row))->trap();
        traps.push_back({trap.name, trap.OID});
    }
    try {
        NotificationRules::saveDeviceRules(managedAddress(), traps, fromMailLabeledEdit->text(),
                                           toMailLabeledEdit->text(), mailServerLabeledEdit->text());
    } catch (const std::exception& e) {
        prompts().error(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

// clear() deletes the entries as well, so pointers to them must not be kept across a load.
void TrapOptionsSheet::clearListBoxes()
{
    trapsListBox->clear();
    notifiedTrapsListBox->clear();
}

void TrapOptionsSheet::addButtonClick()
{
    moveSelected(trapsListBox, notifiedTrapsListBox);
}

// The entry goes to the end of the left list, not back to its standard place; the next load
// restores the standard order.
void TrapOptionsSheet::removeButtonClick()
{
    moveSelected(notifiedTrapsListBox, trapsListBox);
}

void TrapOptionsSheet::trapsListBoxDblClick()
{
    showDescription(trapsListBox);
}

void TrapOptionsSheet::notifiedTrapsListBoxDblClick()
{
    showDescription(notifiedTrapsListBox);
}

// Takes the addresses from the fields, so settings can be tried before they are saved.
void TrapOptionsSheet::testButtonClick()
{
    MailMessage mail{mailServerLabeledEdit->text(), fromMailLabeledEdit->text(), toMailLabeledEdit->text(),
                     QStringLiteral("[NMS]Test message!"),
                     {QStringLiteral("This is a test message sent from the Network Management Station.")}};
    MailWorker* mailer = stationMailWorker();
    if (!mailer) {
        prompts().error(QStringLiteral("The mail worker is not running"));
        return;
    }
    // Sent by the mail worker ahead of the notification mails waiting; the answer comes back here.
    mailer->post(std::move(mail), [](const QString& error) {
        // An empty text means the mail was sent. The callback captures nothing from the sheet, so
        // the answer may arrive after the tab is gone, and MainForm is checked when it arrives.
        if (!error.isEmpty())
            showMailFailure(error);
        else if (MainForm)
            MainForm->setStatus(QStringLiteral("Test mail sent"));
    }, true);
}
