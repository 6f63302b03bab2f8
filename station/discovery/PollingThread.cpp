#include "discovery/PollingThread.h"

#include "core/DeviceRegistry.h"
#include "core/GuiThread.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "core/TextBytes.h"
#include "discovery/TscanIPrangeForm.h"

#include <memory>
#include <mutex>

namespace {

std::mutex workersMutex;
std::unique_ptr<PollingThread> pass;                       // the latest pass
std::vector<std::unique_ptr<DeviceListProbe>> listProbes; // list probes not yet released

void statusLater(const QString& text)
{
    runOnGui([text] {
        if (MainForm)
            MainForm->setStatus(text);
    });
}

// Stops the workers and waits for them.
template <class W>
void stopAndWait(std::vector<std::unique_ptr<W>>& workers)
{
    for (auto& w : workers)
        w->requestInterruption();
    for (auto& w : workers)
        w->waitEnded();
}

} // namespace

void PollingThread::begin()
{
    statusLater(QStringLiteral("polling"));
    if (MainForm)
        rows_ = MainForm->registry().rowCount();
}

std::optional<ProbeEngine::Target> PollingThread::nextTarget()
{
    while (MainForm && next_ < rows_) {
        const int r = next_++;
        const std::optional<aDevice> device = MainForm->registry().recordAt(r);
        if (!device)
            continue;
        const QString ip = device->IPstring;
        // Applied on the GUI thread before this pass's own reports for the device. The row is
        // found again by address then, so a row removed or moved meanwhile is never mismarked.
        runOnGui([r, ip] {
            if (!MainForm)
                return;
            DeviceRegistry& reg = MainForm->registry();
            const int row = reg.cell(0, r) == ip && reg.hasRecord(r) ? r : reg.deviceExists(ip);
            if (row > 0)
                reg.setCell(5, row, QStringLiteral("down"));
        });
        Target t;
        t.address = toBytes(ip);
        t.community = toBytes(device->communityStr);
        t.snmpVersion = device->snmpVersion;
        t.echoFirst = true;
        t.row = r;
        return t;
    }
    return std::nullopt;
}

void PollingThread::finished(const Target&, const std::vector<DeviceReport>& reports, int)
{
    for (const DeviceReport& r : reports)
        probe_.report(r);
}

void PollingThread::end()
{
    statusLater(QStringLiteral("idle"));
}

void PollingThread::startPass()
{
    if (!scanIPrangeForm)
        return;
    std::lock_guard lock(workersMutex);
    // A pass still running keeps the tick from starting another.
    if (pass && !pass->hasEnded())
        return;
    pass = std::make_unique<PollingThread>(scanIPrangeForm->probe());
    pass->start();
}

void PollingThread::stopAll()
{
    std::vector<std::unique_ptr<PollingThread>> running;
    {
        std::lock_guard lock(workersMutex);
        if (pass)
            running.push_back(std::move(pass));
    }
    stopAndWait(running);
}

int PollingThread::passCount()
{
    std::lock_guard lock(workersMutex);
    return pass && pass->isRunning() ? 1 : 0;
}

std::optional<ProbeEngine::Target> DeviceListProbe::nextTarget()
{
    if (next_ >= devices_.size())
        return std::nullopt;
    const ListedDevice& d = devices_[next_++];
    Target t;
    t.address = toBytes(d.address);
    t.community = toBytes(d.community);
    t.snmpVersion = d.snmpVersion;
    t.echoFirst = true;
    return t;
}

void DeviceListProbe::finished(const Target&, const std::vector<DeviceReport>& reports, int)
{
    for (const DeviceReport& r : reports)
        probe_.report(r);
}

void DeviceListProbe::probeList(Devices devices)
{
    if (!scanIPrangeForm || devices.empty())
        return;
    std::lock_guard lock(workersMutex);
    std::erase_if(listProbes, [](const auto& p) { return p->hasEnded(); });
    listProbes.push_back(std::make_unique<DeviceListProbe>(scanIPrangeForm->probe(), std::move(devices)));
    listProbes.back()->start();
}

void DeviceListProbe::stopAll()
{
    std::vector<std::unique_ptr<DeviceListProbe>> running;
    {
        std::lock_guard lock(workersMutex);
        running.swap(listProbes);
    }
    stopAndWait(running);
}
