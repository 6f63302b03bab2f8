/*
 * Stands in for real message boxes and file dialogs: a call records its text and takes the next
 * scripted answer. The overrides go through asBox(), which can wrap the answer in the window
 * events a desktop would send. The owner's reactivation is posted, so it arrives when the event
 * loop next runs, and the filter drops it if the window is hidden by then.
 */
#include "support/qt/ScriptedPrompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

namespace {
// The desktop's return to the front after a box, told apart from other activations.
class ReturnAfterBox : public QEvent {
public:
    ReturnAfterBox() : QEvent(QEvent::WindowActivate) {}
};
} // namespace

bool ScriptedPrompts::HiddenWindowFilter::eventFilter(QObject* watched, QEvent* e)
{
    auto* window = qobject_cast<QWidget*>(watched);
    // True swallows the event; other activations, and those of visible windows, pass.
    return window && !window->isVisible() && dynamic_cast<ReturnAfterBox*>(e);
}

template <class F>
auto ScriptedPrompts::asBox(F&& answer)
{
    QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : activeWindow.data();
    if (!actLikeDesktop || !owner || desktopBoxes_ >= stopAfterBoxes)
        return answer();
    ++desktopBoxes_;
    // The box's own event loop first delivers the window's return from an earlier box.
    QCoreApplication::sendPostedEvents(owner, QEvent::WindowActivate);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(owner, &deactivate);
    auto result = answer();
    // Qt keeps one entry however often the same filter is installed, so repeated boxes do not pile
    // it up.
    owner->installEventFilter(&hiddenWindowFilter_);
    // postEvent() takes ownership of the event.
    QCoreApplication::postEvent(owner, new ReturnAfterBox);
    return result;
}

void ScriptedPrompts::error(const QString& text)
{
    asBox([&] {
        errors << text;
        all << QStringLiteral("error: ") + text;
        return 0;
    });
}

void ScriptedPrompts::information(const QString& text)
{
    asBox([&] {
        infos << text;
        all << QStringLiteral("info: ") + text;
        return 0;
    });
}

bool ScriptedPrompts::confirm(const QString& text)
{
    return asBox([&] {
        confirms << text;
        all << QStringLiteral("confirm: ") + text;
        // Runs before the queue is read, so it can still add the answer to this very question.
        if (whileConfirming)
            whileConfirming(text);
        if (confirmAnswers.empty())
            return false;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    });
}

std::optional<QString> ScriptedPrompts::openFile(const QString& filter)
{
    return asBox([&] {
        fileFilters << filter;
        std::optional<QString> answer;
        if (!fileAnswers.empty()) {
            answer = fileAnswers.front();
            fileAnswers.pop_front();
        }
        return answer;
    });
}

std::optional<QString> ScriptedPrompts::saveFile(const QString& filter)
{
    return openFile(filter);
}

void ScriptedPrompts::clear()
{
    errors.clear();
    infos.clear();
    confirms.clear();
    fileFilters.clear();
    all.clear();
    confirmAnswers.clear();
    fileAnswers.clear();
    desktopBoxes_ = 0;
}
