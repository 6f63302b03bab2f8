#include "traps/GetTrapThread.h"

#include "core/GuiThread.h"
#include "core/TextBytes.h"
#include "protocol/SocketError.h"
#include "protocol/TIdSNMP.h"
#include "traps/TrapObject.h"

#include <cerrno>
#include <exception>

GetTrapThread::GetTrapThread(TIdSNMP& client, Deliver deliver, int port)
    : client_(client)
    , deliver_(std::move(deliver))
    , port_(port)
{
}

void GetTrapThread::Execute()
{
    try {
        client_.setActive(true);
        client_.bindPort(port_);
    } catch (...) {
        // Port taken or not permitted: the station runs on without receiving traps.
        return;
    }
    {
        std::lock_guard lock(socketMutex_);
        listening_ = true;
    }
    try {
        while (!stop_) {
            if (!receiveTrap())
                continue;
            std::unique_ptr<TrapObject> trap = takeTrap();
            client_.trapMsg.reset();
            // Nothing may escape a step on the GUI thread: a failure there ends this thread instead.
            std::exception_ptr failure;
            runOnGuiBlocking([this, &trap, &failure] {
                try {
                    deliver_(std::move(trap));
                } catch (...) {
                    failure = std::current_exception();
                }
            });
            if (failure)
                std::rethrow_exception(failure);
        }
    } catch (...) {
        // A failure while receiving or handling a trap ends the receiver silently; the station
        // goes on without traps.
        std::lock_guard lock(socketMutex_);
        listening_ = false;
        return;
    }
    {
        std::lock_guard lock(socketMutex_);
        listening_ = false;
    }
    client_.setActive(false);
}

void GetTrapThread::requestStop()
{
    std::lock_guard lock(socketMutex_);
    stop_ = true;
    if (listening_)
        client_.interruptReceive();
}

bool GetTrapThread::receiveTrap()
{
    try {
        return client_.awaitTrap();
    } catch (const SocketError& e) {
        // A datagram larger than the receive buffer is dropped: any host could otherwise end the
        // station's trap reception for the rest of the run with a single datagram.
        if (e.code() == EMSGSIZE)
            return false;
        throw;
    }
}

std::unique_ptr<TrapObject> GetTrapThread::takeTrap()
{
    const TSNMPInfo& msg = client_.trapMsg;
    auto trap = std::make_unique<TrapObject>();
    trap->host = fromBytes(msg.host);
    trap->port = msg.port;
    trap->enterprise = fromBytes(msg.enterprise);
    trap->genTrap = QString::number(msg.genericTrap);
    trap->specTrap = QString::number(msg.specificTrap);
    trap->version = msg.version;
    trap->timeTicks = static_cast<std::int32_t>(msg.timeStamp);
    trap->community = fromBytes(msg.community);
    trap->mibOID.reserve(static_cast<qsizetype>(msg.oidList.size()));
    trap->mibValue.reserve(static_cast<qsizetype>(msg.oidList.size()));
    for (std::size_t i = 0; i < msg.oidList.size(); ++i) {
        trap->mibOID << fromBytes(msg.oidList[i]);
        trap->mibValue << (i < msg.valueList.size() ? fromBytes(msg.valueList[i].text) : QString());
    }
    trap->arTime = QDateTime::currentDateTime();
    return trap;
}
