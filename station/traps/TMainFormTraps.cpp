#include "core/GuiThread.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "protocol/TIdSNMP.h"
#include "mib/TAgent.h"
#include "traps/GetTrapThread.h"
#include "traps/MailWorker.h"
#include "traps/TrapGrid.h"
#include "traps/TrapListModel.h"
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
    getTrapThread = new GetTrapThread(
        *trapSNMP, [this](std::vector<std::unique_ptr<TrapObject>>& batch) { listTraps(batch); },
        Manager ? &Manager->Mib() : nullptr, stationMailWorker());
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

void TMainForm::listTraps(std::vector<std::unique_ptr<TrapObject>>& batch)
{
    if (batch.empty())
        return;
    setStatus(QStringLiteral("Trap received"));
    trapGrid->traps().append(batch);
    trapSaveButton->setEnabled(true);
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
    const std::optional<TrapObject> trap = trapGrid->trapAt(row);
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
    trapGrid->traps().clear();
    setStatus(QStringLiteral("Traps' list cleared"));
    trapSaveButton->setEnabled(false);
}
