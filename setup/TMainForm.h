#pragma once

#include <QWidget>

class QPushButton;

// The welcome window: the installer's main window.
class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);

    QPushButton* continueButton;
    QPushButton* exitButton;

signals:
    void continueClicked();
    // The window was closed, which ends the installer.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void continueButtonClick();
    void exitButtonClick();
};
