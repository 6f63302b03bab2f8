#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "discovery/PollingThread.h"
#include "discovery/TscanIPrangeForm.h"

void TMainForm::TimerTimer()
{
    PollingThread::startPass();
}

void TMainForm::stopRangeScan()
{
    if (scanIPrangeForm)
        scanIPrangeForm->stopScanThread();
}
