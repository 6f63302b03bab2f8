#pragma once

#include "core/StationForm.h"

class TaddDeviceForm : public StationForm {
    Q_OBJECT
public:
    explicit TaddDeviceForm(QWidget* parent = nullptr);
};
