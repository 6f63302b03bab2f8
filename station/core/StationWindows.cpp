/*
 * Creates, hides and destroys the station's windows and its data module, and holds the global
 * pointers to them. The pointers are null before creation and again after destruction. The other
 * windows are given the main one as parent, so it is created first and deleted last.
 */
#include "core/StationWindows.h"

#include "core/TMainForm.h"
#include "core/ToptionsForm.h"
#include "dialogs/THelpForm.h"
#include "dialogs/TaboutForm.h"
#include "dialogs/TinfoForm.h"
#include "discovery/TaddDeviceForm.h"
#include "discovery/TscanIPrangeForm.h"
#include "discovery/TseedScanForm.h"
#include "manage/TmanageForm.h"
#include "manage/TsnmpSetForm.h"
#include "storage/TDataModule1.h"
#include "traps/TtrapInfoForm.h"

#include <initializer_list>

TMainForm* MainForm = nullptr;
TscanIPrangeForm* scanIPrangeForm = nullptr;
TseedScanForm* seedScanForm = nullptr;
TinfoForm* infoForm = nullptr;
TDataModule1* DataModule1 = nullptr;
TaddDeviceForm* addDeviceForm = nullptr;
TmanageForm* manageForm = nullptr;
TtrapInfoForm* trapInfoForm = nullptr;
ToptionsForm* optionsForm = nullptr;
TsnmpSetForm* snmpSetForm = nullptr;
THelpForm* HelpForm = nullptr;
TaboutForm* aboutForm = nullptr;

void createStationWindows()
{
    MainForm = new TMainForm;
    // Runs once MainForm is assigned but before the other windows are created, so their pointers
    // are still null here.
    MainForm->FormCreate();
    // The other windows belong to the main window, so the desktop keeps them above it.
    scanIPrangeForm = new TscanIPrangeForm(MainForm);
    seedScanForm = new TseedScanForm(MainForm);
    infoForm = new TinfoForm(MainForm);
    // Gets no parent here, so destroyStationWindows has to delete it.
    DataModule1 = new TDataModule1;
    addDeviceForm = new TaddDeviceForm(MainForm);
    manageForm = new TmanageForm(MainForm);
    trapInfoForm = new TtrapInfoForm(MainForm);
    optionsForm = new ToptionsForm(MainForm);
    snmpSetForm = new TsnmpSetForm(MainForm);
    HelpForm = new THelpForm(MainForm);
    aboutForm = new TaboutForm(MainForm);
}

void hideOtherStationWindows()
{
    for (QWidget* w : std::initializer_list<QWidget*> {scanIPrangeForm, seedScanForm, infoForm, addDeviceForm, manageForm,
                                                        trapInfoForm, optionsForm, snmpSetForm, HelpForm, aboutForm})
        if (w)
            w->hide();
}

// Takes the pointer by reference to clear the global itself; a second call then deletes null,
// which does nothing.
template <class T>
static void destroy(T*& form)
{
    delete form;
    form = nullptr;
}

// Reverse order of creation. A Qt parent deletes its children, so with MainForm first the other
// windows' pointers would be left dangling.
void destroyStationWindows()
{
    destroy(aboutForm);
    destroy(HelpForm);
    destroy(snmpSetForm);
    destroy(optionsForm);
    destroy(trapInfoForm);
    destroy(manageForm);
    destroy(addDeviceForm);
    destroy(DataModule1);
    destroy(infoForm);
    destroy(seedScanForm);
    destroy(scanIPrangeForm);
    destroy(MainForm);
}
