#pragma once

#include "core/StationForm.h"

class TscanIPrangeForm : public StationForm {
    Q_OBJECT
public:
    explicit TscanIPrangeForm(QWidget* parent = nullptr);
};
