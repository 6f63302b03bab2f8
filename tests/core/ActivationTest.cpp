/*
 * Tests when a window's FormActivate() runs around message boxes: a box shown by the program's own
 * step must not count as the operator coming back, while a real return must. The fixture shows a
 * counting window, lets the scripted prompts act like a desktop around it, and posts activation
 * events by hand. Each test settles the event loop before it reads the counter, so that late
 * activations are counted too.
 */
#include "core/Guard.h"
#include "core/StationForm.h"
#include "support/qt/ScriptedPrompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A window that counts its activations and, when asked, fails in its activation handler.
class CountingForm : public StationForm {
public:
    CountingForm() : StationForm(QStringLiteral("Counting"), 200, 100) {}
    void FormActivate() override
    {
        // Counted before the throw, so a failing activation is seen as well.
        ++activations;
        if (failOnActivate)
            throw std::runtime_error("MIB node index 1 out of range");
    }
    int activations = 0;
    bool failOnActivate = false;
};

class Activation : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted.actLikeDesktop = true;
        scripted.activeWindow = &form;
        form.show();
        settle();
        // Showing the form may itself activate it; the counter starts from zero only after those
        // events have run.
        form.activations = 0;
    }
    static void settle()
    {
        // Several rounds, because an event handled in one may post others that a later one has to
        // deliver.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void activate()
    {
        // The event must come from new: postEvent() takes ownership and the queue deletes it after
        // delivery.
        QCoreApplication::postEvent(&form, new QEvent(QEvent::WindowActivate));
        settle();
    }

    // Declared before the form, so it is destroyed after it.
    ScriptedPrompts scripted;
    CountingForm form;
};

// Were the return from the error box taken as an activation, the handler would fail again and show
// another box. One error and a count of 1 rule that out.
TEST_F(Activation, FailingActivationHandlerShowsItsBoxOnce)
{
    form.failOnActivate = true;
    activate();
    EXPECT_EQ(scripted.errors, QStringList({"MIB node index 1 out of range"}));
    EXPECT_EQ(form.activations, 1);
}

// Two boxes in one guarded step, so ignoring just the first return would not be enough.
TEST_F(Activation, ReturnFromOwnBoxIsNoActivation)
{
    runGuarded([] {
        prompts().information(QStringLiteral("255 is not between 0 and 255."));
        prompts().confirm(QStringLiteral("Are you sure you want to stop scanning?"));
    });
    settle();
    EXPECT_EQ(scripted.all.size(), 2);
    EXPECT_EQ(form.activations, 0);
}

// Ignoring the box's own return must not swallow the later real one: the counter stays at 0, then
// goes to 1.
TEST_F(Activation, OperatorReturningAfterABoxStillActivates)
{
    runGuarded([] { prompts().information(QStringLiteral("note")); });
    settle();
    EXPECT_EQ(form.activations, 0);
    activate();
    EXPECT_EQ(form.activations, 1);
}

// The desktop never returns to a window that hid itself right after its box; its next showing is
// an activation like any other.
TEST_F(Activation, WindowHiddenAfterItsOwnBoxActivatesWhenShownAgain)
{
    runGuarded([this] {
        prompts().error(QStringLiteral("config/options.txt cannot be written"));
        form.hide();
    });
    settle();
    EXPECT_EQ(form.activations, 0);
    form.show();
    activate();
    EXPECT_EQ(form.activations, 1);
}

// With no desktop imitation no return follows the box. The one posted activation must still count,
// so nothing may be left waiting to ignore it.
TEST_F(Activation, WithoutTheDesktopABoxTouchesNoWindow)
{
    scripted.actLikeDesktop = false;
    runGuarded([] { prompts().information(QStringLiteral("note")); });
    settle();
    activate();
    EXPECT_EQ(form.activations, 1);
}

} // namespace
