#include "core/TMainForm.h"
#include "mib/MibLibrary.h"
#include "mib/TAgent.h"

void TMainForm::createMibComponent()
{
    destroyMibComponent();
    Manager = new TAgent;
    mibLibrary = new MibLibrary(Manager->Mib(), [this](const QString& text) { setStatus(text); });
}

void TMainForm::closeMibComponent()
{
    if (Manager)
        Manager->close();
}

void TMainForm::destroyMibComponent()
{
    delete mibLibrary;
    mibLibrary = nullptr;
    delete Manager;
    Manager = nullptr;
}

void TMainForm::loadMIBs()
{
    if (!mibLibrary)
        return;
    mibLibrary->MIBsFile = MIBsFile;
    mibLibrary->loadMIBs();
}

void TMainForm::loadMIBButtonClick()
{
    if (!mibLibrary)
        return;
    mibLibrary->MIBsFile = MIBsFile;
    mibLibrary->loadMIBButtonClick();
}

void TMainForm::viewMIBsButtonClick()
{
    if (!mibLibrary)
        return;
    mibLibrary->MIBsFile = MIBsFile;
    mibLibrary->viewMIBsButtonClick();
}

QString TMainForm::getNameFromOID(const QString& OID)
{
    return mibLibrary ? mibLibrary->getNameFromOID(OID) : QString();
}

QString TMainForm::getOIDFromName(const QString& name)
{
    return mibLibrary ? mibLibrary->getOIDFromName(name) : QString();
}
