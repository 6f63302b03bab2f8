#include "core/TMainForm.h"

void TMainForm::TimerTimer() {}
void TMainForm::stopRangeScan() {}
