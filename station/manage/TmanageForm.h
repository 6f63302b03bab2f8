#pragma once

#include "core/StationForm.h"

class TmanageForm : public StationForm {
    Q_OBJECT
public:
    explicit TmanageForm(QWidget* parent = nullptr);

    // The device the window works on (dotted IPv4 text).
    QString manageIP;
};
