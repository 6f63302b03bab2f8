#pragma once

#include "core/StationForm.h"

class TsnmpSetForm : public StationForm {
    Q_OBJECT
public:
    explicit TsnmpSetForm(QWidget* parent = nullptr);
};
