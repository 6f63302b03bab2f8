/*
 * Lets the operator edit the polling, timeout and graph settings together with the trap users.
 * Activating the form fills the fields from the settings in use, which are variables shared with
 * the rest of the station. OK takes the opposite path: it checks the fields, stores the values,
 * restarts the polling timer through the main form and writes the options. The window is only
 * hidden at the end, so the same form serves the next visit.
 */
#include "core/ToptionsForm.h"

#include "core/Guard.h"
#include "core/IntConvert.h"
#include "core/LabeledEdit.h"
#include "core/Options.h"
#include "core/Settings.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "traps/TrapUsersPanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

ToptionsForm::ToptionsForm(QWidget* parent)
    : StationForm(QStringLiteral("Options"), 620, 660, parent)
{
    pollingIntervalLabeledEdit = new TLabeledEdit(QStringLiteral("pollingIntervalLabeledEdit"), QStringLiteral("Polling interval"), this);
    SNMPtimeoutLabeledEdit = new TLabeledEdit(QStringLiteral("SNMPtimeoutLabeledEdit"), QStringLiteral("SNMP timeout"), this);
    ICMPtimeoutLabeledEdit = new TLabeledEdit(QStringLiteral("ICMPtimeoutLabeledEdit"), QStringLiteral("ICMP timeout"), this);
    graphIntervalLabeledEdit = new TLabeledEdit(QStringLiteral("graphIntervalLabeledEdit"), QStringLiteral("Graph interval"), this);
    trapUsersPanel = new TrapUsersPanel(this);
    defaultValuesButton = new QPushButton(QStringLiteral("Default values"), this);
    defaultValuesButton->setObjectName(QStringLiteral("defaultValuesButton"));
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(pollingIntervalLabeledEdit, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("seconds"), this), 0, 1, Qt::AlignBottom);
    grid->addWidget(SNMPtimeoutLabeledEdit, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("milliseconds"), this), 1, 1, Qt::AlignBottom);
    grid->addWidget(ICMPtimeoutLabeledEdit, 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("milliseconds"), this), 2, 1, Qt::AlignBottom);
    grid->addWidget(graphIntervalLabeledEdit, 3, 0);
    grid->addWidget(new QLabel(QStringLiteral("seconds"), this), 3, 1, Qt::AlignBottom);
    grid->addWidget(trapUsersPanel, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(defaultValuesButton);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    grid->addLayout(buttons, 5, 0, 1, 2);

    // Each call places its second widget right after its first, so the pairs have to overlap and
    // run from the first field to the last button to form one chain.
    setTabOrder(pollingIntervalLabeledEdit->edit(), SNMPtimeoutLabeledEdit->edit());
    setTabOrder(SNMPtimeoutLabeledEdit->edit(), ICMPtimeoutLabeledEdit->edit());
    setTabOrder(ICMPtimeoutLabeledEdit->edit(), graphIntervalLabeledEdit->edit());
    setTabOrder(graphIntervalLabeledEdit->edit(), trapUsersPanel);
    setTabOrder(trapUsersPanel, defaultValuesButton);
    setTabOrder(defaultValuesButton, okButton);
    setTabOrder(okButton, cancelButton);

    connect(defaultValuesButton, &QPushButton::clicked, this, guarded([this] { defaultValuesButtonClick(); }));
    connect(okButton, &QPushButton::clicked, this, guarded([this] { okButtonClick(); }));
    connect(cancelButton, &QPushButton::clicked, this, guarded([this] { cancelButtonClick(); }));
}

void ToptionsForm::showSettings()
{
    pollingIntervalLabeledEdit->setText(QString::number(pollingInterval));
    SNMPtimeoutLabeledEdit->setText(QString::number(SNMPtimeout));
    ICMPtimeoutLabeledEdit->setText(QString::number(ICMPtimeout));
    graphIntervalLabeledEdit->setText(QString::number(graphInterval));
}

void ToptionsForm::FormActivate()
{
    // Replaces whatever text an earlier, cancelled edit left in the fields.
    showSettings();
    // trapUsers starts out null in the main form, and until it is set the panel is left unfilled;
    // okButtonClick makes the same test before committing.
    if (MainForm->trapUsers)
        trapUsersPanel->load(*MainForm->trapUsers);
}

void ToptionsForm::defaultValuesButtonClick()
{
    // The variables are set first because showSettings fills the fields from them.
    pollingInterval = defaultPollingInterval;
    SNMPtimeout = defaultSNMPtimeout;
    ICMPtimeout = defaultICMPtimeout;
    graphInterval = defaultGraphInterval;
    showSettings();
}

void ToptionsForm::okButtonClick()
{
    // The numbers wait in local variables until every check has passed, so a refused field leaves
    // the timeouts and intervals in use unchanged.
    int snmp = 0, icmp = 0, polling = 0;
    try {
        snmp = strToInt(SNMPtimeoutLabeledEdit->text());
        icmp = strToInt(ICMPtimeoutLabeledEdit->text());
        polling = strToInt(pollingIntervalLabeledEdit->text());
    } catch (const ConvertError& e) {
        prompts().error(QString::fromStdString(e.what()));
        // One try block covers three conversions and doesn't record which failed, so all three
        // fields are emptied; the graph interval keeps its text.
        pollingIntervalLabeledEdit->clear();
        SNMPtimeoutLabeledEdit->clear();
        ICMPtimeoutLabeledEdit->clear();
        return;
    }
    const std::optional<int> graph = Options::graphIntervalOf(graphIntervalLabeledEdit->text());
    if (!graph) {
        prompts().error(QStringLiteral("'%1' is no graph interval: give a whole number of seconds, at least 1")
                            .arg(graphIntervalLabeledEdit->text()));
        // Here the faulty field is known, so its text stays and the cursor goes to it for
        // correction.
        graphIntervalLabeledEdit->edit()->setFocus();
        return;
    }
    // This comes after the other checks because it acts on the station's trap users, which a later
    // refusal would not undo. If it fails, the window stays open and the settings below are not
    // stored.
    if (MainForm->trapUsers && !trapUsersPanel->commit(*MainForm->trapUsers))
        return;
    SNMPtimeout = snmp;
    ICMPtimeout = icmp;
    pollingInterval = polling;
    graphInterval = *graph;
    // Takes effect at once: 30 restarts the timer at 30000 ms, and 0 or less stops polling.
    MainForm->setPollingTimerInterval(polling);
    try {
        Options::writeOptions(pollingIntervalLabeledEdit->text(), SNMPtimeoutLabeledEdit->text(), ICMPtimeoutLabeledEdit->text(),
                              graphIntervalLabeledEdit->text());
    } catch (const std::exception& e) {
        // A failed write is reported, but the new values stay in use for this run and the window
        // still closes.
        prompts().error(QString::fromStdString(e.what()));
    }
    hide();
}

void ToptionsForm::cancelButtonClick()
{
    hide();
}
