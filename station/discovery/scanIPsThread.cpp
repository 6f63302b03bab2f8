#include "discovery/scanIPsThread.h"

#include "core/GuiThread.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "core/TextBytes.h"
#include "discovery/DeviceProbe.h"
#include "discovery/TscanIPrangeForm.h"
#include "discovery/TseedScanForm.h"

#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <limits>

namespace {
void statusLater(const QString& text)
{
    runOnGui([text] {
        if (MainForm)
            MainForm->setStatus(text);
    });
}
} // namespace

scanIPsThread::scanIPsThread(const IPQuad& first, const IPQuad& last, QProgressBar* progressBar,
                             const QString& community, const std::atomic<int>& protocol, std::int32_t snmpVersion,
                             DeviceProbe& probe, QPushButton* startButton)
    : ProbeEngine(probe)
    , first_(first)
    , last_(last)
    , walk_(first, last)
    , progressBar_(progressBar)
    , community_(toBytes(community))
    , protocol_(protocol)
    , snmpVersion_(snmpVersion)
    , startButton_(startButton)
{
}

void scanIPsThread::setPosition(int position)
{
    QPointer<QProgressBar> bar = progressBar_;
    runOnGui([bar, position] {
        if (bar)
            bar->setValue(position);
    });
}

void scanIPsThread::begin()
{
    const std::int64_t span = addressSpan(last_, first_);
    const int maximum = static_cast<int>(std::clamp<std::int64_t>(span, 0, std::numeric_limits<int>::max()));
    QPointer<QProgressBar> bar = progressBar_;
    runOnGui([bar, maximum] {
        if (bar)
            bar->setRange(0, maximum);
    });
    statusLater(QStringLiteral("Scanning IPs..."));
}

std::optional<ProbeEngine::Target> scanIPsThread::nextTarget()
{
    const std::optional<IPQuad> address = walk_.next();
    if (!address)
        return std::nullopt;
    const int choice = protocol_.load();
    Target t;
    t.address = addressText(*address);
    t.community = community_;
    t.snmpVersion = snmpVersion_;
    t.v1Fallback = true;
    t.v3Profile = v3Profile;
    t.snmp = choice == protocolSNMP || choice == protocolBoth;
    t.icmp = choice == protocolICMP || choice == protocolBoth;
    return t;
}

void scanIPsThread::finished(const Target&, const std::vector<DeviceReport>& reports, int count)
{
    for (const DeviceReport& r : reports)
        probe_.report(r);
    setPosition(count);
}

void scanIPsThread::end()
{
    statusLater(QStringLiteral("Idle"));
    QPointer<QPushButton> start = startButton_;
    runOnGui([start] {
        if (start)
            start->setEnabled(true);
        if (scanIPrangeForm)
            scanIPrangeForm->hide();
        if (seedScanForm)
            seedScanForm->hide();
    });
}
