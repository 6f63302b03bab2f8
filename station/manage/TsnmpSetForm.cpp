#include "manage/TsnmpSetForm.h"

TsnmpSetForm::TsnmpSetForm(QWidget* parent)
    : StationForm(QStringLiteral("SNMP Set"), 337, 329, parent)
{
}
