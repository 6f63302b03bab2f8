#include "core/Guard.h"
#include "core/Prompts.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "protocol/TIdSNMP.h"
#include "protocol/UsmReceiver.h"
#include "mib/TAgent.h"
#include "traps/GetTrapThread.h"
#include "traps/MailWorker.h"
#include "traps/TrapGrid.h"
#include "traps/TrapJournal.h"
#include "traps/TrapListModel.h"
#include "traps/TrapObject.h"
#include "traps/StationEngine.h"
#include "traps/TrapRecord.h"
#include "traps/TrapSenders.h"
#include "traps/TrapUsers.h"
#include "traps/TrapV3Reader.h"
#include "traps/TtrapInfoForm.h"

#include <QFile>
#include <QPushButton>
#include <QTimer>

// The main window's side of the trap receiver: the receiver thread, the trap list and its journal,
// and the details of a trap.

void TMainForm::startTrapReceiver()
{
    startStationMailWorker();
    openTrapJournal();
    getTrapThread = new GetTrapThread(
        [this](std::vector<std::unique_ptr<TrapObject>>& batch, std::uint64_t dropped) { listTraps(batch, dropped); },
        Manager ? &Manager->Mib() : nullptr, stationMailWorker());
    getTrapThread->onMalformed([this](std::uint64_t count) { setStatus(malformedNotificationsText(count)); });
    startTrapEngine();
    getTrapThread->readV3With(trapUsers->engine(), TrapSenders::fileName);
    getTrapThread->onRefused(
        [this](std::uint64_t count, const QString& last) { setStatus(refusedNotificationsText(count, last)); });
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
    delete trapUsers;
    trapUsers = nullptr;
    // A clean end: nothing listed is left to offer at the next start.
    closeTrapJournal();
    stopStationMailWorker();
}

void TMainForm::startTrapEngine()
{
    // This start counted in the engine's boots before anything is received.
    const StationEngine::State engine = StationEngine::start();
    if (!engine.error.isEmpty())
        prompts().error(engine.error);
    // The salts of the requests the station encrypts begin with its own boots.
    setLocalEngineBoots(engine.boots);
    trapUsers = new TrapUsers(std::make_shared<UsmReceiver>(engine.engineId, engine.boots));
    try {
        trapUsers->load();
    } catch (const std::exception& e) {
        prompts().error(QString::fromUtf8(e.what()));
    }
    // Said once the start has said its own.
    if (!trapUsers->notice().isEmpty())
        QTimer::singleShot(0, this, guarded([this, notice = trapUsers->notice()] { setStatus(notice); }));
    try {
        TrapSenders::load(*trapUsers->engine());
    } catch (const std::exception& e) {
        prompts().error(QString::fromUtf8(e.what()) +
                        QStringLiteral(". Their times are learnt again from their next traps."));
    }
}

void TMainForm::openTrapJournal()
{
    const QString path = TrapJournal::stationPath();
    TrapJournal::Left left;
    try {
        left = TrapJournal::left(path);
    } catch (const std::exception& e) {
        // Kept for whoever wants to look into it (with its log, under the same name); the station
        // starts a new journal.
        const QString aside = path + QStringLiteral(".damaged");
        for (const char* suffix : {"", "-wal", "-shm"}) {
            QFile::remove(aside + QLatin1String(suffix));
            QFile::rename(path + QLatin1String(suffix), aside + QLatin1String(suffix));
        }
        prompts().error(QStringLiteral("The trap journal %1 cannot be read (%2). It is kept as %3 and a new journal is started.")
                            .arg(path, QString::fromUtf8(e.what()), aside));
    }
    trapJournal = new TrapJournal(path, [path](const QString& error) {
        prompts().error(QStringLiteral("Traps could not be written to the trap journal %1: %2").arg(path, error));
    });
    if (left.traps > 0) {
        // Asked once every window exists; traps received meanwhile wait, so the list keeps its order.
        heldTraps_.emplace();
        QTimer::singleShot(0, this, guarded([this, left] { offerJournalTraps(left.traps, left.lastSeq); }));
    }
}

void TMainForm::offerJournalTraps(int traps, std::int64_t lastSeq)
{
    if (!trapJournal || !heldTraps_)
        return;
    TrapListModel& list = trapGrid->traps();
    if (prompts().confirm(QStringLiteral("%1 traps received before the station last stopped were not saved. List them again?")
                              .arg(traps))) {
        // Listed as they were; the journal keeps them, as it keeps every listed trap.
        int listed = 0;
        QString reason = QStringLiteral("the journal is damaged");
        try {
            TrapJournal::readLeft(TrapJournal::stationPath(), lastSeq, [&](std::string_view records, int) {
                listed += list.appendRecords(records).traps;
            });
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        }
        if (listed < traps)
            prompts().error(QStringLiteral("Only %1 of the %2 traps in the trap journal could be listed again: %3.")
                                .arg(listed)
                                .arg(traps)
                                .arg(reason));
    } else {
        trapJournal->dropLeft(lastSeq);
    }
    const std::string held = std::move(*heldTraps_);
    heldTraps_.reset();
    list.appendRecords(held);
    if (list.trapCount() > 0)
        trapSaveButton->setEnabled(true);
}

void TMainForm::closeTrapJournal()
{
    heldTraps_.reset();
    if (!trapJournal)
        return;
    trapJournal->close();
    delete trapJournal;
    trapJournal = nullptr;
}

void TMainForm::listTraps(std::vector<std::unique_ptr<TrapObject>>& batch, std::uint64_t dropped)
{
    if (batch.empty())
        return;
    // Traps a flood brought faster than they could be taken in are named, never lost silently.
    setStatus(trapReceivedStatus(dropped));
    const int count = static_cast<int>(batch.size());
    std::string records;
    if (heldTraps_) {
        for (const std::unique_ptr<TrapObject>& trap : batch)
            trapRecord::append(records, *trap);
        batch.clear();
        *heldTraps_ += records;
    } else {
        trapGrid->traps().append(batch, &records);
        trapSaveButton->setEnabled(true);
    }
    if (trapJournal)
        trapJournal->append(std::move(records), count);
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
    savedTraps_ = 0;
    if (trapJournal)
        trapJournal->clear();
    setStatus(QStringLiteral("Traps' list cleared"));
    trapSaveButton->setEnabled(false);
}

bool TMainForm::confirmExit()
{
    QString question = QStringLiteral("Are you sure you want to exit?");
    // A clean end empties the trap journal: traps not saved to a database are gone after it.
    const int unsaved = trapGrid->traps().trapCount() - savedTraps_;
    if (unsaved == 1)
        question.prepend(QStringLiteral("1 listed trap is not saved to a database; exiting loses it.\n"));
    else if (unsaved > 1)
        question.prepend(QStringLiteral("%1 listed traps are not saved to a database; exiting loses them.\n").arg(unsaved));
    return prompts().confirm(question);
}
