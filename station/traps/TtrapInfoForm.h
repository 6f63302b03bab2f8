#pragma once

#include "core/StationForm.h"

class TtrapInfoForm : public StationForm {
    Q_OBJECT
public:
    explicit TtrapInfoForm(QWidget* parent = nullptr);
};
