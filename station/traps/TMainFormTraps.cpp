#include "core/TMainForm.h"

void TMainForm::startTrapReceiver() {}
void TMainForm::stopTrapReceiver() {}
void TMainForm::trapGridDblClick() {}
void TMainForm::showTrapInfo() {}
void TMainForm::clearTrapInfo() {}
void TMainForm::clearTrapsButtonClick() {}
