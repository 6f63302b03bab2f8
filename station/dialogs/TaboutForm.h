/*
 * The about dialog, whose labels get their text from creditLines() in the constructor and again
 * whenever FormActivate() runs.
 */
#pragma once

#include "core/StationForm.h"

class QLabel;
class QPushButton;

// Seven lines of credits.
class TaboutForm : public StationForm {
    Q_OBJECT
public:
    explicit TaboutForm(QWidget* parent = nullptr);

    void FormActivate() override;
    static QStringList creditLines();

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QPushButton* closeButton;
};
