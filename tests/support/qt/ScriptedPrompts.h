#pragma once

#include "core/Prompts.h"

#include <QString>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}

// Prompts for tests: records every box and dialog, answers from scripted queues.
// Unscripted confirmations answer No; unscripted file dialogs are cancelled.
//
// With actLikeDesktop on, every box behaves towards the window that was active when it opened as
// a desktop's window manager does: the window is deactivated while the box is open and activated
// again once the box has closed (the activation arrives through the event loop, after the handler
// that showed the box has returned). A window that re-raises a box on each activation then shows
// it again and again instead of once; stopAfterBoxes ends such a loop so the test can fail on it.
// As on a desktop, a window that is hidden by the time the box has closed is not activated again.
class ScriptedPrompts : public Prompts {
public:
    ScriptedPrompts() { setPrompts(this); }
    ~ScriptedPrompts() override { setPrompts(nullptr); }

    void error(const QString& text) override;
    void information(const QString& text) override;
    bool confirm(const QString& text) override;
    std::optional<QString> openFile(const QString& filter) override;
    std::optional<QString> saveFile(const QString& filter) override;

    void answerNextConfirm(bool yes) { confirmAnswers.push_back(yes); }
    // Runs while a confirmation box is open, before it is answered (what the operator's pause
    // lets happen meanwhile).
    std::function<void(const QString& text)> whileConfirming;
    void answerNextFile(std::optional<QString> path) { fileAnswers.push_back(std::move(path)); }
    void clear();

    bool actLikeDesktop = false;
    // The window treated as active when Qt names none (the offscreen platform may not track it).
    QPointer<QWidget> activeWindow;
    // With actLikeDesktop: boxes after this many no longer re-activate their window.
    int stopAfterBoxes = 50;

    QStringList errors;
    QStringList infos;
    QStringList confirms;
    QStringList fileFilters;
    QStringList all;
    std::deque<bool> confirmAnswers;
    std::deque<std::optional<QString>> fileAnswers;

private:
    // Runs one box: the owner window loses the focus to it and gets it back afterwards.
    template <class F>
    auto asBox(F&& answer);
    int desktopBoxes_ = 0;
    // Drops the return to the front of a window that was hidden meanwhile.
    class HiddenWindowFilter : public QObject {
    public:
        bool eventFilter(QObject* watched, QEvent* e) override;
    } hiddenWindowFilter_;
};
