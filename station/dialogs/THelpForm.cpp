/*
 * Shows short help texts, with a list of topics on the left and a read-only memo on the right. The
 * row of the chosen topic is the only link between the two, so the order of the topic names must
 * match the case numbers in topicLines(). Clicks arrive by two routes, the list's itemClicked
 * signal for an item and an event filter on its viewport for the empty area. Both end in
 * helpListBoxClick(), which works out the row and replaces the memo's text.
 */
#include "dialogs/THelpForm.h"

#include "core/Guard.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

namespace {
// The position here is the topic's index: "View device Info" stands at 3 and its text is case 3 of
// topicLines(). A name inserted in the middle shifts the rows after it, so the cases must then be
// renumbered.
const char* const topics[] = {"Discover devices", "Poll devices",   "Load new MIBs", "View device Info",
                              "Manage device",    "Save data to DB", "Change options"};
}

THelpForm::THelpForm(QWidget* parent)
    : StationForm(QStringLiteral("Help"), 560, 360, parent)
{
    auto* label = new QLabel(QStringLiteral("Feasible operations : "), this);
    helpListBox = new QListWidget(this);
    helpListBox->setObjectName(QStringLiteral("helpListBox"));
    // Items go in unsorted, in array order; sorting the list would break the match between row and
    // topic.
    for (const char* t : topics)
        helpListBox->addItem(QLatin1String(t));
    helpMemo = new QPlainTextEdit(this);
    helpMemo->setObjectName(QStringLiteral("helpMemo"));
    helpMemo->setReadOnly(true);
    // Each paragraph of a topic is one long line, so the memo has to wrap it at its own width.
    helpMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(helpListBox, 1, 0);
    // The memo spans rows 0 and 1, beside both the label and the list.
    grid->addWidget(helpMemo, 0, 1, 2, 1);
    grid->addWidget(closeButton, 2, 1, Qt::AlignRight);
    // Column 0 keeps a stretch of 0, so extra width goes to the memo's column.
    grid->setColumnStretch(1, 2);

    // A click on an empty part of the list reaches the handler too, with no topic selected.
    helpListBox->viewport()->installEventFilter(this);
    connect(helpListBox, &QListWidget::itemClicked, this, guarded([this] { helpListBoxClick(); }));
    // Hiding leaves the selection and the memo's text as they are.
    connect(closeButton, &QPushButton::clicked, this, [this] { hide(); });
}

// Uses no widget, so the texts can be had without a dialog. Each entry of the result is one
// paragraph, and an empty entry becomes a blank line once helpListBoxClick() joins them.
QStringList THelpForm::topicLines(int index)
{
    switch (index) {
    // No topic is chosen: a single empty string joins to an empty text, which clears the memo.
    case -1:
        return {QString()};
    case 0:
        return {
            QStringLiteral("There are tree ways to discover devices in your network."),
            QString(),
            QStringLiteral("Firstly, you can scan an IP range by pressing button 'Scan IP range' and completing the "
                           "appropriate fields. These are the fist and the last IP address, the protocol (ICMP or "
                           "SNMP) and the community string, in case you select SNMP. All intermediate IP addresses "
                           "will be scanned"),
            QString(),
            QStringLiteral("Secondly, you can scan an entire network."),
            QStringLiteral("Press button 'Scan subnetwork' and complete an IP address that belongs to the network you "
                           "want to scan (default value is the local IP). Choose a network class among A, B and C, or "
                           "none to give the network mask yourself. Finally, select the protocol and set the "
                           "community string in case of SNMP."),
            QString(),
            QStringLiteral("Thirdly, if you want to add just one device and you know it's IP address, press button "
                           "'Add device'."),
        };
    case 1:
        return {QStringLiteral("The polling of the devices in the list appearing on the main window, starts "
                               "automatically when a device is added. The only thing you can change is the polling "
                               "interval, from the 'Option' button. The default value is 60 seconds.")};
    case 2:
        return {QStringLiteral("You can add new MIB files dynamically. Press the button 'Load MIB' and select the "
                               "'*.mib' (text) or '*.bin' (serialized) file. The path of the file will be saved and "
                               "next time you open the NMS, the MIB will be reloaded.")};
    case 3:
        return {QStringLiteral("To view more info about a device in the list appearing on the main window, just "
                               "double click the row of the device. Depending on the protocol (SNMP or ICMP), the "
                               "appropriate information will be displayed.")};
    case 4:
        return {QStringLiteral(
            "You can only manage the devices that support SNMP. When such a device is selected, the 'Manage' button "
            "is enabled. The window that appears by pressing it has many tab sheets with information about the "
            "device. There is a tab sheet for configuring trap options (select for which traps that will be received "
            "from the device, you should be notified by mail). Finally, there is an MIB browser with all the MIBs "
            "that you have loaded (Some MIBs are by default pre-loaded). You can work with the SNMP 'get' and 'set' "
            "operations in the MIB browser.")};
    case 5:
        return {QStringLiteral("You can save both the list of devices and the list of received traps that appear on "
                               "the main window. Moreover, if you save a list of devices, you can re-load them by "
                               "pressing the button 'Load from DB' and selecting the data base file. The devices will "
                               "be immediately polled to see if they are active.")};
    case 6:
        return {
            QStringLiteral("The only options you can change are: "),
            QStringLiteral("1) The polling interval."),
            QStringLiteral("   The period of time between two continual polls to the devices in the list"),
            QString(),
            QStringLiteral("2) The SNMP timeout."),
            QStringLiteral("   The time that the NMS should wait for answer from an agent."),
            QString(),
            QStringLiteral("2) The ICMP timeout."),
            QStringLiteral("   The time that the NMS should wait for answer from a host."),
            QString(),
            QStringLiteral("The latency of a 'Scan' operation of the NMS depends a lot on the last two values."),
        };
    // Reached by an index below -1 or above 6, such as that of a topic added to the list without a
    // case here.
    default:
        return {QStringLiteral("?")};
    }
}

// Takes the row from the selection instead of the clicked item, so it needs no argument and serves
// both click routes.
void THelpForm::helpListBoxClick()
{
    const QList<QListWidgetItem*> selected = helpListBox->selectedItems();
    // An empty selection gives -1, which picks the empty text; with "Poll devices" selected the
    // row is 1 and the memo gets case 1.
    const int index = selected.isEmpty() ? -1 : helpListBox->row(selected.first());
    // The topic's lines replace the memo's text as a whole, which opens it at its first line
    // (appending line by line would follow the text to its end).
    helpMemo->setPlainText(topicLines(index).join(QLatin1Char('\n')));
    // Moving the cursor also scrolls the memo until the cursor is visible, here at the first line.
    helpMemo->moveCursor(QTextCursor::Start);
}

bool THelpForm::eventFilter(QObject* watched, QEvent* event)
{
    // Mouse events of the list arrive at its viewport, not at the list widget itself, so the
    // viewport is the object to compare with.
    if (watched == helpListBox->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release over an item is left to itemClicked; acting on it here too would run the
        // handler twice. The position is relative to the viewport, as itemAt() expects.
        if (!helpListBox->itemAt(mouse->position().toPoint()))
            runGuarded([this] { helpListBoxClick(); });
    }
    // The base class decides whether the event goes on, also after the handler has run.
    return StationForm::eventFilter(watched, event);
}
