#include "manage/TmanageForm.h"

TmanageForm::TmanageForm(QWidget* parent)
    : StationForm(QStringLiteral("Manage device"), 560, 420, parent)
{
}
