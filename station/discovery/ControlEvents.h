#pragma once

#include <QEvent>
#include <QFocusEvent>
#include <QObject>
#include <functional>

// Runs a handler when a control receives one kind of event (a click on a line edit, leaving an
// edit), for the events Qt offers no signal for. The event itself goes on as usual.
class ControlEvents : public QObject {
public:
    static void on(QObject* control, QEvent::Type type, std::function<void()> handler)
    {
        control->installEventFilter(new ControlEvents(control, type, std::move(handler)));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Leaving an edit means moving the focus inside the window, not switching windows.
        if (e->type() == type_ && !(type_ == QEvent::FocusOut && switchesWindow(static_cast<QFocusEvent*>(e))))
            handler_();
        return QObject::eventFilter(watched, e);
    }

private:
    static bool switchesWindow(const QFocusEvent* e)
    {
        return e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason;
    }

    ControlEvents(QObject* parent, QEvent::Type type, std::function<void()> handler)
        : QObject(parent), type_(type), handler_(std::move(handler))
    {
    }

    QEvent::Type type_;
    std::function<void()> handler_;
};
