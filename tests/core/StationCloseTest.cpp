#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "dialogs/TinfoForm.h"
#include "manage/TmanageForm.h"
#include "mib/ISnmpMib.h"
#include "mib/TAgent.h"
#include "support/qt/StationFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace {

// As a window manager does when a window comes to the front.
void activate(QWidget* window)
{
    QCoreApplication::postEvent(window, new QEvent(QEvent::WindowActivate));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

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
        bool quit = true;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&quit] {
            quit = false;
            QCoreApplication::exit(1);
        });
        watchdog.start(30000);
        QTimer::singleShot(0, step);
        QApplication::exec();
        return quit;
    }
};

// Records what the MIB component held at the moment a window was hidden.
class NodesWhenHidden : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Hide && MainForm && MainForm->Manager)
            nodes = MainForm->Manager->Mib().nodes().count();
        return false;
    }
    int nodes = -1;
};

TEST_F(StationClose, ExitWithTheManageWindowOpenClosesItBeforeTheMibComponent)
{
    prompts.actLikeDesktop = true;
    MainForm->show();
    openManageWindow();
    ASSERT_GT(manageForm->MIBTreeView->topLevelItemCount(), 0);
    ASSERT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QLatin1Char('\n')).toStdString();
    NodesWhenHidden spy;
    manageForm->installEventFilter(&spy);

    prompts.activeWindow = MainForm;
    activate(MainForm);
    prompts.answerNextConfirm(true);
    MainForm->exitButton->click();
    // The desktop brings whatever window is left to the front once the main window has gone.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            activate(w);

    EXPECT_EQ(prompts.all, QStringList({"confirm: Are you sure you want to exit?"}));
    EXPECT_FALSE(manageForm->isVisible());
    EXPECT_GT(spy.nodes, 0) << "the manage window went after the MIB component";
    EXPECT_TRUE(visibleWindows().isEmpty()) << visibleWindows().join(QLatin1Char('|')).toStdString();
}

struct OpenWindow {
    const char* name;
    std::function<void()> open;
};

class ExitWithAWindowShowing : public StationClose, public ::testing::WithParamInterface<OpenWindow> {};

TEST_P(ExitWithAWindowShowing, EndsTheStationAndHidesEveryWindow)
{
    MainForm->show();
    GetParam().open();
    ASSERT_GE(visibleWindows().size(), 2);
    prompts.answerNextConfirm(true);
    const bool quit = runUntilTheStationQuits([] { MainForm->exitButton->click(); });
    EXPECT_TRUE(quit) << "the station kept running with " << visibleWindows().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(visibleWindows().isEmpty()) << visibleWindows().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(statusText(), QStringLiteral("Status: Closing..."));
}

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

TEST_F(StationClose, TitleBarCloseWithEveryWindowShowingEndsTheStation)
{
    MainForm->show();
    for (QPushButton* b : {MainForm->helpButton, MainForm->aboutButton, MainForm->optionsButton,
                           MainForm->scanIPrangeButton, MainForm->scanWithSeedButton, MainForm->addDeviceButton})
        b->click();
    openManageWindow();
    ASSERT_GE(visibleWindows().size(), 8);
    const bool quit = runUntilTheStationQuits([] { MainForm->close(); });
    EXPECT_TRUE(quit);
    EXPECT_TRUE(visibleWindows().isEmpty()) << visibleWindows().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompts.confirms.isEmpty());
}

} // namespace
