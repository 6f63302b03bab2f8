#include "traps/GetTrapThread.h"

#include "core/GuiThread.h"
#include "core/TextBytes.h"
#include "mib/ISnmpMib.h"
#include "protocol/Ber.h"
#include "protocol/SnmpMessageCheck.h"
#include "protocol/SocketError.h"
#include "protocol/TIdSNMP.h"
#include "traps/MailWorker.h"
#include "traps/NotificationMail.h"
#include "traps/TrapObject.h"
#include "traps/TrapV3Reader.h"

#include <cerrno>
#include <exception>

// The decoder: parses, names, notifies and hands on each received datagram, in arrival order.
class GetTrapThread::Decoder : public WorkerThread {
public:
    Decoder(GetTrapThread& receiver, const ISnmpMib* mib, MailWorker* mailer)
        : receiver_(receiver)
        , mib_(mib)
        , mailer_(mailer)
    {
    }

    void Execute() override
    {
        GetTrapThread& r = receiver_;
        for (;;) {
            std::deque<Datagram> batch;
            {
                std::unique_lock lock(r.queueMutex_);
                r.queued_.wait(lock, [&] { return !r.received_.empty() || r.receiverDone_ || isInterruptionRequested(); });
                if (isInterruptionRequested() || r.received_.empty())
                    return;
                batch.swap(r.received_);
            }
            // One snapshot per batch: a MIB loaded meanwhile names the traps of the next batch.
            const std::shared_ptr<const MibNodeList> names = mib_ ? mib_->snapshot() : nullptr;
            for (Datagram& d : batch) {
                if (isInterruptionRequested())
                    return;
                const std::string source = d.host;
                const std::int32_t sourcePort = d.port;
                std::string acknowledgement;
                std::optional<TrapV3Reading> v3;
                if (!readV3(d, v3))
                    continue;
                std::unique_ptr<TrapObject> trap = decode(d, names.get(), acknowledgement);
                if (!trap) {
                    r.countMalformed();
                    continue;
                }
                if (v3) {
                    markV3Trap(*trap, *v3);
                    acknowledgement = std::move(v3->acknowledgement);
                }
                // Listed, then an inform acknowledged, then notified; the mail is made before the
                // list takes the record.
                std::optional<MailMessage> mail = mailer_ ? notificationMail(notifier_, *trap) : std::nullopt;
                r.handOn(std::move(trap));
                if (!acknowledgement.empty())
                    acknowledge(acknowledgement, source, sourcePort);
                if (mail)
                    sendNotificationMail(*mailer_, std::move(*mail));
            }
        }
    }

private:
    // An SNMPv3 datagram goes through the station's engine first: its Report is sent at once, a
    // refusal or a malformed message counted, and a notification's PDU replaces the datagram's bytes
    // for decode(). False when nothing is left to list.
    bool readV3(Datagram& d, std::optional<TrapV3Reading>& v3)
    {
        if (!receiver_.v3Engine_ || !isV3Datagram(d.bytes))
            return true;
        v3 = readV3Datagram(*receiver_.v3Engine_, d.bytes);
        if (!v3->report.empty())
            acknowledge(v3->report, d.host, d.port);
        switch (v3->outcome) {
        case TrapV3Reading::Outcome::notification:
            d.bytes = std::move(v3->message);
            return true;
        case TrapV3Reading::Outcome::refused:
            receiver_.countRefused(refusalText(d.host, v3->status));
            return false;
        case TrapV3Reading::Outcome::malformed:
            receiver_.countMalformed();
            return false;
        case TrapV3Reading::Outcome::answered:
            return false;
        }
        return false;
    }

    // The trap record as the receiver filled it from one datagram: the source first, then what the
    // notification parse yields, then a reset for the next one. A v1 trap, or an SNMPv2-Trap or
    // InformRequest (the v1 trap fields mapped from its bindings, the source standing in for the
    // agent address), is taken only when well formed; anything else is no trap (nullptr) and is
    // neither listed nor acknowledged. `acknowledgement` gets the Response an inform asks for.
    std::unique_ptr<TrapObject> decode(Datagram& d, const MibNodeList* names, std::string& acknowledgement)
    {
        TSNMPInfo& msg = context_.trapMsg;
        msg.pduType = 164;
        msg.packet = std::move(d.bytes);
        msg.host = std::move(d.host);
        msg.port = d.port;
        if (!msg.parseNotification(msg.packet)) {
            msg.reset();
            return nullptr;
        }
        if (msg.pduType == ValueTag::InformRequest)
            acknowledgement = informAcknowledgement(msg.packet);

        auto trap = std::make_unique<TrapObject>();
        trap->host = fromBytes(msg.host);
        trap->port = msg.port;
        trap->enterprise = fromBytes(msg.enterprise);
        trap->genTrap = QString::number(msg.genericTrap);
        trap->specTrap = QString::number(msg.specificTrap);
        trap->version = msg.version;
        trap->timeTicks = msg.timeStamp;
        trap->community = fromBytes(msg.community);
        trap->mibOID.reserve(static_cast<qsizetype>(msg.oidList.size()));
        trap->mibValue.reserve(static_cast<qsizetype>(msg.oidList.size()));
        for (std::size_t i = 0; i < msg.oidList.size(); ++i) {
            const QString oid = fromBytes(msg.oidList[i]);
            const QString name = names ? names->nameOf(oid) : QString();
            trap->mibOID << (name.isEmpty() || name == QStringLiteral(" ") ? oid : name);
            trap->mibValue << (i < msg.valueList.size() ? valueText(msg.valueList[i].text) : QString());
        }
        trap->setArrival(std::chrono::duration_cast<std::chrono::milliseconds>(d.arrived.time_since_epoch()).count());
        msg.reset();
        return trap;
    }

    // Sends an inform's Response from the trap port to the inform's source. A failure is let go:
    // the sender repeats an inform it does not see acknowledged.
    void acknowledge(const std::string& response, const std::string& host, std::int32_t port)
    {
        try {
            receiver_.client_.sendDatagram(response, host, port);
        } catch (const SocketError&) {
        }
    }

    GetTrapThread& receiver_;
    const ISnmpMib* mib_;
    MailWorker* mailer_;
    TIdSNMP context_;  // its trap record parses; its socket is never opened
    TrapNotifier notifier_;
};

GetTrapThread::GetTrapThread(TIdSNMP& client, ListTraps list, const ISnmpMib* mib, MailWorker* mailer, int port)
    : client_(client)
    , list_(std::move(list))
    , port_(port)
    , decoder_(std::make_unique<Decoder>(*this, mib, mailer))
{
    listTimer_.setInterval(listIntervalMs);
    connect(&listTimer_, &QTimer::timeout, this, [this] { listWaiting(); });
}

GetTrapThread::~GetTrapThread() = default;

void GetTrapThread::Execute()
{
    try {
        client_.setActive(true);
        client_.bindPort(port_);
    } catch (...) {
        // Port taken or not permitted: the station runs on without receiving traps.
        return;
    }
    receiveBuffer_ = client_.raiseReceiveBuffer(wantedReceiveBuffer);
    {
        std::lock_guard lock(socketMutex_);
        listening_ = true;
    }
    decoder_->start();
    drain();
    {
        std::lock_guard lock(queueMutex_);
        receiverDone_ = true;
    }
    // A stop lets the traps not yet decoded go; a receiver ended by a failure has them decoded.
    if (stop_)
        decoder_->requestInterruption();
    queued_.notify_all();
    decoder_->waitEnded();
    {
        std::lock_guard lock(socketMutex_);
        listening_ = false;
    }
    client_.setActive(false);
}

void GetTrapThread::drain()
{
    while (!stop_) {
        Datagram d;
        try {
            d.bytes = client_.awaitDatagram(d.host, d.port);
        } catch (const SocketError& e) {
            // A datagram larger than the receive buffer is dropped: any host could otherwise end the
            // station's trap reception for the rest of the run with a single datagram.
            if (e.code() == EMSGSIZE)
                continue;
            // Any other failure ends the receiver silently; the station goes on without traps.
            return;
        } catch (...) {
            return;
        }
        if (d.bytes.empty())
            continue;
        d.arrived = std::chrono::system_clock::now();
        {
            std::lock_guard lock(queueMutex_);
            received_.push_back(std::move(d));
        }
        queued_.notify_one();
    }
}

void GetTrapThread::requestStop()
{
    std::lock_guard lock(socketMutex_);
    stop_ = true;
    if (listening_)
        client_.interruptReceive();
}

void GetTrapThread::handOn(std::unique_ptr<TrapObject> trap)
{
    {
        std::lock_guard lock(listMutex_);
        toList_.push_back(std::move(trap));
    }
    scheduleListing();
}

void GetTrapThread::countMalformed()
{
    {
        std::lock_guard lock(listMutex_);
        ++malformed_;
    }
    scheduleListing();
}

void GetTrapThread::countRefused(QString refusal)
{
    {
        std::lock_guard lock(listMutex_);
        ++refused_;
        lastRefusal_ = std::move(refusal);
    }
    scheduleListing();
}

void GetTrapThread::scheduleListing()
{
    {
        std::lock_guard lock(listMutex_);
        if (listingScheduled_)
            return;
        listingScheduled_ = true;
    }
    // The first trap after a pause is listed at once; the timer then takes the batches.
    runOnGui([this] {
        listWaiting();
        listTimer_.start();
    });
}

void GetTrapThread::listWaiting()
{
    std::vector<std::unique_ptr<TrapObject>> batch;
    std::uint64_t malformed = 0;
    std::uint64_t refused = 0;
    QString lastRefusal;
    {
        std::lock_guard lock(listMutex_);
        batch.swap(toList_);
        malformed = malformed_;
        refused = refused_;
        lastRefusal = lastRefusal_;
        if ((batch.empty() && malformed == malformedShown_ && refused == refusedShown_) || stop_) {
            listingScheduled_ = false;
            listTimer_.stop();
            return;
        }
    }
    if (!batch.empty())
        list_(batch);
    if (malformed != malformedShown_) {
        malformedShown_ = malformed;
        if (showMalformed_)
            showMalformed_(malformed);
    }
    if (refused != refusedShown_) {
        refusedShown_ = refused;
        if (showRefused_)
            showRefused_(refused, lastRefusal);
    }
}

void GetTrapThread::readV3With(std::shared_ptr<UsmReceiver> engine)
{
    v3Engine_ = std::move(engine);
}

void GetTrapThread::onRefused(ShowRefused show)
{
    showRefused_ = std::move(show);
}

std::uint64_t GetTrapThread::refusedCount() const
{
    std::lock_guard lock(listMutex_);
    return refused_;
}

void GetTrapThread::onMalformed(ShowMalformed show)
{
    showMalformed_ = std::move(show);
}

std::uint64_t GetTrapThread::malformedCount() const
{
    std::lock_guard lock(listMutex_);
    return malformed_;
}

std::size_t GetTrapThread::waitingForList() const
{
    std::lock_guard lock(listMutex_);
    return toList_.size();
}
