/*
 * Builds the controls shared by the scan windows and runs one scan job from them. makeControls
 * must come first, since the other handlers work on the controls_ it fills. startScan copies the
 * inputs into the job, except the protocol choice, which stays shared with the running scan
 * through an atomic. The job's end step leads to scanEnded, after a normal end and after a Stop
 * alike, and that is where Start is enabled again.
 */
#include "discovery/ScanWindow.h"

#include "core/Guard.h"
#include "core/GuiThread.h"
#include "core/Prompts.h"
#include "core/RadioGroup.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "discovery/ScanChecks.h"
#include "discovery/TscanIPrangeForm.h"
#include "discovery/V3SecurityBox.h"
#include "discovery/scanIPsThread.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

// The choice is held by a shared pointer, so the copy a scan takes stays valid whatever happens to
// the window.
ScanWindow::ScanWindow(const QString& caption, int width, int height, QWidget* parent)
    : StationForm(caption, width, height, parent)
    , protocolChoice_(std::make_shared<std::atomic<int>>(protocolBoth))
{
}

ScanWindow::Controls ScanWindow::makeControls(QWidget* top, const QString& communityBoxName, const QString& stopName,
                                              const QString& barName)
{
    Controls c;
    c.communityBox = new QGroupBox(QStringLiteral("Community string"), this);
    c.communityBox->setObjectName(communityBoxName);
    c.community = new QLineEdit(QStringLiteral("public"), c.communityBox);
    c.community->setObjectName(QStringLiteral("comStringEdit"));
    (new QHBoxLayout(c.communityBox))->addWidget(c.community);

    c.protocol = new TRadioGroup(QStringLiteral("protocolRadioGroup"), QStringLiteral("Protocol"),
                                 {QStringLiteral("SNMP"), QStringLiteral("ICMP"), QStringLiteral("Both")}, 3, this);
    // Set before the toggled handlers are connected: they read controls_, which is filled at the
    // end of this method. protocolChoice_ already starts with the same value.
    c.protocol->setItemIndex(protocolBoth);
    // Worker threads read the choice before every address without touching the control.
    for (int i = 0; QRadioButton* b = c.protocol->button(i); ++i)
        connect(b, &QRadioButton::toggled, this, [this] { *protocolChoice_ = controls_.protocol->itemIndex(); });

    c.version = new TRadioGroup(QStringLiteral("versionRadioGroup"), QStringLiteral("SNMP version"),
                                snmpVersionChoices(), 3, this);
    c.version->setItemIndex(0);
    c.v3 = new V3SecurityBox(this);

    c.start = new QPushButton(QStringLiteral("Start"), this);
    c.start->setObjectName(QStringLiteral("startButton"));
    c.stop = new QPushButton(QStringLiteral("Cancel"), this);
    c.stop->setObjectName(stopName);
    c.bar = new QProgressBar(this);
    c.bar->setObjectName(barName);
    c.bar->setValue(0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    auto* middle = new QHBoxLayout;
    middle->addWidget(c.communityBox);
    middle->addWidget(c.protocol);
    middle->addWidget(c.version);
    layout->addLayout(middle);
    layout->addWidget(c.v3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(c.start);
    buttons->addWidget(c.stop);
    layout->addLayout(buttons);
    layout->addWidget(c.bar);
    // The window grows where its controls need more room than its set size: none is squeezed.
    const QSize hint = layout->sizeHint();
    // With a set width of 400 and a hint of 460 the window becomes 460 wide; with a hint of 380 it
    // stays at 400.
    setFixedSize(std::max(width(), hint.width()), std::max(height(), hint.height()));

    connect(c.protocol, &TRadioGroup::clicked, this, guarded([this] { protocolClick(); }));
    connect(c.version, &TRadioGroup::clicked, this, guarded([this] { protocolClick(); }));
    controls_ = c;
    return c;
}

void ScanWindow::resetControls()
{
    controls_.bar->setValue(0);
    controls_.stop->setText(QStringLiteral("Cancel"));
    controls_.start->setEnabled(true);
}

// Community and version matter to SNMP only, so ICMP alone disables them. The SNMPv3 box needs
// both an SNMP protocol and the third version entry (index 2), which is why a click in either
// group comes here.
void ScanWindow::protocolClick()
{
    const bool community = controls_.protocol->itemIndex() != protocolICMP;
    controls_.communityBox->setEnabled(community);
    controls_.community->setEnabled(community);
    controls_.version->setEnabled(community);
    controls_.v3->setActive(community && controls_.version->itemIndex() == 2);
}

// The checks that can refuse the scan all come before the first change to a control, so a refused
// start leaves the window as it was.
void ScanWindow::startScan(const IPQuad& first, const IPQuad& last)
{
    // One scan per window: the running one is stopped through Stop first.
    if (scanning() || !MainForm)
        return;
    // One scan at a time for the station: the other window's scan is stopped there or ends first.
    if (const std::optional<QString> other = otherScanRunning(this)) {
        prompts().information(*other);
        return;
    }
    const std::int32_t version = snmpVersionOfChoice(controls_.version->itemIndex());
    std::shared_ptr<const SnmpV3Profile> v3;
    // The profile is asked for only when SNMPv3 will really be used; a null profile ends the start
    // here. In the other cases v3 stays null and is handed to the scan that way.
    if (*protocolChoice_ != protocolICMP && version == SnmpVersion::V3 && !(v3 = controls_.v3->profile()))
        return;
    controls_.start->setEnabled(false);
    controls_.stop->setText(QStringLiteral("Stop"));
    // The progress bar counts in int while the span is 64 bits wide: a span of 4294967295 is cut
    // to 2147483647, and a negative one becomes 0.
    const std::int64_t span = addressSpan(last, first);
    controls_.bar->setRange(0, static_cast<int>(std::clamp<std::int64_t>(span, 0, std::numeric_limits<int>::max())));
    MainForm->setStatus(QStringLiteral("Scanning IPs..."));
    const QString community = controls_.community->text();
    std::shared_ptr<const std::atomic<int>> protocol = protocolChoice_;
    // The view is taken before the job starts, so the scan holds the list's generation as of the
    // click on Start.
    const GenerationView list = MainForm->registry().generation().view();
    QProgressBar* bar = controls_.bar;
    // Shared by the scan, which may write a socket failure into it, and the end step, which reads
    // it for the closing status.
    auto failure = std::make_shared<QString>();
    // Everything is captured by value: later edits of the community field do not reach this scan,
    // while a new protocol choice does, through the shared atomic.
    scan_ = jobs_.start(
        [=](Job& job) {
            scanIPsThread scan(job, first, last, community, protocol, version, list,
                               [bar](int done) { bar->setValue(done); }, failure);
            scan.v3Profile = v3;
            scan.Execute();
        },
        [this, failure](bool) { scanEnded(endStatus(QStringLiteral("Idle"), failure)); });
}

void ScanWindow::scanEnded(const QString& status)
{
    // The scan has made the keys of the engines it found: the passphrases are not kept on screen.
    controls_.v3->clearPassphrases();
    if (MainForm)
        MainForm->setStatus(status);
    controls_.start->setEnabled(true);
    hide();
}

void ScanWindow::stopClick()
{
    // The button's text tells its two roles apart. scanEnded leaves the text alone, so "Stop" may
    // outlast the scan and scanning() is tested too. After a confirmed stop the text is "Cancel"
    // while the job may still be ending, and a further click then just hides the window.
    if (scanning() && controls_.stop->text() == QStringLiteral("Stop")) {
        if (!prompts().confirm(QStringLiteral("Are you sure you want to stop scanning?")))
            return;
        // The probes in flight are abandoned; Start comes back with the scan's end step.
        scan_.cancel();
        controls_.bar->setValue(0);
    }
    if (MainForm)
        MainForm->setStatus(QStringLiteral("Idle"));
    controls_.stop->setText(QStringLiteral("Cancel"));
    hide();
}
