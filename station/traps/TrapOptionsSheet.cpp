#include "traps/TrapOptionsSheet.h"

TrapOptionsSheet::TrapOptionsSheet(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("trapOptionsTabSheet"));
}

void TrapOptionsSheet::LoadTrapOptionsSheet() {}

bool TrapOptionsSheet::saveRules()
{
    return true;
}

void TrapOptionsSheet::clearListBoxes() {}
