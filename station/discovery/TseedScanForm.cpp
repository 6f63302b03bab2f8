#include "discovery/TseedScanForm.h"

TseedScanForm::TseedScanForm(QWidget* parent)
    : StationForm(QStringLiteral("Scan subnetwork"), 420, 300, parent)
{
}
