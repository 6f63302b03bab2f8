#include "core/TMainForm.h"

void TMainForm::saveButtonClick() {}
void TMainForm::saveDevices(const QString&) {}
void TMainForm::loadDevicesButtonClick() {}
void TMainForm::trapSaveButtonClick() {}
void TMainForm::saveTraps(const QString&) {}
