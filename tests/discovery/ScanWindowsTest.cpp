/*
 * Drives the range-scan, subnetwork-scan and add-device windows through their widgets and
 * handlers, then checks the edits, the button states and the messages recorded in prompts. The
 * earlier tests go through tables of input and expected result, so most byte and mask rules appear
 * as rows. The later ones start real scans under simulated desktop activation, to see that typed
 * addresses and the scanning state survive message boxes. The prompts object, the forms and the
 * time-outs are shared state, so prompts is cleared just before an action whose messages are
 * compared, and a started scan is stopped before the loop moves on.
 */
#include "DiscoveryFixture.h"

#include "core/RadioGroup.h"
#include "core/Settings.h"
#include "discovery/AddressEdits.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "dialogs/TinfoForm.h"
#include "discovery/TaddDeviceForm.h"
#include "discovery/TscanIPrangeForm.h"
#include "discovery/TseedScanForm.h"
#include "discovery/scanIPsThread.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <vector>

namespace {

using ScanWindows = DiscoveryFixture;

QString text(const std::array<QLineEdit*, 4>& edits)
{
    return QStringList {edits[0]->text(), edits[1]->text(), edits[2]->text(), edits[3]->text()}.join('.');
}

TEST_F(ScanWindows, ControlsCarryTheirNamesAndTexts)
{
    // The names are the Qt object names that findChild looks up, so renaming a widget breaks its
    // row even if the member keeps its name.
    const struct {
        QWidget* window;
        const char* name;
        const char* text;
    } cases[] = {
        {scanIPrangeForm, "IPrangeGroupBox", "IPs"},
        {scanIPrangeForm, "communityGroupBox", "Community string"},
        {scanIPrangeForm, "comStringEdit", "public"},
        {scanIPrangeForm, "protocolRadioGroup", "Protocol"},
        {scanIPrangeForm, "startButton", "Start"},
        {scanIPrangeForm, "StopButton", "Cancel"},
        {scanIPrangeForm, "byte1fromEdit", "195"},
        {scanIPrangeForm, "byte2fromEdit", "251"},
        {scanIPrangeForm, "byte4toEdit", "4"},
        {seedScanForm, "seedGroupBox", "Subnetwork device's IP and Mask"},
        {seedScanForm, "byte4seedIPEdit", "4"},
        {seedScanForm, "byte1seedMaskEdit", "255"},
        {seedScanForm, "byte4seedMaskEdit", "0"},
        {seedScanForm, "comStringGroupBox", "Community string"},
        {seedScanForm, "stopButton", "Cancel"},
        {addDeviceForm, "GroupBox1", "IP"},
        {addDeviceForm, "GroupBox2", "Community string"},
        {addDeviceForm, "communityStrEdit", "public"},
        {addDeviceForm, "byte4Edit", "4"},
        {addDeviceForm, "okButton", "OK"},
        {addDeviceForm, "cancelButton", "Cancel"},
        {infoForm, "SNMPGroupBox", "SNMP"},
        {infoForm, "ICMPGroupBox", "ICMP"},
        {infoForm, "okButton", "OK"},
    };
    for (const auto& c : cases) {
        // Looking up a plain QObject lets one loop serve edits, buttons and group boxes alike; the
        // casts below choose which property holds the visible text.
        QObject* o = c.window->findChild<QObject*>(QLatin1String(c.name));
        ASSERT_NE(o, nullptr) << c.name;
        // Stays empty when none of the casts fits. Since no row expects an empty text, a widget of
        // another kind fails the comparison instead of slipping through.
        QString text;
        if (auto* e = qobject_cast<QLineEdit*>(o))
            text = e->text();
        else if (auto* b = qobject_cast<QPushButton*>(o))
            text = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(o))
            text = g->title();
        EXPECT_EQ(text, c.text) << c.name;
    }
    EXPECT_EQ(scanIPrangeForm->windowTitle(), "Scan IP range");
    EXPECT_EQ(seedScanForm->windowTitle(), "Scan subnetwork");
    EXPECT_EQ(addDeviceForm->windowTitle(), "Add device");
    // Choice 2 keeps the community edit usable, as the activation test below shows, which fits the
    // community text being offered from the start.
    EXPECT_EQ(scanIPrangeForm->protocolRadioGroup->itemIndex(), 2);
    // The mask bytes start locked; choosing index 0 in the class box is what opens them for
    // editing.
    EXPECT_FALSE(seedScanForm->byte2seedMaskEdit->isEnabled());
    for (const char* name : {"nameLabeledEdit", "descriptionLabeledEdit", "locationLabeledEdit", "oidLabeledEdit",
                             "contactLabeledEdit", "upTimeLabeledEdit", "ttlLabeledEdit", "rttLabeledEdit"})
        EXPECT_NE(infoForm->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
}

TEST_F(ScanWindows, AddressEditsCheckEachByteAsTyped)
{
    // The last byte of an address has narrower limits than the middle ones: 0 is accepted in the
    // third byte but refused in the fourth, where 254 still passes.
    const struct {
        QLineEdit* edit;
        const char* typed;
        const char* message; // "" for none
    } cases[] = {
        {scanIPrangeForm->byte1fromEdit, "255", "255 is not between 0 and 255."},
        {scanIPrangeForm->byte2toEdit, "0", ""},
        {scanIPrangeForm->byte3toEdit, "z", "z is not a number."},
        {scanIPrangeForm->byte4fromEdit, "0", "0 is not between 1 and 254."},
        {scanIPrangeForm->byte4toEdit, "254", ""},
        {seedScanForm->byte1seedIPEdit, "300", "300 is not between 0 and 255."},
        {seedScanForm->byte4seedIPEdit, "255", "255 is not between 1 and 254."},
        {addDeviceForm->byte1Edit, "255", "255 is not between 1 and 255."},
        {addDeviceForm->byte3Edit, "0", ""},
        {addDeviceForm->byte4Edit, "0", "0 is not between 1 and 254."},
        {addDeviceForm->byte2Edit, "x", "x is not a number."},
    };
    for (const auto& c : cases) {
        prompts.clear();
        // The edits start with default digits such as 195, and typed keys would be added to them,
        // so the edit is emptied first.
        c.edit->clear();
        // Real key events are needed because setText() does not emit textEdited(). The check sees
        // each intermediate state too: typing "300" passes through "3" and "30", and the single
        // expected message shows that those raise no box.
        QTest::keyClicks(c.edit, QLatin1String(c.typed));
        // Tests the first character, so an empty message selects the accepted case. A refused
        // entry empties the whole edit, not just the last key typed.
        if (*c.message) {
            EXPECT_EQ(prompts.infos, QStringList {c.message}) << c.typed;
            EXPECT_TRUE(c.edit->text().isEmpty()) << c.typed;
        } else {
            EXPECT_TRUE(prompts.infos.isEmpty()) << c.typed;
            EXPECT_EQ(c.edit->text(), c.typed);
        }
    }
}

TEST_F(ScanWindows, RangeWindowActivationStartAndClickHandlers)
{
    TscanIPrangeForm* w = scanIPrangeForm;
    // Called directly, so the result does not depend on the platform delivering an activation
    // event.
    w->FormActivate();
    // The local address (or the fallback range) fills the edits; the range is then that address alone
    // unless the fallback was taken.
    const QString from = QStringList {w->byte1fromEdit->text(), w->byte2fromEdit->text(), w->byte3fromEdit->text(),
                                      w->byte4fromEdit->text()}.join('.');
    const QString to = QStringList {w->byte1toEdit->text(), w->byte2toEdit->text(), w->byte3toEdit->text(),
                                    w->byte4toEdit->text()}.join('.');
    QString mine;
    // getMyIP() may throw. The exception is swallowed and leaves mine empty, which sends the check
    // below to the fallback range.
    try {
        mine = w->getMyIP();
    } catch (...) {
    }
    if (mine.count('.') == 3) {
        EXPECT_EQ(from, mine);
        EXPECT_EQ(to, mine);
    } else {
        EXPECT_EQ(from, "10.10.10.1");
        EXPECT_EQ(to, "10.10.10.4");
    }
    EXPECT_EQ(w->ProgressBar->value(), 0);

    w->byte3fromEdit->setText("77");
    // A click into a "to" byte copies the matching "from" byte, so 77 appears without being typed.
    QTest::mouseClick(w->byte3toEdit, Qt::LeftButton);
    EXPECT_EQ(w->byte3toEdit->text(), "77");

    w->protocolRadioGroup->button(1)->click();
    EXPECT_FALSE(w->communityGroupBox->isEnabled());
    EXPECT_FALSE(w->comStringEdit->isEnabled());
    w->protocolRadioGroup->button(2)->click();
    EXPECT_TRUE(w->comStringEdit->isEnabled());

    prompts.clear();
    // One missing byte makes the "to" address incomplete, which must stop the start before any
    // scan state changes: the button stays enabled and scanning() stays false.
    w->byte2toEdit->clear();
    w->startButtonClick();
    EXPECT_EQ(prompts.infos, QStringList {"Check the given IPs."});
    EXPECT_TRUE(w->startButton->isEnabled());
    EXPECT_FALSE(w->scanning());
}

// A range given the wrong way round is named in a box; the window stays open and nothing starts.
TEST_F(ScanWindows, ReversedRangeIsRefusedWithABoxAndTheWindowStaysOpen)
{
    TscanIPrangeForm* w = scanIPrangeForm;
    MainForm->scanIPrangeButton->click();
    // Lets pending show and activation events run before the addresses are written, because
    // activation can fill the same edits.
    processEvents();
    writeByteEdits(w->fromEdits, "10.10.10.4");
    writeByteEdits(w->toEdits, "10.10.10.1");
    prompts.clear();
    QTest::mouseClick(w->startButton, Qt::LeftButton);
    processEvents();
    // The addresses differ just in the last byte, 4 against 1, so the order must be judged over
    // the whole address and both ends are named in the message.
    EXPECT_EQ(prompts.infos, QStringList {"The range is reversed: From 10.10.10.4 comes after To 10.10.10.1."});
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->startButton->isEnabled());
    // The button reads "Cancel" while idle and "Stop" during a scan, so its text also shows that
    // no scan began.
    EXPECT_EQ(w->StopButton->text(), "Cancel");
    EXPECT_FALSE(w->scanning());
    EXPECT_EQ(text(w->fromEdits), "10.10.10.4");
}

TEST_F(ScanWindows, SubnetworkClassesMasksAndStartChecks)
{
    TseedScanForm* w = seedScanForm;
    const auto mask = [w] {
        return QStringList {w->byte1seedMaskEdit->text(), w->byte2seedMaskEdit->text(), w->byte3seedMaskEdit->text(),
                            w->byte4seedMaskEdit->text()}
            .join('.');
    };
    // Index 0 offers a starting mask and unlocks the bytes; indexes 1 to 3 set the fixed class
    // masks and lock them.
    const struct {
        int index;
        const char* mask;
        bool enabled;
    } classes[] = {{0, "255.255.255.248", true}, {1, "255.0.0.0", false}, {2, "255.255.0.0", false},
                   {3, "255.255.255.0", false}};
    for (const auto& c : classes) {
        w->classComboBox->setCurrentIndex(c.index);
        // Setting the index from code does not emit activated(), so the handler is run by hand
        // after each change.
        w->classComboBoxSelect();
        EXPECT_EQ(mask(), c.mask);
        EXPECT_EQ(w->byte3seedMaskEdit->isEnabled(), c.enabled);
    }

    // Class A is refused at Start.
    w->classComboBox->setCurrentIndex(1);
    w->classComboBoxSelect();
    prompts.clear();
    w->startButtonClick();
    EXPECT_EQ(prompts.infos, QStringList {"Invalid network mask!"});
    EXPECT_FALSE(w->scanning());
    EXPECT_TRUE(w->startButton->isEnabled());

    // A class mask that Start accepts is chosen first, so the refusal that follows comes from the
    // empty seed byte.
    w->classComboBox->setCurrentIndex(3);
    w->classComboBoxSelect();
    w->byte2seedIPEdit->clear();
    prompts.clear();
    w->startButtonClick();
    EXPECT_EQ(prompts.infos, QStringList {"Invalid seed IP or Mask."});

    // Leaving a mask edit ("none" enables them).
    w->classComboBox->setCurrentIndex(0);
    w->classComboBoxSelect();
    const struct {
        QLineEdit* edit;
        const char* before; // mask before the edit is changed
        const char* typed;
        const char* message;
        const char* after; // mask after leaving the edit
    } exits[] = {
        {w->byte2seedMaskEdit, "255.255.255.248", "128", "Seed mask not valid!", "255..255.248"},
        {w->byte2seedMaskEdit, "255.255.255.248", "252", "", "255.252.0.0"},
        {w->byte2seedMaskEdit, "255.255.255.248", "", " not a number!", "255..255.248"},
        {w->byte1seedMaskEdit, "255.255.255.248", "254", "Seed mask not valid!", ".255.255.248"},
        {w->byte3seedMaskEdit, "255.252.0.0", "0", "", "255.252.0.0"},
        {w->byte3seedMaskEdit, "255.252.0.0", "192", "Seed mask not valid!", "255.252..0"},
        {w->byte3seedMaskEdit, "255.255.255.248", "224", "", "255.255.224.0"},
        {w->byte4seedMaskEdit, "255.255.0.0", "128", "Seed mask not valid!", "255.255.0."},
        {w->byte4seedMaskEdit, "255.255.255.0", "128", "", "255.255.255.128"},
        {w->byte4seedMaskEdit, "255.255.255.0", "255", "Seed mask not valid!", "255.255.255."},
    };
    for (const auto& e : exits) {
        const QStringList parts = QString::fromLatin1(e.before).split('.');
        // All four bytes are rewritten for each row, since the previous row may have emptied or
        // zeroed some of them.
        w->byte1seedMaskEdit->setText(parts[0]);
        w->byte2seedMaskEdit->setText(parts[1]);
        w->byte3seedMaskEdit->setText(parts[2]);
        w->byte4seedMaskEdit->setText(parts[3]);
        e.edit->setText(QLatin1String(e.typed));
        prompts.clear();
        // The edit being left is passed in, as the one handler serves all four mask bytes.
        w->maskEditExit(e.edit);
        if (*e.message)
            EXPECT_EQ(prompts.infos, QStringList {e.message}) << e.before << " typed " << e.typed;
        else
            EXPECT_TRUE(prompts.infos.isEmpty()) << e.before << " typed " << e.typed;
        EXPECT_EQ(mask(), e.after) << e.before << " typed " << e.typed;
    }
}

TEST_F(ScanWindows, LeavingAMaskEditByFocusRunsTheCheck)
{
    TseedScanForm* w = seedScanForm;
    // The window has to be shown for focus to move between its edits.
    w->showForm();
    processEvents();
    w->classComboBox->setCurrentIndex(0);
    // Index 0 also enables the mask edits; a disabled edit could not take the focus, and so could
    // not lose it.
    w->classComboBoxSelect();
    w->byte2seedMaskEdit->setFocus();
    w->byte2seedMaskEdit->setText("128");
    prompts.clear();
    // Moving the focus away is what triggers the check here; the handler is not called directly.
    w->comStringEdit->setFocus();
    processEvents();
    EXPECT_EQ(prompts.infos, QStringList {"Seed mask not valid!"});
    EXPECT_TRUE(w->byte2seedMaskEdit->text().isEmpty());
}


// Both scan windows under a desktop that re-activates the window after each of its boxes.
class ScanWindowsOnADesktop : public DiscoveryFixture {
protected:
    // Gives both scan windows one shape so the same loop body can test each. The pointers refer to
    // the forms' own widgets and are not owned here.
    struct Window {
        ScanWindow* form;
        std::array<QLineEdit*, 4> first; // the range's first address, or the seed
        std::array<QLineEdit*, 4> other; // the range's last address, or the mask
        QPushButton* start;
        QPushButton* stop;
        // Calls the handler itself rather than clicking the button, because a click on a disabled
        // button does nothing and a second start during a scan could not be tried.
        std::function<void()> startClick;
        std::function<void()> stopClick;
    };
    std::vector<Window> windows()
    {
        TscanIPrangeForm* r = scanIPrangeForm;
        TseedScanForm* s = seedScanForm;
        // The range window comes first and the subnetwork window second; the one-scan test depends
        // on there being exactly two.
        return {{r, r->fromEdits, r->toEdits, r->startButton, r->StopButton, [r] { r->startButtonClick(); },
                 [r] { r->StopButtonClick(); }},
                {s, s->seedEdits, s->maskEdits, s->startButton, s->stopButton, [s] { s->startButtonClick(); },
                 [s] { s->stopButtonClick(); }}};
    }
    void showOnDesktop(QWidget* w)
    {
        // Both prompt settings come before the window is shown, so that a box raised from then on
        // re-activates this window.
        prompts.actLikeDesktop = true;
        prompts.activeWindow = w;
        // The cast is unchecked, so w must really be a StationForm.
        static_cast<StationForm*>(w)->showForm();
        processEvents();
    }
    static void activate(QWidget* w)
    {
        // postEvent() takes ownership of the event, which must therefore be on the heap and must
        // not be deleted here.
        QCoreApplication::postEvent(w, new QEvent(QEvent::WindowActivate));
        processEvents();
    }
    static void type(const std::array<QLineEdit*, 4>& edits, const QString& address)
    {
        // The address needs four parts, as the loop indexes them without a check. Writing with
        // setText() bypasses the checks tied to typing.
        const QStringList parts = address.split('.');
        for (int i = 0; i < 4; ++i)
            edits[i]->setText(parts[i]);
    }
    // Addresses where nothing answers: with long time-outs the scan runs while the test looks at it.
    static void typeSilentRange(const Window& w)
    {
        // For the subnetwork window this is the seed and its mask is left as it stands; the range
        // window also gets an end address, giving 151 addresses.
        type(w.first, "10.77.1.100");
        if (w.form == scanIPrangeForm)
            type(w.other, "10.77.1.250");
    }
};

TEST_F(ScanWindowsOnADesktop, ReturningFromTheByteCheckBoxKeepsTheTypedAddresses)
{
    for (const Window& w : windows()) {
        showOnDesktop(w.form);
        type(w.first, "10.77.1.9");
        if (w.form == scanIPrangeForm)
            type(w.other, "10.77.1.60");
        // Read back rather than written as a constant, because for the subnetwork window this is
        // the mask it already held.
        const QString other = text(w.other);
        prompts.clear();
        w.first[1]->clear();
        // The refused 255 raises a box, and closing it re-activates the window. Activation must
        // not refill the edits, so just the offending byte may be lost.
        QTest::keyClicks(w.first[1], "255");
        processEvents();
        EXPECT_EQ(prompts.infos, QStringList {"255 is not between 0 and 255."}) << w.form->windowTitle().toStdString();
        EXPECT_EQ(text(w.first), "10..1.9") << w.form->windowTitle().toStdString();
        EXPECT_EQ(text(w.other), other) << w.form->windowTitle().toStdString();
        w.form->hide();
        processEvents();
    }
}

TEST_F(ScanWindowsOnADesktop, ScanningStateSurvivesTheStopQuestionAndActivations)
{
    // Long time-outs over silent addresses keep the scan running while the test looks at it.
    SNMPtimeout = 2000;
    ICMPtimeout = 2000;
    for (const Window& w : windows()) {
        const std::string title = w.form->windowTitle().toStdString();
        showOnDesktop(w.form);
        typeSilentRange(w);
        w.startClick();
        ASSERT_TRUE(w.form->scanning()) << title;

        prompts.clear();
        // Answers No to the next question, so the scan must go on.
        prompts.answerNextConfirm(false);
        w.stopClick();
        processEvents();
        EXPECT_EQ(prompts.confirms, QStringList {"Are you sure you want to stop scanning?"}) << title;
        // A further activation, beyond the one the question caused, must not reset the window to
        // its idle look.
        activate(w.form);
        // Still scanning: Stop stays, Start cannot launch a second scan, the addresses stay.
        EXPECT_TRUE(w.form->isVisible()) << title;
        EXPECT_EQ(w.stop->text(), "Stop") << title;
        EXPECT_FALSE(w.start->isEnabled()) << title;
        EXPECT_EQ(text(w.first), "10.77.1.100") << title;
        // Goes past the disabled button to the handler, which must leave the running scan in
        // place.
        w.startClick();
        EXPECT_TRUE(w.form->scanning()) << title;

        prompts.answerNextConfirm(true);
        w.stopClick();
        // After Yes the window hides at once, while the scan itself may take a moment longer to
        // end, hence the wait that follows.
        EXPECT_FALSE(w.form->isVisible()) << title;
        EXPECT_TRUE(waitFor([&] { return !w.form->scanning(); }, 500)) << title;
        EXPECT_EQ(w.stop->text(), "Cancel") << title;
        processEvents();
    }
}

// One scan at a time for the station: while one window scans, the other's Start says why it cannot
// start, and starts once the scan has been stopped.
TEST_F(ScanWindowsOnADesktop, OneScanAtATimeForTheStation)
{
    SNMPtimeout = 2000;
    ICMPtimeout = 2000;
    const std::vector<Window> both = windows();
    // Two passes swap the roles, so each window is once the one scanning and once the one refused.
    for (std::size_t i = 0; i < 2; ++i) {
        const Window& running = both[i];
        const Window& other = both[1 - i];
        const std::string title = running.form->windowTitle().toStdString();
        showOnDesktop(running.form);
        typeSilentRange(running);
        running.startClick();
        ASSERT_TRUE(running.form->scanning()) << title;

        // Makes the second window the active one, so the refusal box re-activates it and not the
        // window that is scanning.
        showOnDesktop(other.form);
        typeSilentRange(other);
        prompts.clear();
        other.startClick();
        processEvents();
        EXPECT_EQ(prompts.infos, QStringList {QStringLiteral("A scan is already running in the \"%1\" window. Wait for "
                                                             "its end or stop it first.")
                                                  .arg(running.form->windowTitle())})
            << title;
        EXPECT_FALSE(other.form->scanning()) << title;
        EXPECT_TRUE(other.start->isEnabled()) << title;
        EXPECT_EQ(other.stop->text(), "Cancel") << title;
        EXPECT_TRUE(other.form->isVisible()) << title;

        prompts.answerNextConfirm(true);
        running.stopClick();
        // The stop must have finished before the other window starts, or that start would be
        // refused again.
        ASSERT_TRUE(waitFor([&] { return !running.form->scanning(); }, 2000)) << title;
        showOnDesktop(other.form);
        typeSilentRange(other);
        other.startClick();
        ASSERT_TRUE(other.form->scanning()) << title;
        // The second scan is stopped and waited for as well, so the next pass begins with the
        // station idle.
        prompts.answerNextConfirm(true);
        other.stopClick();
        ASSERT_TRUE(waitFor([&] { return !other.form->scanning(); }, 2000)) << title;
    }
}

} // namespace
