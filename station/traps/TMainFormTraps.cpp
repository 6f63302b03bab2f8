#include "core/StationWindows.h"
#include "core/StringGrid.h"
#include "core/TMainForm.h"
#include "protocol/TIdSNMP.h"
#include "mib/TAgent.h"
#include "traps/GetTrapThread.h"
#include "traps/MailWorker.h"
#include "traps/TrapGrid.h"
#include "traps/TrapObject.h"
#include "traps/TtrapInfoForm.h"

#include <QPushButton>

// The main window's side of the trap receiver: the receiver thread, the trap list and its details.

void TMainForm::startTrapReceiver()
{
    startStationMailWorker();
    auto listTraps = [this](std::vector<std::unique_ptr<TrapObject>>& batch, std::uint64_t dropped) {
        // Traps a flood brought faster than they could be taken in are named, never lost silently.
        setStatus(trapReceivedStatus(dropped));
        appendTrapRows(*trapGrid, batch);
        trapSaveButton->setEnabled(true);
    };
    getTrapThread = new GetTrapThread(listTraps, Manager ? &Manager->Mib() : nullptr, stationMailWorker());
    trapSNMP = &getTrapThread->client();
    trapSNMP->ReceiveTimeout = 3000;
    trapSNMP->setCommunity("public");
    getTrapThread->start();
}

void TMainForm::stopTrapReceiver()
{
    // No mail and no mail box from here on. Nothing is waited for: the receiver's jobs end on
    // their own and close the port.
    if (getTrapThread) {
        getTrapThread->requestStop();
        delete getTrapThread;
        getTrapThread = nullptr;
    }
    trapSNMP = nullptr;
    stopStationMailWorker();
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
