#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "discovery/PollingThread.h"
#include "discovery/TaddDeviceForm.h"
#include "discovery/TscanIPrangeForm.h"
#include "discovery/TseedScanForm.h"

void TMainForm::TimerTimer()
{
    if (scanIPrangeForm)
        scanIPrangeForm->polling().startPass();
}

// In the close sequence every discovery job is cancelled, so none keeps probing after the
// main window has closed: the range scan, the subnetwork scan, the polling pass, the probes of a
// loaded device list and the add-device probe. Nothing is waited for.
void TMainForm::stopRangeScan()
{
    if (scanIPrangeForm) {
        scanIPrangeForm->cancelScan();
        scanIPrangeForm->polling().cancelAll();
    }
    if (seedScanForm)
        seedScanForm->cancelScan();
    if (addDeviceForm)
        addDeviceForm->cancelProbe();
}
