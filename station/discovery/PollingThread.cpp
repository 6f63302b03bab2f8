#include "discovery/PollingThread.h"

#include "core/DeviceRegistry.h"
#include "core/GuiThread.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "discovery/TscanIPrangeForm.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

std::mutex passesMutex;
std::vector<std::unique_ptr<PollingThread>> passes;

void statusLater(const QString& text)
{
    runOnGui([text] {
        if (MainForm)
            MainForm->setStatus(text);
    });
}

} // namespace

void PollingThread::Execute()
{
    statusLater(QStringLiteral("polling"));
    TMainForm* main = MainForm;
    TscanIPrangeForm* scanner = scanIPrangeForm;
    if (main && scanner) {
        DeviceRegistry& registry = main->registry();
        const int n = registry.rowCount();
        for (int r = 1; r < n && !isInterruptionRequested(); ++r) {
            const std::optional<aDevice> device = registry.recordAt(r);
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
            scanner->ICMPrequest(ip);
            scanner->SNMPrequest(ip, device->communityStr);
        }
    }
    statusLater(QStringLiteral("idle"));
}

void PollingThread::startPass()
{
    std::lock_guard lock(passesMutex);
    std::erase_if(passes, [](const auto& p) { return p->hasEnded(); });
    passes.push_back(std::make_unique<PollingThread>());
    passes.back()->start();
}

void PollingThread::stopAll()
{
    std::vector<std::unique_ptr<PollingThread>> running;
    {
        std::lock_guard lock(passesMutex);
        running.swap(passes);
    }
    for (auto& p : running)
        p->requestInterruption();
    for (auto& p : running)
        p->waitEnded();
}

int PollingThread::passCount()
{
    std::lock_guard lock(passesMutex);
    return static_cast<int>(passes.size());
}
