/*
 * Drives the help window with mouse clicks on its topic list and compares what the memo then holds
 * with the lines from THelpForm::topicLines; the about window is activated by a direct call and
 * its labels compared with TaboutForm::creditLines. Both forms are reached through global
 * pointers, so the tests share the windows the station fixture works with. Selected lines are also
 * compared with literal texts, since comparing the memo with topicLines alone would not notice a
 * changed wording.
 */
#include "core/StationWindows.h"
#include "dialogs/THelpForm.h"
#include "dialogs/TaboutForm.h"
#include "support/qt/StationFixture.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

namespace {

class HelpAbout : public StationFixture {
protected:
    // An empty memo gives a list holding one empty string, not an empty list, because split keeps
    // empty parts.
    QStringList memoLines() const { return HelpForm->helpMemo->toPlainText().split(QLatin1Char('\n')); }
    void clickTopic(int i)
    {
        // visualItemRect answers in viewport coordinates, so the click has to go to the viewport
        // rather than to the list widget itself.
        const QRect rect = HelpForm->helpListBox->visualItemRect(HelpForm->helpListBox->item(i));
        QTest::mouseClick(HelpForm->helpListBox->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

TEST_F(HelpAbout, TopicsShowTheirTextsOnce)
{
    HelpForm->showForm();
    QStringList topics;
    for (int i = 0; i < HelpForm->helpListBox->count(); ++i)
        topics << HelpForm->helpListBox->item(i)->text();
    EXPECT_EQ(topics, QStringList({"Discover devices", "Poll devices", "Load new MIBs", "View device Info", "Manage device",
                                   "Save data to DB", "Change options"}));
    for (int i = 0; i < 7; ++i) {
        clickTopic(i);
        // The second click on the same topic must replace the text; if it appended, the memo would
        // hold the lines twice.
        clickTopic(i);
        EXPECT_EQ(memoLines(), THelpForm::topicLines(i)) << i;
    }
    const QStringList discover = THelpForm::topicLines(0);
    ASSERT_EQ(discover.size(), 8);
    EXPECT_EQ(discover[0], QStringLiteral("There are tree ways to discover devices in your network."));
    EXPECT_TRUE(discover[1].isEmpty());
    EXPECT_EQ(discover[7], QStringLiteral("Thirdly, if you want to add just one device and you know it's IP address, press button 'Add device'."));
    const QStringList options = THelpForm::topicLines(6);
    ASSERT_EQ(options.size(), 11);
    EXPECT_EQ(options[0], QStringLiteral("The only options you can change are: "));
    EXPECT_EQ(options[7], QStringLiteral("2) The ICMP timeout."));
    EXPECT_EQ(options[10], QStringLiteral("The latency of a 'Scan' operation of the NMS depends a lot on the last two values."));
    EXPECT_EQ(THelpForm::topicLines(1),
              QStringList({"The polling of the devices in the list appearing on the main window, starts automatically when "
                           "a device is added. The only thing you can change is the polling interval, from the 'Option' "
                           "button. The default value is 60 seconds."}));
    // An index past the seven topics, here 9, gives the single line "?" instead of failing.
    EXPECT_EQ(THelpForm::topicLines(9), QStringList({"?"}));
}

TEST_F(HelpAbout, ClickWithNoTopicLeavesOneEmptyLine)
{
    HelpForm->showForm();
    HelpForm->helpListBox->clearSelection();
    const QRect last = HelpForm->helpListBox->visualItemRect(HelpForm->helpListBox->item(6));
    // Twenty pixels below the last item's bottom edge lies no item, so the click reaches the list
    // without choosing a topic.
    QTest::mouseClick(HelpForm->helpListBox->viewport(), Qt::LeftButton, {}, QPoint(5, last.bottom() + 20));
    EXPECT_EQ(HelpForm->helpMemo->toPlainText(), QString());
    // A QTextDocument keeps at least one block even without text, so a count of 1 means nothing
    // was added, not even a blank line.
    EXPECT_EQ(HelpForm->helpMemo->document()->blockCount(), 1);
}

TEST_F(HelpAbout, AboutShowsSevenCreditLines)
{
    // Spoiling one label first shows that FormActivate writes the texts again.
    aboutForm->Label3->setText(QStringLiteral("changed"));
    aboutForm->FormActivate();
    const QStringList lines = TaboutForm::creditLines();
    ASSERT_EQ(lines.size(), 7);
    for (int i = 0; i < 7; ++i) {
        // Labels are looked up by object name and count from 1: lines[0] belongs to Label1,
        // lines[6] to Label7.
        auto* label = aboutForm->findChild<QLabel*>(QStringLiteral("Label%1").arg(i + 1));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), lines[i]);
    }
    EXPECT_EQ(aboutForm->windowTitle(), QStringLiteral("About"));
}

} // namespace
