#include "core/GuiThread.h"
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
    trapSNMP = new TIdSNMP;
    trapSNMP->ReceiveTimeout = 3000;
    trapSNMP->setCommunity("public");
    auto listTraps = [this](std::vector<std::unique_ptr<TrapObject>>& batch) {
        setStatus(QStringLiteral("Trap received"));
        appendTrapRows(*trapGrid, batch);
        trapSaveButton->setEnabled(true);
    };
    getTrapThread = new GetTrapThread(*trapSNMP, listTraps, Manager ? &Manager->Mib() : nullptr, stationMailWorker());
    getTrapThread->onMalformed([this](std::uint64_t count) { setStatus(malformedNotificationsText(count)); });
    getTrapThread->start();
}

void TMainForm::stopTrapReceiver()
{
    // No mail and no mail box from here on; the worker itself ends after the receiver.
    if (MailWorker* mailer = stationMailWorker())
        mailer->requestStop();
    if (getTrapThread) {
        getTrapThread->requestStop();
        // Runs what the receiver handed over meanwhile; neither of its workers waits for this thread.
        waitForThread(getTrapThread);
        delete getTrapThread;
        getTrapThread = nullptr;
    }
    delete trapSNMP;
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
