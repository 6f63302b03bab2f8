/*
 * Gives the station's windows a fixed frame and tells a real activation from the return after a
 * window's own box. Losing the focus while such a box is open sets a flag; the next activation
 * uses it up instead of running FormActivate, and hiding clears it.
 */
#include "core/StationForm.h"

#include "core/Guard.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

StationForm::StationForm(const QString& caption, int clientWidth, int clientHeight, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowCloseButtonHint)
{
    setWindowTitle(caption);
    setFixedSize(clientWidth, clientHeight);
}

void StationForm::showForm()
{
    show();
    raise();
    activateWindow();
}

bool StationForm::event(QEvent* e)
{
    // Noted now, because the box's record may be gone by the time the window is active again.
    if (e->type() == QEvent::WindowDeactivate && ownsOpenPrompt(this))
        skipNextActivation_ = true;
    // A window hidden after its own box never gets that return to the front: its next showing is
    // a real activation again.
    if (e->type() == QEvent::Hide)
        skipNextActivation_ = false;
    if (e->type() == QEvent::WindowActivate) {
        if (skipNextActivation_)
            skipNextActivation_ = false;
        else if (isVisible())
            runGuarded([this] { FormActivate(); });
    }
    return QWidget::event(e);
}

void StationForm::showEvent(QShowEvent* e)
{
    // Only at the first showing, so later ones do not undo a move by the operator.
    if (!centred_) {
        centred_ = true;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    QWidget::showEvent(e);
}
