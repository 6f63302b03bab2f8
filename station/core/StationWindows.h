#pragma once

// The station's windows and data module, each created once at start in this order and kept for
// the whole run. Every part of the station reaches them through these references.
class TMainForm;
class TscanIPrangeForm;
class TseedScanForm;
class TinfoForm;
class TDataModule1;
class TaddDeviceForm;
class TmanageForm;
class TtrapInfoForm;
class ToptionsForm;
class TsnmpSetForm;
class THelpForm;
class TaboutForm;

extern TMainForm* MainForm;
extern TscanIPrangeForm* scanIPrangeForm;
extern TseedScanForm* seedScanForm;
extern TinfoForm* infoForm;
extern TDataModule1* DataModule1;
extern TaddDeviceForm* addDeviceForm;
extern TmanageForm* manageForm;
extern TtrapInfoForm* trapInfoForm;
extern ToptionsForm* optionsForm;
extern TsnmpSetForm* snmpSetForm;
extern THelpForm* HelpForm;
extern TaboutForm* aboutForm;

// Creates the windows in their fixed order; creating the main window runs its start-up sequence.
void createStationWindows();
// Hides every window but the main window: the first step of the main window's close sequence, so
// none of them comes back to the front (and runs its activation handler) once the main window and
// the MIB component are gone.
void hideOtherStationWindows();
// Destroys them (end of the run, and between tests). The main window must be closed first.
void destroyStationWindows();
