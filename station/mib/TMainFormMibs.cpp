/*
 * Forwards the form's MIB loading, viewing and name/OID lookups to mibLibrary, which is built on
 * Manager's MIB; createMibComponent must run before the others.
 */
#include "core/TMainForm.h"
#include "mib/MibLibrary.h"
#include "mib/TAgent.h"

// The main window's side of the MIB support: the hosted component and the list of MIB files.

void TMainForm::createMibComponent()
{
    Manager = new TAgent;
    mibLibrary = new MibLibrary(Manager->Mib(), [this](const QString& text) { setStatus(text); });
}

void TMainForm::closeMibComponent()
{
    Manager->close();
}

void TMainForm::destroyMibComponent()
{
    // The library was constructed with a reference into Manager, so it is deleted first.
    delete mibLibrary;
    mibLibrary = nullptr;
    delete Manager;
    Manager = nullptr;
}

void TMainForm::loadMIBs()
{
    // The library has its own MIBsFile, refreshed from the form's before each load or view.
    mibLibrary->MIBsFile = MIBsFile;
    mibLibrary->loadMIBs();
}

void TMainForm::loadMIBButtonClick()
{
    mibLibrary->MIBsFile = MIBsFile;
    mibLibrary->loadMIBButtonClick();
}

void TMainForm::viewMIBsButtonClick()
{
    mibLibrary->MIBsFile = MIBsFile;
    mibLibrary->viewMIBsButtonClick();
}

QString TMainForm::getNameFromOID(const QString& OID)
{
    return mibLibrary->getNameFromOID(OID);
}

QString TMainForm::getOIDFromName(const QString& name)
{
    return mibLibrary->getOIDFromName(name);
}
