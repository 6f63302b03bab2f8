/*
 * Checks that a text too long for its widget is shown from its beginning. One test clicks through
 * help topics and reads the memo's scroll bar; the other has an SNMP agent serve long values and
 * looks at which character stands at the left edge of the info dialog's edits. Both also prove
 * that the text overflows, since a short one would pass trivially.
 */
#include "core/LabeledEdit.h"
#include "core/StationWindows.h"
#include "dialogs/THelpForm.h"
#include "dialogs/TinfoForm.h"
#include "support/netns.h"
#include "support/qt/StationFixture.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>

using namespace vireo::test;

namespace {

// Long texts open at their start: the operator reads them from their first line or character.
class TextStart : public StationFixture {};

TEST_F(TextStart, HelpTopicsOpenAtTheirFirstLine)
{
    HelpForm->showForm();
    QScrollBar* bar = HelpForm->helpMemo->verticalScrollBar();
    bool overflowed = false;
    // Topic 0 comes again at the end, so a topic already shown once must also reopen at its top.
    for (int i : {0, 6, 4, 0}) {
        const QRect rect = HelpForm->helpListBox->visualItemRect(HelpForm->helpListBox->item(i));
        QTest::mouseClick(HelpForm->helpListBox->viewport(), Qt::LeftButton, {}, rect.center());
        processEvents();
        overflowed = overflowed || bar->maximum() > 0;
        EXPECT_EQ(bar->value(), 0) << "topic " << i;
        EXPECT_EQ(HelpForm->helpMemo->cursorForPosition(QPoint(4, 4)).blockNumber(), 0) << "topic " << i;
    }
    EXPECT_TRUE(overflowed) << "no topic is longer than the memo";
}

// The character at the left edge of an edit, as it is painted.
int firstVisibleCharacter(TLabeledEdit* e)
{
    // QLineEdit settles its horizontal scroll while painting, so the grab forces a paint before
    // the position is read.
    e->edit()->grab();
    return e->edit()->cursorPositionAt(QPoint(e->edit()->contentsRect().left() + 4, e->edit()->height() / 2));
}

TEST_F(TextStart, DeviceInfoShowsLongValuesFromTheirStart)
{
    AgentOptions options;
    options.sysDescr = "Start of a long description: " + std::string(200, 'x') + " end";
    options.sysLocation = "Start of a long location: " + std::string(120, 'y') + " end";
    SnmpAgent agent(options);

    infoForm->handOver(QStringLiteral("127.0.0.1"), true, false, QStringLiteral("public"));
    infoForm->showForm();
    QCoreApplication::postEvent(infoForm, new QEvent(QEvent::WindowActivate));
    ASSERT_TRUE(waitFor([] { return infoForm->upTimeLabeledEdit->text().size() > 0; }));

    for (TLabeledEdit* e : {infoForm->descriptionLabeledEdit, infoForm->locationLabeledEdit}) {
        ASSERT_TRUE(e->text().startsWith(QStringLiteral("Start of a long"))) << e->text().toStdString();
        // Position 0 means something only when the text is wider than the edit.
        EXPECT_GT(e->edit()->fontMetrics().horizontalAdvance(e->text()), e->edit()->width());
        EXPECT_EQ(firstVisibleCharacter(e), 0) << e->objectName().toStdString();
    }
}

} // namespace
