#include "discovery/TaddDeviceForm.h"

TaddDeviceForm::TaddDeviceForm(QWidget* parent)
    : StationForm(QStringLiteral("Add device"), 300, 230, parent)
{
}
