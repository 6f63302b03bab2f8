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
                             const QString& community, const std::atomic<int>& protocol, DeviceProbe& probe,
                             QPushButton* startButton)
    : first_(first)
    , last_(last)
    , progressBar_(progressBar)
    , community_(toBytes(community))
    , protocol_(protocol)
    , probe_(probe)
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

void scanIPsThread::probe(const IPQuad& address)
{
    const std::string text = addressText(address);
    const int choice = protocol_.load();
    if (choice == protocolSNMP || choice == protocolBoth)
        probe_.SNMPrequest(text, community_);
    if (choice == protocolICMP || choice == protocolBoth)
        probe_.ICMPrequest(text);
}

void scanIPsThread::Execute()
{
    const std::int64_t span = addressSpan(last_, first_);
    const int maximum = static_cast<int>(std::clamp<std::int64_t>(span, 0, std::numeric_limits<int>::max()));
    QPointer<QProgressBar> bar = progressBar_;
    runOnGui([bar, maximum] {
        if (bar)
            bar->setRange(0, maximum);
    });
    statusLater(QStringLiteral("Scanning IPs..."));

    walkAddresses(
        first_, last_,
        [this](const IPQuad& address, int count) {
            probe(address);
            setPosition(count);
        },
        [this] { return isInterruptionRequested(); });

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
