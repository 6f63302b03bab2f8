/*
 * Checks how the polling interval, the two timeouts and the graph interval travel between
 * config/options.txt, the global settings, the options dialog and the main window's timer. One
 * group starts the station with different file contents and looks at the resulting settings; the
 * others start from a fixed file, fill in the dialog and press its buttons. Relative paths are
 * used throughout, so the file belongs to the fixture's working directory. Error boxes are
 * collected in prompts, which lets a test check both their text and their number.
 */
#include "core/LabeledEdit.h"
#include "core/Settings.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "core/ToptionsForm.h"
#include "support/qt/StationFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QPushButton>
#include <QTimer>

namespace {

// Starts the station with a given config/options.txt (or none).
class OptionsAtStart : public StationFixture {
protected:
    // Leaves the directory without an options file when content is unset, which is different from
    // writing an empty one.
    void prepareWorkingDirectory(const QString&) override
    {
        if (content)
            writeFile(QStringLiteral("config/options.txt"), *content);
    }
    std::optional<QByteArray> content;
};

// The file's bytes and the four settings that must be in force after starting with them.
struct StartCase {
    const char* file;
    int polling, snmp, icmp, graph;
    const char* error; // expected error box text, or nullptr
};

class OptionsStartCases : public OptionsAtStart, public ::testing::WithParamInterface<StartCase> {
protected:
    // The content must be set before the base set-up runs, because the file has to be in place
    // when the station loads its options.
    void SetUp() override
    {
        content = QByteArray(GetParam().file);
        OptionsAtStart::SetUp();
    }
};

TEST_P(OptionsStartCases, LoadsOrFallsBackToDefaults)
{
    const StartCase& c = GetParam();
    EXPECT_EQ(pollingInterval, c.polling);
    EXPECT_EQ(SNMPtimeout, c.snmp);
    EXPECT_EQ(ICMPtimeout, c.icmp);
    EXPECT_EQ(graphInterval, c.graph);
    if (c.error)
        EXPECT_EQ(prompts.errors, QStringList({QString::fromLatin1(c.error)}));
    else
        EXPECT_TRUE(prompts.errors.isEmpty());
    // The setting is in seconds and the timer in milliseconds: 30 gives 30000, and a fallback to
    // 60 gives 60000.
    EXPECT_EQ(MainForm->Timer->interval(), c.polling * 1000);
    // A bad options file does not stop the start; the same status is reached in every case.
    EXPECT_EQ(statusText(), QStringLiteral("Status: GetTrap thread started"));
}

// The first three lines are required and stand or fall together: with "abc" second, the valid 30
// before it and the 9 after it are dropped too, giving 60, 500, 500 and 5. A missing third line is
// reported as empty text. The fourth line is lenient: when it is absent, "extra" or 0, the graph
// interval is 5 and no box appears. "$10" is hexadecimal and gives 16, and a timeout of -1 is
// taken as it stands.
INSTANTIATE_TEST_SUITE_P(Files, OptionsStartCases,
                         ::testing::Values(StartCase {"30\r\n700\r\n900\r\n", 30, 700, 900, 5, nullptr},
                                           StartCase {"30\n700\n900\nextra\n", 30, 700, 900, 5, nullptr},
                                           StartCase {" 45\r\n-1\r\n$10\r\n", 45, -1, 16, 5, nullptr},
                                           StartCase {"30\r\n700\r\n900\r\n2\r\n", 30, 700, 900, 2, nullptr},
                                           StartCase {"30\r\n700\r\n900\r\n0\r\n", 30, 700, 900, 5, nullptr},
                                           StartCase {"30\r\n700\r\n", 60, 500, 500, 5, "'' is not a valid integer value"},
                                           StartCase {"30\r\nabc\r\n900\r\n9\r\n", 60, 500, 500, 5,
                                                      "'abc' is not a valid integer value"},
                                           StartCase {"99999999999\r\n1\r\n1\r\n", 60, 500, 500, 5,
                                                      "'99999999999' is not a valid integer value"}));

class OptionsDialog : public StationFixture {
protected:
    // Only three lines, so the graph interval starts at its default of 5; the other values differ
    // from the defaults, which makes a fallback visible.
    void prepareWorkingDirectory(const QString&) override
    {
        writeFile(QStringLiteral("config/options.txt"), "20\r\n300\r\n400\r\n");
    }
    // Calls the activation handler directly instead of waiting for the window system to activate
    // the dialog. Call it before type(), since opening fills the edits from the settings and would
    // overwrite typed text.
    void open()
    {
        optionsForm->showForm();
        optionsForm->FormActivate();
    }
    // Leaves the graph interval edit alone; tests that need another value there set it themselves.
    void type(const QString& p, const QString& s, const QString& i)
    {
        optionsForm->pollingIntervalLabeledEdit->setText(p);
        optionsForm->SNMPtimeoutLabeledEdit->setText(s);
        optionsForm->ICMPtimeoutLabeledEdit->setText(i);
    }
};

TEST_F(OptionsDialog, ShowsSettingsAndWritesTheTextsAsTyped)
{
    open();
    EXPECT_EQ(optionsForm->pollingIntervalLabeledEdit->text(), QStringLiteral("20"));
    EXPECT_EQ(optionsForm->SNMPtimeoutLabeledEdit->text(), QStringLiteral("300"));
    EXPECT_EQ(optionsForm->ICMPtimeoutLabeledEdit->text(), QStringLiteral("400"));
    EXPECT_EQ(optionsForm->graphIntervalLabeledEdit->text(), QStringLiteral("5"));
    // The blank before the 7 is deliberate: the number is applied as 7, while the file keeps the
    // text with its blank.
    type(QStringLiteral(" 7"), QStringLiteral("250"), QStringLiteral("350"));
    optionsForm->graphIntervalLabeledEdit->setText(QStringLiteral("3"));
    optionsForm->okButton->click();
    EXPECT_FALSE(optionsForm->isVisible());
    EXPECT_EQ(pollingInterval, 7);
    EXPECT_EQ(SNMPtimeout, 250);
    EXPECT_EQ(ICMPtimeout, 350);
    EXPECT_EQ(graphInterval, 3);
    EXPECT_EQ(MainForm->Timer->interval(), 7000);
    EXPECT_EQ(readFile(QStringLiteral("config/options.txt")), QByteArray(" 7\r\n250\r\n350\r\n3\r\n"));
    EXPECT_TRUE(prompts.all.isEmpty());
    // The leading blank reads back to the same value.
    MainForm->loadOptions();
    EXPECT_EQ(pollingInterval, 7);
}

// One bad timeout blocks the whole set: the valid 10 and 100 are not applied either, and the file
// keeps its earlier bytes.
TEST_F(OptionsDialog, BadTextEmptiesTheEditsAndKeepsEverything)
{
    open();
    type(QStringLiteral("10"), QStringLiteral("fast"), QStringLiteral("100"));
    optionsForm->okButton->click();
    EXPECT_EQ(prompts.errors, QStringList({"'fast' is not a valid integer value"}));
    EXPECT_TRUE(optionsForm->isVisible());
    EXPECT_TRUE(optionsForm->pollingIntervalLabeledEdit->text().isEmpty());
    EXPECT_TRUE(optionsForm->SNMPtimeoutLabeledEdit->text().isEmpty());
    EXPECT_TRUE(optionsForm->ICMPtimeoutLabeledEdit->text().isEmpty());
    EXPECT_EQ(pollingInterval, 20);
    EXPECT_EQ(SNMPtimeout, 300);
    EXPECT_EQ(ICMPtimeout, 400);
    EXPECT_EQ(readFile(QStringLiteral("config/options.txt")), QByteArray("20\r\n300\r\n400\r\n"));
}

// The graph interval takes whole seconds from 1 on; anything else keeps the dialog open and changes
// nothing.
TEST_F(OptionsDialog, GraphIntervalOfAtLeastOneSecond)
{
    // "0" and "-3" are whole numbers below the minimum, while "1.5" and the empty text are no
    // whole numbers; the same message covers both kinds. Unlike a bad timeout, this error leaves
    // the other edits filled.
    for (const char* text : {"0", "-3", "1.5", ""}) {
        prompts.clear();
        open();
        type(QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("100"));
        optionsForm->graphIntervalLabeledEdit->setText(QString::fromLatin1(text));
        optionsForm->okButton->click();
        EXPECT_EQ(prompts.errors, QStringList({QStringLiteral("'%1' is no graph interval: give a whole number of seconds, at least 1")
                                                   .arg(QString::fromLatin1(text))}));
        EXPECT_TRUE(optionsForm->isVisible());
        EXPECT_EQ(optionsForm->pollingIntervalLabeledEdit->text(), QStringLiteral("10")) << "what was typed stays";
        EXPECT_EQ(graphInterval, 5);
        EXPECT_EQ(pollingInterval, 20);
        EXPECT_EQ(readFile(QStringLiteral("config/options.txt")), QByteArray("20\r\n300\r\n400\r\n"));
    }
    // The dialog is still open with 10, 100 and 100 from the last pass, so correcting this one
    // edit is enough for OK to succeed.
    optionsForm->graphIntervalLabeledEdit->setText(QStringLiteral("1"));
    optionsForm->okButton->click();
    EXPECT_EQ(graphInterval, 1);
    EXPECT_EQ(readFile(QStringLiteral("config/options.txt")), QByteArray("10\r\n100\r\n100\r\n1\r\n"));
    MainForm->loadOptions();
    EXPECT_EQ(graphInterval, 1);
}

// The defaults button changes the settings in force, and Cancel does not take that back: the
// timeouts go from 300 and 400 to 500. The timer and the file stay as they were, so the interval
// setting says 60 while the timer still runs at 20 seconds.
TEST_F(OptionsDialog, DefaultValuesThenCancel)
{
    open();
    optionsForm->graphIntervalLabeledEdit->setText(QStringLiteral("30"));
    optionsForm->defaultValuesButton->click();
    EXPECT_EQ(optionsForm->pollingIntervalLabeledEdit->text(), QStringLiteral("60"));
    EXPECT_EQ(optionsForm->graphIntervalLabeledEdit->text(), QStringLiteral("5"));
    optionsForm->cancelButton->click();
    EXPECT_FALSE(optionsForm->isVisible());
    EXPECT_EQ(SNMPtimeout, 500);
    EXPECT_EQ(ICMPtimeout, 500);
    EXPECT_EQ(pollingInterval, 60);
    EXPECT_EQ(MainForm->Timer->interval(), 20000) << "the timer keeps its old interval";
    EXPECT_EQ(readFile(QStringLiteral("config/options.txt")), QByteArray("20\r\n300\r\n400\r\n"));
    // Abandoned edits are not shown again.
    optionsForm->pollingIntervalLabeledEdit->setText(QStringLiteral("999"));
    open();
    EXPECT_EQ(optionsForm->pollingIntervalLabeledEdit->text(), QStringLiteral("60"));
}

// A QTimer with interval 0 would fire on every pass of the event loop, so zero has to stop the
// timer instead of being handed on as an interval.
TEST_F(OptionsDialog, ZeroIntervalStopsPolling)
{
    open();
    type(QStringLiteral("0"), QStringLiteral("500"), QStringLiteral("500"));
    optionsForm->okButton->click();
    EXPECT_FALSE(MainForm->Timer->isActive());
}

TEST_F(OptionsDialog, FailedWriteKeepsTheValuesInForce)
{
    // Without its directory the options file cannot be created, which makes the write fail. The
    // station has already loaded its settings by then.
    QDir(QStringLiteral("config")).removeRecursively();
    open();
    type(QStringLiteral("15"), QStringLiteral("150"), QStringLiteral("160"));
    optionsForm->okButton->click();
    ASSERT_EQ(prompts.errors.size(), 1);
    // Unlike bad input, a failed write closes the dialog, and the new values apply to the settings
    // and the timer although they were not stored.
    EXPECT_FALSE(optionsForm->isVisible());
    EXPECT_EQ(pollingInterval, 15);
    EXPECT_EQ(SNMPtimeout, 150);
    EXPECT_EQ(ICMPtimeout, 160);
    EXPECT_EQ(MainForm->Timer->interval(), 15000);
}

// On a desktop each box takes the focus from the dialog and gives it back when it closes.
class OptionsOnADesktop : public OptionsDialog {
protected:
    // The dialog is named as the active window only after the base set-up has run, so that the
    // simulated boxes know which window loses and regains the focus.
    void SetUp() override
    {
        OptionsDialog::SetUp();
        prompts.actLikeDesktop = true;
        prompts.activeWindow = optionsForm;
    }
    // The operator opens the dialog from the main window; the desktop brings it to the front.
    void openFromMainWindow()
    {
        MainForm->optionsButton->click();
        // The event is queued, not sent, so it arrives in processEvents below; the queue takes
        // ownership, which is why it is created with new.
        QCoreApplication::postEvent(optionsForm, new QEvent(QEvent::WindowActivate));
        processEvents();
    }
};

TEST_F(OptionsOnADesktop, ReturnFromTheErrorBoxKeepsTheDialogAsTheBoxLeftIt)
{
    openFromMainWindow();
    type(QStringLiteral("10"), QStringLiteral("fast"), QStringLiteral("100"));
    optionsForm->okButton->click();
    // Lets an activation queued by the closing box arrive before the edits are examined. If it
    // refilled them, they would show 20, 300 and 400 instead of being empty.
    processEvents();
    EXPECT_EQ(prompts.errors, QStringList({"'fast' is not a valid integer value"}));
    EXPECT_TRUE(optionsForm->isVisible());
    EXPECT_TRUE(optionsForm->pollingIntervalLabeledEdit->text().isEmpty());
    EXPECT_TRUE(optionsForm->SNMPtimeoutLabeledEdit->text().isEmpty());
    EXPECT_TRUE(optionsForm->ICMPtimeoutLabeledEdit->text().isEmpty());

    // What the operator types next is what OK takes.
    type(QStringLiteral("12"), QStringLiteral("120"), QStringLiteral("130"));
    optionsForm->okButton->click();
    processEvents();
    EXPECT_FALSE(optionsForm->isVisible());
    EXPECT_EQ(pollingInterval, 12);
    // The graph edit was not touched, so its 5 is written as a fourth line although the starting
    // file had three.
    EXPECT_EQ(readFile(QStringLiteral("config/options.txt")), QByteArray("12\r\n120\r\n130\r\n5\r\n"));
    // Still the one box from the first attempt: the second OK raised none.
    EXPECT_EQ(prompts.errors.size(), 1);
}

// The dialog hides itself right after the box of a failed write, so the desktop never returns to
// it; its next opening still shows the settings in force, not edits left from before.
TEST_F(OptionsOnADesktop, NextOpeningAfterAFailedWriteShowsTheSettings)
{
    QDir(QStringLiteral("config")).removeRecursively();
    openFromMainWindow();
    type(QStringLiteral("15"), QStringLiteral("150"), QStringLiteral("160"));
    optionsForm->okButton->click();
    processEvents();
    ASSERT_EQ(prompts.errors.size(), 1);
    ASSERT_FALSE(optionsForm->isVisible());

    // Stands in for an edit left over in the hidden dialog; the next opening must replace it with
    // 15, the value applied despite the failed write.
    optionsForm->pollingIntervalLabeledEdit->setText(QStringLiteral("999"));
    openFromMainWindow();
    EXPECT_EQ(optionsForm->pollingIntervalLabeledEdit->text(), QStringLiteral("15"));
    EXPECT_EQ(optionsForm->SNMPtimeoutLabeledEdit->text(), QStringLiteral("150"));
}

} // namespace
