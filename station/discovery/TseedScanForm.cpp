/*
 * Turns a seed address and a subnet mask into a range of addresses and starts the inherited scan
 * over it. The mask comes either from the network class list, which fills and locks the four mask
 * edits, or from typing when the class is "none". Typed mask bytes are checked one at a time as
 * focus leaves them, and the start button checks the whole address and mask again before
 * subnetworkRange works out the range.
 */
#include "discovery/TseedScanForm.h"

#include "core/Guard.h"
#include "core/IntConvert.h"
#include "core/Prompts.h"
#include "core/StationWindows.h"
#include "discovery/AddressEdits.h"
#include "discovery/ControlEvents.h"
#include "discovery/IPAddressing.h"
#include "discovery/TscanIPrangeForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TseedScanForm::TseedScanForm(QWidget* parent)
    : ScanWindow(QStringLiteral("Scan subnetwork"), 420, 300, parent)
{
    seedGroupBox = new QGroupBox(QStringLiteral("Subnetwork device's IP and Mask"), this);
    seedGroupBox->setObjectName(QStringLiteral("seedGroupBox"));
    const char* seedTexts[] = {"10", "10", "10", "4"};
    const char* maskTexts[] = {"255", "255", "255", "0"};
    for (int i = 0; i < 4; ++i) {
        seedEdits[i] = makeByteEdit(seedGroupBox, QStringLiteral("byte%1seedIPEdit").arg(i + 1), QLatin1String(seedTexts[i]));
        maskEdits[i] = makeByteEdit(seedGroupBox, QStringLiteral("byte%1seedMaskEdit").arg(i + 1), QLatin1String(maskTexts[i]));
        maskEdits[i]->setEnabled(false);
    }
    classComboBox = new QComboBox(seedGroupBox);
    classComboBox->setObjectName(QStringLiteral("classComboBox"));
    classComboBox->addItems({QStringLiteral("none"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    classComboBox->setCurrentIndex(3);
    auto* seedGrid = new QGridLayout(seedGroupBox);
    seedGrid->addWidget(new QLabel(QStringLiteral("IP : "), seedGroupBox), 0, 0);
    layOutByteEdits(seedGrid, 0, 1, seedEdits);
    seedGrid->addWidget(new QLabel(QStringLiteral("Mask: "), seedGroupBox), 1, 0);
    layOutByteEdits(seedGrid, 1, 1, maskEdits);
    seedGrid->addWidget(new QLabel(QStringLiteral("Network class:"), seedGroupBox), 2, 0, 1, 3);
    seedGrid->addWidget(classComboBox, 2, 3, 1, 5);

    const Controls c = makeControls(seedGroupBox, QStringLiteral("comStringGroupBox"), QStringLiteral("stopButton"),
                                    QStringLiteral("seedScanProgressBar"));
    comStringGroupBox = c.communityBox;
    comStringEdit = c.community;
    protocolRadioGroup = c.protocol;
    startButton = c.start;
    stopButton = c.stop;
    seedScanProgressBar = c.bar;

    for (QLineEdit* e : seedEdits)
        connect(e, &QLineEdit::textChanged, this, guarded([this, e] { seedEditChange(e); }));
    // Checked on leaving the edit rather than on each change, so a half-typed byte such as "2" on
    // the way to "255" is not refused.
    for (QLineEdit* e : maskEdits)
        ControlEvents::on(e, QEvent::FocusOut, guarded([this, e] { maskEditExit(e); }));
    // The activated signal comes from the operator's choice only; setting the index by code does
    // not run the handler.
    connect(classComboBox, &QComboBox::activated, this, guarded([this] { classComboBoxSelect(); }));
    connect(startButton, &QPushButton::clicked, this, guarded([this] { startButtonClick(); }));
    connect(stopButton, &QPushButton::clicked, this, guarded([this] { stopButtonClick(); }));
}

void TseedScanForm::FormActivate()
{
    // Coming back to the window during a scan keeps the scan's controls and addresses.
    if (scanning())
        return;
    resetControls();
    bool ok = false;
    try {
        // Borrows the address lookup of the range scan window, which must already exist. A failed
        // lookup throws and leaves ok false, so the fixed seed below is used. The mask and class
        // are not written here.
        ok = writeByteEdits(seedEdits, scanIPrangeForm->getMyIP());
    } catch (const std::exception&) {
    }
    if (!ok)
        writeByteEdits(seedEdits, QStringLiteral("10.10.10.1"));
}

void TseedScanForm::seedEditChange(QLineEdit* sender)
{
    checkByteEdit(sender, sender == byte4seedIPEdit, QStringLiteral("0 and 255"));
}

void TseedScanForm::maskEditExit(QLineEdit* sender)
{
    // Shows the message, then empties the edit and takes the operator back to it.
    const auto refuse = [sender](const QString& message) {
        prompts().information(message);
        sender->clear();
        sender->setFocus();
    };
    int value = 0;
    if (!tryStrToInt(sender->text(), value)) {
        // The message is built from the edit's text before refuse clears it.
        refuse(sender->text() + QStringLiteral(" not a number!"));
        return;
    }
    // Finds which mask byte was left. The loop stops at 3 without comparing, so the fourth byte is
    // what remains when the first three do not match.
    int edit = 0;
    while (edit < 3 && maskEdits[edit] != sender)
        ++edit;
    // The second and third bytes are passed as text because they may be empty or not yet valid
    // while another byte is being checked.
    const MaskEditVerdict verdict =
        maskEditVerdict(edit, value, byte2seedMaskEdit->text().toStdString(), byte3seedMaskEdit->text().toStdString());
    if (!verdict.accepted) {
        refuse(QStringLiteral("Seed mask not valid!"));
        return;
    }
    // An accepted byte can force the later ones to zero, since a mask has no set bits after its
    // first clear one: a second byte of 240 leaves only 0 for the third and fourth.
    if (verdict.zeroThird)
        byte3seedMaskEdit->setText(QStringLiteral("0"));
    if (verdict.zeroFourth)
        byte4seedMaskEdit->setText(QStringLiteral("0"));
}

void TseedScanForm::classComboBoxSelect()
{
    static const char* masks[] = {"255.255.255.248", "255.0.0.0", "255.255.0.0", "255.255.255.0"};
    const int choice = classComboBox->currentIndex();
    // QComboBox gives -1 when nothing is selected, which must not index the table.
    if (choice < 0 || choice > 3)
        return;
    writeByteEdits(maskEdits, QLatin1String(masks[choice]));
    for (QLineEdit* e : maskEdits)
        e->setEnabled(choice == 0);
}

void TseedScanForm::startButtonClick()
{
    // Locked mask edits are read like typed ones, so a mask set by class takes the same path.
    const auto seed = readByteEdits(seedEdits);
    const auto mask = readByteEdits(maskEdits);
    if (!seed || !mask) {
        prompts().information(QStringLiteral("Invalid seed IP or Mask."));
        return;
    }
    const auto range = subnetworkRange(*seed, *mask);
    if (!range) {
        prompts().information(QStringLiteral("Invalid network mask!"));
        return;
    }
    startScan(range->first, range->second);
}
