#include "traps/TtrapInfoForm.h"

TtrapInfoForm::TtrapInfoForm(QWidget* parent)
    : StationForm(QStringLiteral("Trap info"), 520, 300, parent)
{
}
