#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "discovery/PollingThread.h"
#include "discovery/TscanIPrangeForm.h"
#include "discovery/TseedScanForm.h"

void TMainForm::TimerTimer()
{
    PollingThread::startPass();
}

// Part of the close sequence: every discovery worker stops, so none keeps probing after the main
// window has closed: the range scan, the subnetwork scan, the polling pass and the probes of a
// loaded device list.
void TMainForm::stopRangeScan()
{
    if (scanIPrangeForm)
        scanIPrangeForm->stopScanThread();
    if (seedScanForm)
        seedScanForm->stopScanThread();
    PollingThread::stopAll();
    DeviceListProbe::stopAll();
}
