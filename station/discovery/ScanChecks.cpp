/*
 * Builds the texts that keep a scan from starting: one for a reversed range, one naming the other
 * window whose scan still runs.
 */
#include "discovery/ScanChecks.h"

#include "core/StationWindows.h"
#include "discovery/TscanIPrangeForm.h"
#include "discovery/TseedScanForm.h"

#include <initializer_list>

QString reversedRangeText(const IPQuad& first, const IPQuad& last)
{
    return QStringLiteral("The range is reversed: From %1 comes after To %2.")
        .arg(QString::fromStdString(addressText(first)), QString::fromStdString(addressText(last)));
}

std::optional<QString> otherScanRunning(const ScanWindow* starting)
{
    // The list is built anew at each call from the current window pointers, either of which may be
    // null.
    for (const ScanWindow* w : std::initializer_list<const ScanWindow*> {scanIPrangeForm, seedScanForm})
        if (w && w != starting && w->scanning())
            return QStringLiteral("A scan is already running in the \"%1\" window. Wait for its end or stop it first.")
                .arg(w->windowTitle());
    return std::nullopt;
}
