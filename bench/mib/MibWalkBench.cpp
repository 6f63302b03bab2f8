// The MIB browser's walk of a 10,000-object subtree (ifTable of an agent with some 450 interfaces)
// beside snmpwalk and snmpbulkwalk of the same subtree, on the same agent, the rounds interleaved.
//
// Ours: the walk as the browser runs it on its worker, every object named and its value rendered
// from the six standard modules (ifOperStatus.3, "up(1)"), through the station's SNMP operations for
// one walk (WalkSnmpAccess: one socket for the whole walk, as the browser's walks have): GetNext one
// object at a time for SNMPv1, GetBulk of bulkRepetitions for SNMPv2c.
// Theirs: snmpwalk -v1 and snmpbulkwalk -v2c (its default of 10 repetitions, and the station's 25),
// printing numeric OIDs without reading any MIB (their quickest), and snmpwalk naming the objects
// from the same six modules.
//
// Usage: mib_walk_bench AGENT_ADDRESS [benchmark flags]
// Sends packets: run it only through run-mib-walk-bench.sh, inside the network namespace the script
// creates.

#include "manage/MibWalk.h"
#include "manage/SnmpAccess.h"
#include "mib/ISnmpMib.h"
#include "mib/MibError.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string subtree = "1.3.6.1.2.1.2.2"; // ifTable
const std::string community = "public";
std::string agent;
ISnmpMib* mib = nullptr;
std::size_t objects = 0;

// One walk as the browser's worker does it: an access of its own, the rows named and rendered.
std::vector<WalkRow> stationWalk(std::int32_t version, WalkEnd& end)
{
    std::vector<WalkRow> rows;
    const auto nodes = mib->snapshot();
    WalkSnmpAccess snmp;
    end = walkSubtree(WalkPeer{snmp, agent, community, {}, version}, subtree, [&](std::vector<WalkedObject>&& batch) {
        for (WalkedObject& object : batch)
            rows.push_back(describeObject(*nodes, std::move(object)));
    });
    return rows;
}

void BM_StationWalk(benchmark::State& state)
{
    const std::int32_t version = std::int32_t(state.range(0));
    for (auto _ : state) {
        WalkEnd end;
        const std::vector<WalkRow> rows = stationWalk(version, end);
        if (rows.size() != objects || !end.failure.isEmpty()) {
            state.SkipWithError("the walk read another number of objects");
            break;
        }
    }
    state.counters["objects"] = double(objects);
}

int runTool(const std::vector<std::string>& args, int outFd = -1)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t outputLines(const std::vector<std::string>& args)
{
    char path[] = "/tmp/vireo-mib-walk-out.XXXXXX";
    const int fd = mkstemp(path);
    unlink(path);
    if (runTool(args, fd) != 0)
        return 0;
    std::size_t lines = 0;
    char buf[65536];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            lines += buf[i] == '\n';
    close(fd);
    return lines;
}

const std::string sixModules = "SNMPv2-SMI:SNMPv2-TC:SNMPv2-CONF:SNMPv2-MIB:IANAifType-MIB:IF-MIB:HOST-RESOURCES-MIB";

std::vector<std::string> toolArgs(int variant)
{
    switch (variant) {
    case 0: return {"snmpwalk", "-v1", "-c", community, "-On", agent, subtree};
    case 1: return {"snmpwalk", "-v1", "-c", community, "-Os", "-M", VIREO_MIB_DIR, "-m", sixModules, agent, subtree};
    case 2: return {"snmpbulkwalk", "-v2c", "-c", community, "-On", agent, subtree};
    default: return {"snmpbulkwalk", "-v2c", "-c", community, "-On", "-Cr" + std::to_string(bulkRepetitions), agent, subtree};
    }
}

void BM_Tool(benchmark::State& state)
{
    const std::vector<std::string> args = toolArgs(int(state.range(0)));
    std::string label;
    for (std::size_t i = 0; i + 2 < args.size(); ++i)
        label += (i ? " " : "") + args[i];
    state.SetLabel(label);
    for (auto _ : state)
        if (runTool(args) != 0) {
            state.SkipWithError("the tool failed");
            break;
        }
}

class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s AGENT_ADDRESS [benchmark flags]\n", argv[0]);
        return 2;
    }
    agent = argv[1];
    argv[1] = argv[0];
    --argc;
    ++argv;
    benchmark::Initialize(&argc, argv);
    ISnmpMib modules;
    try {
        QStringList files;
        for (const char* m : {"SNMPv2-SMI", "SNMPv2-TC", "SNMPv2-CONF", "SNMPv2-MIB", "IF-MIB", "HOST-RESOURCES-MIB"})
            files << QStringLiteral(VIREO_MIB_DIR "/%1.mib").arg(QLatin1String(m));
        modules.load(files);
    } catch (const MibError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    mib = &modules;

    WalkEnd end;
    objects = stationWalk(SnmpVersion::V1, end).size();
    const std::size_t bulk = stationWalk(SnmpVersion::V2c, end).size();
    const std::size_t theirs = outputLines(toolArgs(0));
    std::printf("agent %s: the walk of %s reads %zu objects (v2c: %zu); snmpwalk prints %zu lines\n", agent.c_str(),
                subtree.c_str(), objects, bulk, theirs);
    if (objects < 1000 || bulk != objects || theirs != objects) {
        std::fprintf(stderr, "the walks disagree: no benchmark\n");
        return 1;
    }
    benchmark::RegisterBenchmark("BM_StationWalk/v1", BM_StationWalk)->Arg(SnmpVersion::V1);
    benchmark::RegisterBenchmark("BM_Tool/snmpwalk_numeric", BM_Tool)->Arg(0);
    benchmark::RegisterBenchmark("BM_Tool/snmpwalk_named", BM_Tool)->Arg(1);
    benchmark::RegisterBenchmark("BM_StationWalk/v2c", BM_StationWalk)->Arg(SnmpVersion::V2c);
    benchmark::RegisterBenchmark("BM_Tool/snmpbulkwalk_default", BM_Tool)->Arg(2);
    benchmark::RegisterBenchmark("BM_Tool/snmpbulkwalk_same_repetitions", BM_Tool)->Arg(3);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto ratio = [&](const char* ours, const char* tool) {
        const auto a = reporter.medians.find(ours), b = reporter.medians.find(tool);
        if (a != reporter.medians.end() && b != reporter.medians.end())
            std::printf("  %-22s / %-38s median ratio %.2f (target at most 1.0)\n", ours, tool, a->second / b->second);
    };
    std::printf("summary (%zu objects):\n", objects);
    ratio("BM_StationWalk/v1", "BM_Tool/snmpwalk_numeric");
    ratio("BM_StationWalk/v1", "BM_Tool/snmpwalk_named");
    ratio("BM_StationWalk/v2c", "BM_Tool/snmpbulkwalk_default");
    ratio("BM_StationWalk/v2c", "BM_Tool/snmpbulkwalk_same_repetitions");
    return 0;
}
