/*
 * Carries a probe engine's results from the thread that runs the engine to the station's windows.
 * Both methods post a closure to the job, and the main form, the registry and the prompts are
 * touched inside those closures alone.
 */
#include "discovery/RegistryProbe.h"

#include "core/Prompts.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"

void RegistryProbe::report(const Target& target, const std::vector<DeviceReport>& reports) const
{
    if (reports.empty())
        return;
    job_.post(target.stamp, [reports] {
        if (!MainForm)
            return;
        for (const DeviceReport& r : reports)
            MainForm->registry().addDevice(r.IP, r.SNMP, r.ICMP, r.type, r.name, r.community, r.status, r.vendor,
                                           r.snmpVersion);
    });
}

void RegistryProbe::failed(Failure kind, const QString& text)
{
    job_.post([kind, text, failure = socketFailure_] {
        if (kind == Failure::vendorTable) {
            prompts().error(text);
            return;
        }
        if (failure)
            *failure = text;
        if (MainForm)
            MainForm->setStatus(text);
    });
}

QString endStatus(const QString& idle, const SocketFailure& failure)
{
    // With "Idle" and a failure text "X" this gives "Idle (X)"; a null pointer or an empty text
    // leaves "Idle".
    return failure && !failure->isEmpty() ? QStringLiteral("%1 (%2)").arg(idle, *failure) : idle;
}
