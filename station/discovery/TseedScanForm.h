#pragma once

#include "core/StationForm.h"

class TseedScanForm : public StationForm {
    Q_OBJECT
public:
    explicit TseedScanForm(QWidget* parent = nullptr);
};
