#include "traps/GetTrapThread.h"

#include "core/TextBytes.h"
#include "mib/ISnmpMib.h"
#include "protocol/Ber.h"
#include "protocol/RecentKeys.h"
#include "protocol/SnmpEngineCache.h"
#include "protocol/SnmpMessageCheck.h"
#include "protocol/SocketError.h"
#include "protocol/TIdSNMP.h"
#include "traps/MailWorker.h"
#include "traps/NotificationMail.h"
#include "traps/TrapObject.h"
#include "traps/TrapSenders.h"
#include "traps/TrapV3Reader.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>

struct GetTrapThread::Pipeline {
    Pipeline(int port, std::size_t bound) : port(port), bound(bound) {}

    TIdSNMP client; // the trap port; closed when the last job lets the pipeline go
    const int port;
    const std::size_t bound; // of each queue
    std::atomic<int> receiveBuffer {0};
    std::atomic<std::uint64_t> dropped {0};
    std::atomic<std::uint64_t> malformed {0}; // raised and read for listing under listMutex
    std::atomic<std::uint64_t> refused {0};   // SNMPv3 notifications; raised and read under listMutex
    QString lastRefusal;                      // guarded by listMutex
    std::shared_ptr<UsmReceiver> v3Engine;    // set before start
    QString sendersPath;                      // set before start

    // Let go at the stop: the decoder uses them only under the lock.
    std::mutex notifyMutex;
    const ISnmpMib* mib = nullptr;
    MailWorker* mailer = nullptr;

    // One datagram as the receiver read it.
    struct Datagram {
        std::string bytes;
        std::string host;
        std::int32_t port = 0;
        std::chrono::system_clock::time_point arrived;
    };
    // Received datagrams for the decoder, in arrival order.
    std::mutex queueMutex;
    std::condition_variable_any queued;
    std::deque<Datagram> received; // guarded by queueMutex
    bool receiverDone = false;     // guarded by queueMutex

    // Decoded traps for the GUI thread, in arrival order.
    mutable std::mutex listMutex;
    std::vector<std::unique_ptr<TrapObject>> toList; // guarded by listMutex
    bool listingScheduled = false; // a listing step is queued or the timer runs; guarded by listMutex

    // The receiver's work: drains the port until cancelled or a lasting receive failure.
    void drain(const Job& job)
    {
        struct Done {
            Pipeline& p;
            ~Done()
            {
                {
                    std::lock_guard lock(p.queueMutex);
                    p.receiverDone = true;
                }
                p.queued.notify_all();
            }
        } done {*this};
        try {
            client.setActive(true);
            client.bindPort(port);
        } catch (...) {
            // Port taken or not permitted: the station runs on without receiving traps.
            return;
        }
        receiveBuffer = client.raiseReceiveBuffer(wantedReceiveBuffer);
        while (!job.cancelled()) {
            Datagram d;
            try {
                d.bytes = client.awaitDatagram(d.host, d.port);
            } catch (const SocketError& e) {
                // A datagram larger than the receive buffer is dropped: any host could otherwise end
                // the station's trap reception for the rest of the run with a single datagram.
                if (e.code() == EMSGSIZE)
                    continue;
                // Cancelled, or any other failure: the receiver ends silently.
                return;
            } catch (...) {
                return;
            }
            if (d.bytes.empty())
                continue;
            d.arrived = std::chrono::system_clock::now();
            {
                std::lock_guard lock(queueMutex);
                if (received.size() >= bound) {
                    ++dropped;
                    continue;
                }
                received.push_back(std::move(d));
            }
            queued.notify_one();
        }
    }
};

// The decoder's work: parses, names, notifies and hands on each received datagram, in arrival order.
class TrapDecoder {
public:
    TrapDecoder(GetTrapThread::Pipeline& pipeline, const Job& job, std::function<void()> scheduleListing)
        : pipeline_(pipeline)
        , job_(job)
        , scheduleListing_(std::move(scheduleListing))
    {
    }

    void run()
    {
        using Datagram = GetTrapThread::Pipeline::Datagram;
        GetTrapThread::Pipeline& p = pipeline_;
        // The senders' times learnt last are kept when the decoder ends, whatever ends it.
        struct KeepSenders {
            TrapDecoder& d;
            ~KeepSenders() { d.keepSenders(true); }
        } keep {*this};
        for (;;) {
            std::deque<Datagram> batch;
            {
                std::unique_lock lock(p.queueMutex);
                const auto ready = [&] { return !p.received.empty() || p.receiverDone; };
                if (sendersWaiting())
                    p.queued.wait_for(lock, job_.token().stopToken(), GetTrapThread::sendersInterval, ready);
                else
                    p.queued.wait(lock, job_.token().stopToken(), ready);
                if (job_.cancelled() || (p.received.empty() && p.receiverDone))
                    return;
                batch.swap(p.received);
            }
            keepSenders(false);
            if (batch.empty())
                continue;
            // One snapshot per batch: a MIB loaded meanwhile names the traps of the next batch.
            std::shared_ptr<const MibNodeList> names;
            bool notifying = false;
            {
                std::lock_guard lock(p.notifyMutex);
                if (p.mib)
                    names = p.mib->snapshot();
                notifying = p.mailer != nullptr;
            }
            for (Datagram& d : batch) {
                if (job_.cancelled())
                    return;
                const std::string source = d.host;
                const std::int32_t sourcePort = d.port;
                const auto arrived = std::chrono::steady_clock::now();
                std::string acknowledgement;
                std::optional<std::int32_t> informId;
                std::optional<TrapV3Reading> v3;
                if (!readV3(d, v3))
                    continue;
                std::unique_ptr<TrapObject> trap = decode(d, names.get(), acknowledgement, informId);
                if (!trap) {
                    countMalformed();
                    continue;
                }
                if (v3) {
                    markV3Trap(*trap, *v3);
                    acknowledgement = std::move(v3->acknowledgement);
                }
                // A copy of an inform already taken (its sender did not see the acknowledgement yet,
                // or a replay) is acknowledged again, to its own source, and listed only once.
                const bool repeated = (v3 && v3->repeated) ||
                    (informId &&
                     !informs_.insert(source + ':' + std::to_string(sourcePort) + ':' + std::to_string(*informId), arrived));
                if (repeated) {
                    acknowledge(acknowledgement, source, sourcePort);
                    continue;
                }
                // Listed, then an inform acknowledged, then notified; the mail is made before the
                // list takes the record.
                std::optional<MailMessage> mail = notifying ? notificationMail(notifier_, *trap) : std::nullopt;
                handOn(std::move(trap));
                if (!acknowledgement.empty())
                    acknowledge(acknowledgement, source, sourcePort);
                if (mail) {
                    std::lock_guard lock(p.notifyMutex);
                    if (p.mailer)
                        sendNotificationMail(*p.mailer, std::move(*mail));
                }
            }
        }
    }

private:
    // An SNMPv3 datagram goes through the station's engine first: its Report is sent at once, a
    // refusal or a malformed message counted, and a notification's PDU replaces the datagram's bytes
    // for decode(). False when nothing is left to list.
    bool readV3(GetTrapThread::Pipeline::Datagram& d, std::optional<TrapV3Reading>& v3)
    {
        GetTrapThread::Pipeline& p = pipeline_;
        if (!p.v3Engine || !isV3Datagram(d.bytes))
            return true;
        v3 = readV3Datagram(*p.v3Engine, d.bytes, d.host);
        if (!v3->report.empty())
            acknowledge(v3->report, d.host, d.port);
        switch (v3->outcome) {
        case TrapV3Reading::Outcome::notification:
            d.bytes = std::move(v3->message);
            return true;
        case TrapV3Reading::Outcome::refused: {
            QString refusal = refusalText(d.host, v3->status);
            {
                std::lock_guard lock(p.listMutex);
                ++p.refused;
                p.lastRefusal = std::move(refusal);
            }
            scheduleListing();
            return false;
        }
        case TrapV3Reading::Outcome::malformed:
            countMalformed();
            return false;
        case TrapV3Reading::Outcome::answered:
            return false;
        }
        return false;
    }

    void countMalformed()
    {
        {
            std::lock_guard lock(pipeline_.listMutex);
            ++pipeline_.malformed;
        }
        scheduleListing();
    }

    void handOn(std::unique_ptr<TrapObject> trap)
    {
        GetTrapThread::Pipeline& p = pipeline_;
        {
            std::lock_guard lock(p.listMutex);
            if (p.toList.size() >= p.bound) {
                ++p.dropped;
                return;
            }
            p.toList.push_back(std::move(trap));
        }
        scheduleListing();
    }

    void scheduleListing()
    {
        {
            std::lock_guard lock(pipeline_.listMutex);
            if (pipeline_.listingScheduled)
                return;
            pipeline_.listingScheduled = true;
        }
        // The first trap after a pause is listed at once; the timer then takes the batches.
        job_.post(scheduleListing_);
    }

    // The trap record as the receiver filled it from one datagram: the source first, then what the
    // notification parse yields, then a reset for the next one. A v1 trap, or an SNMPv2-Trap or
    // InformRequest (the v1 trap fields mapped from its bindings, the source standing in for the
    // agent address), is taken only when well formed; anything else is no trap (nullptr) and is
    // neither listed nor acknowledged. `acknowledgement` gets the Response an inform asks for.
    std::unique_ptr<TrapObject> decode(GetTrapThread::Pipeline::Datagram& d, const MibNodeList* names,
                                       std::string& acknowledgement, std::optional<std::int32_t>& informId)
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
        if (msg.pduType == ValueTag::InformRequest) {
            acknowledgement = informAcknowledgement(msg.packet);
            informId = msg.requestId;
        }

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
            pipeline_.client.sendDatagram(response, host, port);
        } catch (const SocketError&) {
        }
    }

    // Whether the engine has learnt senders' times not written yet.
    bool sendersWaiting() const
    {
        const GetTrapThread::Pipeline& p = pipeline_;
        return p.v3Engine && !p.sendersPath.isEmpty() && p.v3Engine->sendersGeneration() != sendersWritten_;
    }

    // Writes the senders' times when they changed, at most every sendersInterval unless `now`. A
    // failure is let go: the file is tried again with the next change.
    void keepSenders(bool now)
    {
        const auto at = std::chrono::steady_clock::now();
        if (!sendersWaiting() || (!now && at - sendersWrittenAt_ < GetTrapThread::sendersInterval))
            return;
        sendersWritten_ = pipeline_.v3Engine->sendersGeneration();
        sendersWrittenAt_ = at;
        try {
            TrapSenders::save(*pipeline_.v3Engine, pipeline_.sendersPath);
        } catch (const std::exception&) {
        }
    }

    GetTrapThread::Pipeline& pipeline_;
    const Job& job_;
    std::function<void()> scheduleListing_;
    TIdSNMP context_; // its trap record parses; its socket is never opened
    TrapNotifier notifier_;
    RecentKeys informs_ {GetTrapThread::informMemory, std::chrono::seconds(SnmpEngineCache::timeWindow)};
    std::uint64_t sendersWritten_ = 0;
    std::chrono::steady_clock::time_point sendersWrittenAt_ {};
};

QString trapReceivedStatus(std::uint64_t dropped)
{
    return dropped == 0 ? QStringLiteral("Trap received")
                        : QStringLiteral("Trap received (%1 dropped: too many at once)").arg(dropped);
}

GetTrapThread::GetTrapThread(ListTraps list, const ISnmpMib* mib, MailWorker* mailer, int port, std::size_t queueBound)
    : pipeline_(std::make_shared<Pipeline>(port, queueBound))
    , list_(std::move(list))
{
    pipeline_->mib = mib;
    pipeline_->mailer = mailer;
    listTimer_.setInterval(listIntervalMs);
    connect(&listTimer_, &QTimer::timeout, this, [this] { listWaiting(); });
}

GetTrapThread::~GetTrapThread() = default;

TIdSNMP& GetTrapThread::client()
{
    return pipeline_->client;
}

void GetTrapThread::start()
{
    std::shared_ptr<Pipeline> pipeline = pipeline_;
    jobs_.start([pipeline](Job& job) { pipeline->drain(job); });
    jobs_.start([pipeline, this](Job& job) {
        TrapDecoder(*pipeline, job, [this] {
            listWaiting();
            listTimer_.start();
        }).run();
    });
}

void GetTrapThread::requestStop()
{
    {
        std::lock_guard lock(pipeline_->notifyMutex);
        pipeline_->mib = nullptr;
        pipeline_->mailer = nullptr;
    }
    jobs_.cancelAll();
    listTimer_.stop();
    list_ = nullptr;
}

void GetTrapThread::listWaiting()
{
    std::vector<std::unique_ptr<TrapObject>> batch;
    std::uint64_t malformed = 0;
    std::uint64_t refused = 0;
    QString lastRefusal;
    {
        std::lock_guard lock(pipeline_->listMutex);
        batch.swap(pipeline_->toList);
        malformed = pipeline_->malformed.load();
        refused = pipeline_->refused.load();
        lastRefusal = pipeline_->lastRefusal;
        if ((batch.empty() && malformed == malformedShown_ && refused == refusedShown_) || !list_) {
            pipeline_->listingScheduled = false;
            listTimer_.stop();
            return;
        }
    }
    if (!batch.empty())
        list_(batch, pipeline_->dropped.load());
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

void GetTrapThread::readV3With(std::shared_ptr<UsmReceiver> engine, QString sendersPath)
{
    pipeline_->v3Engine = std::move(engine);
    pipeline_->sendersPath = std::move(sendersPath);
}

void GetTrapThread::onRefused(ShowRefused show)
{
    showRefused_ = std::move(show);
}

std::uint64_t GetTrapThread::refusedCount() const
{
    return pipeline_->refused.load();
}

void GetTrapThread::onMalformed(ShowMalformed show)
{
    showMalformed_ = std::move(show);
}

std::uint64_t GetTrapThread::malformedCount() const
{
    return pipeline_->malformed.load();
}

std::size_t GetTrapThread::waitingForList() const
{
    std::lock_guard lock(pipeline_->listMutex);
    return pipeline_->toList.size();
}

std::uint64_t GetTrapThread::dropped() const
{
    return pipeline_->dropped.load();
}

int GetTrapThread::receiveBufferBytes() const
{
    return pipeline_->receiveBuffer.load();
}
