/*
 * Turns listed devices into jobs that probe them. The device list is copied, with a stamp for each
 * device, before a job starts; the job then draws its targets from that copy through nextTarget()
 * and passes each device's reports on in finished(). Changes to the station's window go through
 * posted calls or the pass's end callback, and both check that MainForm still exists.
 */
#include "discovery/PollingThread.h"

#include "core/DeviceRegistry.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "core/TextBytes.h"

DeviceListProbe::DeviceListProbe(const Job& job, std::vector<ListedDevice> devices, Options options,
                                 SocketFailure failure)
    : RegistryProbe(job, std::move(failure))
    , devices_(std::move(devices))
    , options_(options)
{
}

std::optional<ProbeEngine::Target> DeviceListProbe::nextTarget()
{
    // next_ moves on before the stamp is checked, so a skipped device is not looked at again.
    while (next_ < devices_.size()) {
        const ListedDevice& d = devices_[next_++];
        // Cleared or removed since: not probed.
        if (!d.stamp.current())
            continue;
        // Posted before the target is returned, so "down" is queued ahead of anything this probe's
        // answers bring.
        if (options_.markDown)
            job_.post(d.stamp, [ip = d.address] {
                if (MainForm)
                    MainForm->registry().setStatusOf(ip, QStringLiteral("down"));
            });
        Target t;
        t.address = toBytes(d.address);
        t.community = toBytes(d.community);
        t.snmpVersion = d.snmpVersion;
        t.snmp = options_.snmp;
        t.icmp = options_.icmp;
        t.echoFirst = options_.echoFirst;
        t.v1Fallback = options_.v1Fallback;
        t.stamp = d.stamp;
        return t;
    }
    return std::nullopt;
}

void DeviceListProbe::finished(const Target& target, const std::vector<DeviceReport>& reports, int)
{
    report(target, reports);
}

void DevicePolling::startPass()
{
    // A tick during a running pass is dropped, not queued.
    if (!MainForm || pass_.running())
        return;
    MainForm->setStatus(QStringLiteral("polling"));
    // The rows listed now: rows added later are not probed by this pass.
    const DeviceRegistry& registry = MainForm->registry();
    std::vector<ListedDevice> devices;
    // Leaves out row 0 and the last row: a count of 5 reads rows 1 to 3.
    for (int r = 1; r < registry.rowCount() - 1; ++r)
        if (const std::optional<aDevice> d = registry.recordAt(r))
            devices.push_back({d->IPstring, d->communityStr, d->snmpVersion, registry.generation().stamp(d->IPstring)});
    // Shared by the job and its end callback, so it outlives this function.
    auto failure = std::make_shared<QString>();
    pass_ = jobs_.start([devices = std::move(devices), failure](Job& job) { PollingThread(job, devices, failure).Execute(); },
                        [failure](bool) {
                            if (MainForm)
                                MainForm->setStatus(endStatus(QStringLiteral("idle"), failure));
                        });
}

void DevicePolling::probeList(std::vector<ListedDevice> devices)
{
    if (devices.empty())
        return;
    // Not kept in pass_, so a list probe does not hold up the next polling pass.
    jobs_.start([devices = std::move(devices)](Job& job) {
        DeviceListProbe(job, devices, DeviceListProbe::Options {}).Execute();
    });
}
