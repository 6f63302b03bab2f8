#pragma once

#include <QWidget>

// Base of every station window: a fixed-size dialog-style frame, centred on the screen when shown,
// created once and only shown and hidden. FormActivate runs each time the window becomes the
// active window; failures escaping it reach the default error report. Coming back to the front
// after a box or dialog that opened while it was active is no activation: the operator never left
// the window, and an error box from FormActivate itself must not raise itself again.
class StationForm : public QWidget {
    Q_OBJECT
public:
    explicit StationForm(const QString& caption, int clientWidth, int clientHeight, QWidget* parent = nullptr);

    virtual void FormActivate() {}

    // Makes the window visible (modeless) and brings it to the front.
    void showForm();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool centred_ = false;
    bool skipNextActivation_ = false;
};
