#include "core/GuiThread.h"
#include "core/StationWindows.h"
#include "core/StringGrid.h"
#include "core/TMainForm.h"
#include "protocol/TIdSNMP.h"
#include "traps/GetTrapThread.h"
#include "traps/TrapGrid.h"
#include "traps/TrapNotification.h"
#include "traps/TrapObject.h"
#include "traps/TtrapInfoForm.h"

#include <QPushButton>

// The main window's side of the trap receiver: the receiver thread, the trap list and its details.

namespace {
// Fills in the binding names from the loaded MIBs (the dotted OID where they give none), lists
// the trap in the empty last row of the grid and runs the notification step.
void listTrap(TMainForm& form, GetTrapThread& receiver, std::unique_ptr<TrapObject> trap)
{
    form.setStatus(QStringLiteral("Trap received"));
    for (QString& oid : trap->mibOID) {
        const QString name = form.getNameFromOID(oid);
        if (!name.isEmpty() && name != QStringLiteral(" "))
            oid = name;
    }

    TrapObject& t = appendTrapRow(*form.trapGrid, std::move(trap));
    form.trapSaveButton->setEnabled(true);

    receiver.currentTrap = &t;
    runTrapNotification(t);
    receiver.currentTrap = nullptr;
}
} // namespace

void TMainForm::startTrapReceiver()
{
    trapSNMP = new TIdSNMP;
    trapSNMP->ReceiveTimeout = 3000;
    trapSNMP->setCommunity("public");
    getTrapThread = new GetTrapThread(*trapSNMP, [this](std::unique_ptr<TrapObject> trap) {
        listTrap(*this, *getTrapThread, std::move(trap));
    });
    getTrapThread->start();
}

void TMainForm::stopTrapReceiver()
{
    if (getTrapThread) {
        getTrapThread->requestStop();
        // Keeps running the steps the receiver hands over, so it can finish a trap it is handling.
        waitForThread(getTrapThread);
        delete getTrapThread;
        getTrapThread = nullptr;
    }
    delete trapSNMP;
    trapSNMP = nullptr;
}

void TMainForm::trapGridDblClick()
{
    showTrapInfo();
}

void TMainForm::showTrapInfo()
{
    const int row = trapGrid->selectedRow();
    if (row < 1)
        return;
    const TrapObject* trap = gridObject<TrapObject>(trapGrid, 0, row);
    if (!trap)
        return;
    clearTrapInfo();
    trapInfoForm->setWindowTitle(QStringLiteral("Trap info (") + trapGrid->cellText(0, row) + QLatin1Char(')'));
    trapInfoForm->showTrap(*trap);
    setStatus(QStringLiteral("Showed trap's info"));
    trapInfoForm->showForm();
}

void TMainForm::clearTrapInfo()
{
    trapInfoForm->clearTrapInfo();
}

void TMainForm::clearTrapsButtonClick()
{
    // Down to the heading row (which releases every record), then one fresh empty row.
    trapGrid->setGridRowCount(1);
    trapGrid->setGridRowCount(2);
    setStatus(QStringLiteral("Traps' list cleared"));
    trapSaveButton->setEnabled(false);
}
