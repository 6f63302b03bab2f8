#pragma once

#include "support/netns.h"
#include "support/qt/StationFixture.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The station in a private network: 10.77.1.0/24 is routed into a silent link (nothing there
// answers) except four addresses on "lo" with a real snmpd each, different in sysName, sysDescr and
// sysObjectID. Polling is off (interval 0) and the time-outs short; the shipped vendor table is
// in config/.
class DiscoveryFixture : public StationFixture {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    struct Agent {
        const char* ip;
        const char* name;
        const char* descr;
        const char* objectId;
        const char* type;   // node type the station should find
        const char* vendor; // vendor the station should find
    };
    static const std::vector<Agent>& agents();
    static vireo::test::SnmpAgent& agent(int i);

protected:
    void prepareWorkingDirectory(const QString& dir) override;
    void SetUp() override;

    // The cells of the device row with that address, or an empty list.
    static QStringList row(const QString& ip);
    static int deviceCount();
    // The cells of every device row, in grid order.
    static std::vector<QStringList> allRows();
    // A GetResponse to the request binding sysName to `value`, whatever was asked: a scripted
    // agent's answer.
    static std::string sysNameAnswer(const vireo::test::Datagram& request, const std::string& value);
    // Runs GUI steps until the condition holds, recording every status text seen meanwhile.
    bool waitRecordingStatus(const std::function<bool()>& condition, int timeoutMs);
    QStringList statuses;
};
