#include "discovery/TscanIPrangeForm.h"

TscanIPrangeForm::TscanIPrangeForm(QWidget* parent)
    : StationForm(QStringLiteral("Scan IP range"), 420, 260, parent)
{
}
