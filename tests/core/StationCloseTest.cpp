/*
 * Drives the complete station through its ways of closing and checks that the program really ends.
 * Most tests queue an answer to the confirmation, trigger Exit or a title-bar close, and then look
 * at the recorded prompts, the status text and the windows still visible. Tests that need the
 * application to quit start the close from inside a running event loop, under a watchdog. The last
 * two tests work as a pair: one starts this same program again as a child process and the other is
 * the body that child runs, so that the time from Exit to the end of a real process can be
 * measured. The station's windows are globals, so the helpers reach them without being handed
 * anything.
 */
#include "core/Settings.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "core/ToptionsForm.h"
#include "dialogs/THelpForm.h"
#include "dialogs/TaboutForm.h"
#include "dialogs/TinfoForm.h"
#include "discovery/TaddDeviceForm.h"
#include "discovery/TscanIPrangeForm.h"
#include "discovery/TseedScanForm.h"
#include "manage/TmanageForm.h"
#include "manage/TsnmpSetForm.h"
#include "traps/TrapObject.h"
#include "traps/TtrapInfoForm.h"
#include "mib/ISnmpMib.h"
#include "mib/TAgent.h"
#include "support/netns.h"
#include "support/qt/StationFixture.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <QTreeWidget>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// As a window manager does when a window comes to the front.
void activate(QWidget* window)
{
    // postEvent takes ownership of the event and deletes it after delivery, so it has to come from
    // the heap. Compare closeByTitleBar, where sendEvent delivers at once and a stack object is
    // enough.
    QCoreApplication::postEvent(window, new QEvent(QEvent::WindowActivate));
    // Several passes give work that the activation handler posts in turn a chance to run before
    // the caller goes on.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Serves both as a direct call and as the "Manage" parameter further down, hence no arguments. The
// address is set before showForm, and loopback keeps the test off the network.
void openManageWindow()
{
    manageForm->manageIP = QStringLiteral("127.0.0.1");
    manageForm->showForm();
    activate(manageForm);
}

// The whole station with the standard MIBs loaded, so the manage window's browser has a tree.
class StationClose : public StationFixture {
protected:
    void prepareWorkingDirectory(const QString&) override { writeStandardMibList(); }

    // Returns titles rather than a count so that a failing check can name the windows that stayed.
    // An untitled window still adds an entry, so isEmpty() holds only when no top-level widget is
    // visible.
    static QStringList visibleWindows()
    {
        QStringList titles;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                titles << w->windowTitle();
        return titles;
    }

    // Runs the event loop as the station's main does, with `step` as its first work. True when the
    // loop ended by itself; a watchdog ends it otherwise.
    static bool runUntilTheStationQuits(const std::function<void()>& step)
    {
        // The timeout handler captures this local by reference. That holds because watchdog, the
        // sender, is also local: its connection goes with it when the function returns.
        bool quit = true;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&quit] {
            quit = false;
            // Ends exec() so that a station that does not quit fails the test instead of hanging
            // it. The exit code is dropped; the flag tells the two endings apart.
            QCoreApplication::exit(1);
        });
        watchdog.start(30000);
        // A zero timer fires only once exec() is running. Calling step directly would lose its
        // effect, because quitting an event loop that has not started does nothing.
        QTimer::singleShot(0, step);
        QApplication::exec();
        return quit;
    }
};

// Records what the MIB component held at the moment a window was hidden.
class NodesWhenHidden : public QObject {
public:
    // Watches without interfering: returning false lets the hide event go on to the window. If the
    // window is hidden more than once, the last count wins.
    bool eventFilter(QObject*, QEvent* e) override
    {
        // With the main form or its manager already gone, nodes keeps its earlier value instead of
        // a null pointer being followed.
        if (e->type() == QEvent::Hide && MainForm && MainForm->Manager)
            nodes = MainForm->Manager->Mib().nodes().count();
        return false;
    }
    // Stays -1 when no hide was recorded, which differs from 0, a component already emptied. The
    // test asks for more than 0 and so rejects both.
    int nodes = -1;
};

TEST_F(StationClose, ExitWithTheManageWindowOpenClosesItBeforeTheMibComponent)
{
    prompts.actLikeDesktop = true;
    MainForm->show();
    openManageWindow();
    // A precondition: with an empty tree the order of closing would prove nothing, as there would
    // be no nodes to outlive.
    ASSERT_GT(manageForm->MIBTreeView->topLevelItemCount(), 0);
    ASSERT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QLatin1Char('\n')).toStdString();
    // A local is enough as a filter, since Qt drops an event filter when the filter object is
    // destroyed.
    NodesWhenHidden spy;
    manageForm->installEventFilter(&spy);

    prompts.activeWindow = MainForm;
    activate(MainForm);
    // The answer must be queued before the click, because click() runs the handler, and with it
    // the question, before it returns.
    prompts.answerNextConfirm(true);
    MainForm->exitButton->click();
    // The desktop brings whatever window is left to the front once the main window has gone.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            activate(w);

    // Compares the full prompt log, so a second question or an error message raised while closing
    // or re-activating windows fails here. Entries in all carry a "confirm: " prefix; those in
    // confirms do not.
    EXPECT_EQ(prompts.all, QStringList({"confirm: Are you sure you want to exit?"}));
    EXPECT_FALSE(manageForm->isVisible());
    EXPECT_GT(spy.nodes, 0) << "the manage window went after the MIB component";
    EXPECT_TRUE(visibleWindows().isEmpty()) << visibleWindows().join(QLatin1Char('|')).toStdString();
}

// One way of getting a second window on screen. The name becomes part of the generated test name,
// so it must be unique and made of letters, digits or underscores.
struct OpenWindow {
    const char* name;
    std::function<void()> open;
};

class ExitWithAWindowShowing : public StationClose, public ::testing::WithParamInterface<OpenWindow> {};

TEST_P(ExitWithAWindowShowing, EndsTheStationAndHidesEveryWindow)
{
    MainForm->show();
    GetParam().open();
    // The main window plus at least the one just opened; without this a button that opened nothing
    // would let the test pass for no reason.
    ASSERT_GE(visibleWindows().size(), 2);
    prompts.answerNextConfirm(true);
    // The click happens inside the loop, so what is tested is that closing the windows also ends
    // exec(), not just that they vanish.
    const bool quit = runUntilTheStationQuits([] { MainForm->exitButton->click(); });
    EXPECT_TRUE(quit) << "the station kept running with " << visibleWindows().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(visibleWindows().isEmpty()) << visibleWindows().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(statusText(), QStringLiteral("Status: Closing..."));
}

// The lambdas capture nothing and read the window globals only when the test body calls them. That
// matters because the parameters are set up before any fixture has run.
INSTANTIATE_TEST_SUITE_P(
    Windows, ExitWithAWindowShowing,
    ::testing::Values(OpenWindow {"Help", [] { MainForm->helpButton->click(); }},
                      OpenWindow {"About", [] { MainForm->aboutButton->click(); }},
                      OpenWindow {"Options", [] { MainForm->optionsButton->click(); }},
                      OpenWindow {"ScanIPrange", [] { MainForm->scanIPrangeButton->click(); }},
                      OpenWindow {"ScanSubnetwork", [] { MainForm->scanWithSeedButton->click(); }},
                      OpenWindow {"AddDevice", [] { MainForm->addDeviceButton->click(); }},
                      OpenWindow {"DeviceInfo",
                                  [] {
                                      infoForm->handOver(QStringLiteral("127.0.0.1"), false, false,
                                                         QStringLiteral("public"));
                                      infoForm->showForm();
                                  }},
                      OpenWindow {"Manage", openManageWindow}),
    [](const ::testing::TestParamInfo<OpenWindow>& info) { return std::string(info.param.name); });

// What the window system hands the main window's native window when the operator clicks the title
// bar's close box (a close from the window system, not from the program).
void closeByTitleBar()
{
    // Sent to the QWindow, not the widget, so it takes the path of a close by the window system.
    // The native window must exist, so the main form has to have been shown first.
    QCloseEvent e;
    QCoreApplication::sendEvent(MainForm->windowHandle(), &e);
}

TEST_F(StationClose, TitleBarCloseWithEveryWindowShowingEndsTheStation)
{
    MainForm->show();
    for (QPushButton* b : {MainForm->helpButton, MainForm->aboutButton, MainForm->optionsButton,
                           MainForm->scanIPrangeButton, MainForm->scanWithSeedButton, MainForm->addDeviceButton})
        b->click();
    openManageWindow();
    // Six windows from the buttons, the manage window and the main window make 8.
    ASSERT_GE(visibleWindows().size(), 8);
    prompts.answerNextConfirm(true);
    const bool quit = runUntilTheStationQuits(closeByTitleBar);
    EXPECT_TRUE(quit);
    EXPECT_TRUE(visibleWindows().isEmpty()) << visibleWindows().join(QLatin1Char('|')).toStdString();
    // One question for the whole station, however many windows are open.
    EXPECT_EQ(prompts.confirms, QStringList({"Are you sure you want to exit?"}));
}

std::vector<std::unique_ptr<TrapObject>> traps(int count)
{
    std::vector<std::unique_ptr<TrapObject>> batch;
    for (int i = 0; i < count; ++i) {
        auto t = std::make_unique<TrapObject>();
        t->host = QStringLiteral("10.0.0.%1").arg(i + 1);
        t->genTrap = QStringLiteral("2");
        t->specTrap = QStringLiteral("0");
        t->timeTicks = i;
        t->setArrival(1700000000000 + i);
        batch.push_back(std::move(t));
    }
    return batch;
}

// The title-bar close asks the Exit question; listed traps not saved are named in it, for the title
// bar and Exit alike, until they are saved or cleared.
TEST_F(StationClose, TitleBarCloseAsksTheExitQuestionNamingUnsavedTraps)
{
    const QString question = QStringLiteral("Are you sure you want to exit?");
    MainForm->show();
    // Performs one refused close and returns the questions it raised. Clearing the log first makes
    // each result stand for that close alone, and the checks inside confirm that a No leaves the
    // window, the timer and the status as they were.
    const auto closeAnsweringNo = [this](const std::function<void()>& close) {
        prompts.clear();
        prompts.answerNextConfirm(false);
        close();
        processEvents();
        EXPECT_TRUE(MainForm->isVisible());
        EXPECT_TRUE(MainForm->Timer->isActive());
        EXPECT_NE(statusText(), QStringLiteral("Status: Closing..."));
        return prompts.confirms;
    };
    const auto exitButton = [] { MainForm->exitButton->click(); };
    EXPECT_EQ(closeAnsweringNo(closeByTitleBar), QStringList {question});

    auto batch = traps(2);
    MainForm->listTraps(batch);
    const QString two = QStringLiteral("2 listed traps are not saved to a database; exiting loses them.\n") + question;
    EXPECT_EQ(closeAnsweringNo(closeByTitleBar), QStringList {two});
    EXPECT_EQ(closeAnsweringNo(exitButton), QStringList {two});

    MainForm->saveTraps(QStringLiteral("traps1"));
    // Asserted, because if saving failed the traps would still count as unsaved and the next
    // checks would mislead.
    ASSERT_EQ(statusText(), QStringLiteral("Status: Traps saved into DB")) << prompts.all.join('\n').toStdString();
    EXPECT_EQ(closeAnsweringNo(closeByTitleBar), QStringList {question});
    // Two saved traps plus one new one give a question about 1 trap, not 3: only those listed
    // since the save count. It also covers the singular wording.
    batch = traps(1);
    MainForm->listTraps(batch);
    EXPECT_EQ(closeAnsweringNo(closeByTitleBar),
              QStringList {QStringLiteral("1 listed trap is not saved to a database; exiting loses it.\n") + question});
    MainForm->clearTrapsButton->click();
    EXPECT_EQ(closeAnsweringNo(exitButton), QStringList {question});

    // The warning must not stand in the way of a Yes: with 3 unsaved traps the station still
    // closes and the loop ends.
    batch = traps(3);
    MainForm->listTraps(batch);
    prompts.clear();
    prompts.answerNextConfirm(true);
    EXPECT_TRUE(runUntilTheStationQuits(closeByTitleBar));
    EXPECT_EQ(prompts.confirms,
              QStringList {QStringLiteral("3 listed traps are not saved to a database; exiting loses them.\n") + question});
    EXPECT_FALSE(MainForm->isVisible());
    EXPECT_EQ(statusText(), QStringLiteral("Status: Closing..."));
}

// Every other window belongs to the main window (so the desktop keeps it above it) and is still a
// window of its own.
TEST_F(StationClose, OtherWindowsBelongToTheMainWindow)
{
    MainForm->show();
    processEvents();
    for (StationForm* w : std::initializer_list<StationForm*> {scanIPrangeForm, seedScanForm, infoForm, addDeviceForm,
                                                               manageForm, trapInfoForm, optionsForm, snmpSetForm,
                                                               HelpForm, aboutForm}) {
        const std::string title = w->windowTitle().toStdString();
        EXPECT_EQ(w->parentWidget(), MainForm) << title;
        // A widget with a parent is normally embedded in it; isWindow() shows that these keep
        // their own frame despite the parent.
        EXPECT_TRUE(w->isWindow()) << title;
        w->showForm();
        processEvents();
        // The native window exists only after showing, so this comes after showForm. It is
        // asserted because the next line dereferences it.
        ASSERT_NE(w->windowHandle(), nullptr) << title;
        EXPECT_EQ(w->windowHandle()->transientParent(), MainForm->windowHandle()) << title;
        w->hide();
    }
}

// The station as a process of its own (this test program started again with VIREO_EXIT_CHILD set):
// work in flight everywhere, each waiting for 3 s time-outs of silent addresses, then Exit. It
// prints the moment it clicks Exit and ends as the station's main does.
TEST_F(StationClose, ExitChildProcess)
{
    // A normal run must skip this test, since it finishes with std::exit and would take the
    // remaining tests with it.
    if (!std::getenv("VIREO_EXIT_CHILD"))
        GTEST_SKIP() << "run by ExitEndsTheProcessWithinOneSecond";
    vireo::test::addSilentSubnet("10.99.0.0/16");
    // The time-outs are raised before any work starts. At 3 s each, an Exit that waited for even
    // one fresh probe would overrun the 1 s limit the parent checks.
    SNMPtimeout = 3000;
    ICMPtimeout = 3000;
    MainForm->show();
    for (int i = 1; i <= 40; ++i)
        MainForm->addDevice(QStringLiteral("10.99.2.%1").arg(i), true, true, "unknown", "unknown", "public", "up",
                            "unknown");
    processEvents();
    scanIPrangeForm->showForm();
    processEvents();
    const char* from[] = {"10", "99", "1", "1"};
    const char* to[] = {"10", "99", "1", "254"};
    for (int i = 0; i < 4; ++i) {
        scanIPrangeForm->fromEdits[i]->setText(from[i]);
        scanIPrangeForm->toEdits[i]->setText(to[i]);
    }
    scanIPrangeForm->startButtonClick();
    // Called directly, as the timer's default interval of 60 s is far longer than the test runs.
    MainForm->TimerTimer();
    infoForm->handOver(QStringLiteral("10.99.3.1"), true, true, QStringLiteral("public"));
    infoForm->showForm();
    infoForm->FormActivate();
    manageForm->manageDevice(QStringLiteral("10.99.3.2"));
    manageForm->showForm();
    manageForm->PageControl->setCurrentWidget(manageForm->InterfacesTabSheet);
    // Keeps events running for 300 ms so that the work gets started, yet stays well below 3000 ms
    // so that probes are still unanswered when Exit comes.
    QTest::qWait(300);
    prompts.answerNextConfirm(true);
    QTimer::singleShot(0, [] {
        // The parent subtracts this from its own reading. That works across processes because on
        // Linux the steady clock is one monotonic clock for the whole system.
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
        std::printf("exit clicked at %lld\n", static_cast<long long>(now));
        // Standard output is a pipe here and therefore fully buffered; flushing gets the line to
        // the parent even if the process dies while closing.
        std::fflush(stdout);
        MainForm->exitButton->click();
    });
    QApplication::exec();
    destroyStationWindows();
    std::exit(0);
}

// Exit ends the station's process within 1 s whatever is in flight: nothing waits for the probes,
// fills and gets under way, and nothing left running trips over the station going away.
TEST(StationExit, ExitEndsTheProcessWithinOneSecond)
{
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes its output into the pipe. It closes its copy of the read end, which only
    // the parent uses.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=StationClose.ExitChildProcess";
    char* argv[] = {self.data(), filter.data(), nullptr};
    // ThreadSanitizer would sleep a second at the exit of the child, waiting for late reports.
    const char* tsan = std::getenv("TSAN_OPTIONS");
    // The replaced variables are put in first and their inherited versions skipped below, so
    // neither appears twice. Sanitizer options are extended, not lost: "halt_on_error=1" becomes
    // "halt_on_error=1 atexit_sleep_ms=0".
    std::vector<std::string> environment = {"VIREO_EXIT_CHILD=1", "QT_QPA_PLATFORM=offscreen",
                                            std::string("TSAN_OPTIONS=") + (tsan ? tsan : "") + " atexit_sleep_ms=0"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 && std::strncmp(*e, "TSAN_OPTIONS=", 13) != 0)
            environment.emplace_back(*e);
    // Holds bare pointers into the strings of environment, so it is filled only after that vector
    // has stopped growing; another emplace_back could move the strings.
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    // The parent's write end is closed next. While it stayed open, the read loop would never see
    // the end of the pipe, even after the child had gone.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string output;
    char buffer[4096];
    // Drained before waitpid: a child that filled the pipe would block on writing while the parent
    // blocked on waiting.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Read after waitpid, so the measured time includes tearing down the windows and the process,
    // not just the click.
    const long long ended = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
    const std::size_t at = output.find("exit clicked at ");
    ASSERT_NE(at, std::string::npos) << output;
    // 16 is the length of "exit clicked at "; stoll stops at the newline after the number.
    const long long clicked = std::stoll(output.substr(at + 16));
    // WIFEXITED rules out death by a signal, so a crash during shutdown fails even if it was
    // quick.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_LT(ended - clicked, 1000) << output;
}

} // namespace
