/*
 * Feeds a probe engine with the addresses of a walk, one target per call, and passes each
 * address's reports on together with the count done. The walk's end, an empty optional, ends the
 * supply of targets. Progress is posted through the job, so the callback does not run on the
 * probing thread.
 */
#include "discovery/scanIPsThread.h"

#include "core/TextBytes.h"

scanIPsThread::scanIPsThread(const Job& job, const IPQuad& first, const IPQuad& last, const QString& community,
                             std::shared_ptr<const std::atomic<int>> protocol, std::int32_t snmpVersion,
                             GenerationView list, std::function<void(int done)> progress, SocketFailure failure)
    : RegistryProbe(job, std::move(failure))
    , walk_(first, last)
    , community_(toBytes(community))
    , protocol_(std::move(protocol))
    , snmpVersion_(snmpVersion)
    , list_(std::move(list))
    , progress_(std::move(progress))
{
}

std::optional<ProbeEngine::Target> scanIPsThread::nextTarget()
{
    const std::optional<IPQuad> address = walk_.next();
    if (!address)
        return std::nullopt;
    // Read once, so both flags below follow the same choice.
    const int choice = protocol_->load();
    Target t;
    t.address = addressText(*address);
    t.community = community_;
    t.snmpVersion = snmpVersion_;
    t.v1Fallback = true;
    t.snmp = choice == protocolSNMP || choice == protocolBoth;
    t.icmp = choice == protocolICMP || choice == protocolBoth;
    t.stamp = list_.stamp(QString::fromStdString(t.address));
    return t;
}

void scanIPsThread::finished(const Target& target, const std::vector<DeviceReport>& reports, int count)
{
    report(target, reports);
    job_.post([progress = progress_, count] { progress(count); });
}
