// The manage window's task-list walk against snmpwalk -v1 of the same seven hrSWRun columns on the
// same agent, with the same number of get-next requests, the rounds of both interleaved.
//
// Ours: the column walk of the "Task List" tab into a string grid of its own, every get-next going
// through the station's SNMP operations for one walk (WalkSnmpAccess: one socket for the whole
// walk, the station's time-out). A second variant writes into a target that keeps nothing, to show
// the grid's share; a third opens a fresh socket for every request (the single operations'
// stationSnmp()), to show what keeping the socket saves.
// Theirs: the snmpwalk process walking the table's entry, told to end at the last row's
// hrSWRunStatus (-CE) so that it sends no probe past the table; a one-request snmpwalk shows the
// tool's start-up cost.
//
// Before timing, the agent's own snmpInGetNexts counter confirms the request counts of both.
//
// SNMPv2c: the same walk of a v2c device (GetBulk, bulkRepetitions objects per request) beside
// snmpbulkwalk -v2c of the table's entry, once with the same repetitions (the same number of
// requests) and once with the tool's default of 10; the agent's snmpInPkts counts the requests.
//
// SNMPv3: the same walk of an authPriv device (SHA-256, AES-128) with the keys the station keeps,
// its engine forgotten before every round so that each walk discovers it once, beside
// snmpbulkwalk -v3 as the same user with the same repetitions (which discovers it too).
//
// Usage: task_list_walk_bench AGENT_ADDRESS [benchmark flags]
// Sends packets: run it only through run-task-list-walk-bench.sh, inside the network namespace the
// script creates.

#include "core/Job.h"
#include "core/StringGrid.h"
#include "discovery/SnmpOperations.h"
#include "manage/SnmpAccess.h"
#include "manage/TableWalks.h"
#include "protocol/Ber.h"
#include "protocol/SnmpV3Client.h"
#include "protocol/SnmpV3Devices.h"

#include <QApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string entryOid = "1.3.6.1.2.1.25.4.2.1";
const std::string community = "public";

std::string agent;
int rows = 0;         // programs in the agent's table
int walkRequests = 0; // get-next requests of one walk (7 per row)
int bulkRequests = 0;                                     // GetBulk requests of one v2c walk
long bulkwalkRequests = 0, bulkwalkDefaultRequests = 0;  // snmpbulkwalk's, as the agent counted them
std::string firstIndexOid, lastStatusOid;
long v3Requests = 0, bulkwalkV3Requests = 0; // as the agent counted them (discovery included)
const std::string v3User = "vireo", v3AuthPass = "vireo-bench-auth", v3PrivPass = "vireo-bench-priv";

// The station's SNMP operations for one walk behind the interface the manage window's walks use,
// counting the get-next and GetBulk requests. startWalk() gives the next walk an access of its own,
// as the window gives each fill one; perRequestSocket makes every request open a socket of its own.
class OperationsAccess : public SnmpAccess {
public:
    void startWalk() { walk_.emplace(); }
    SnmpAccess& current() { return perRequestSocket ? stationSnmp() : static_cast<SnmpAccess&>(*walk_); }

    GetNextResult get(const std::string& address, const std::string& oid, const std::string& c, std::int32_t v) override
    {
        return current().get(address, oid, c, v);
    }
    GetNextResult getNext(const std::string& address, const std::string& oid, const std::string& c,
                          std::int32_t v) override
    {
        ++getNexts;
        return current().getNext(address, oid, c, v);
    }
    std::string set(const std::string& address, const std::string& c, const std::string& oid, const std::string& value,
                    std::uint8_t type, std::int32_t v) override
    {
        return current().set(address, c, oid, value, type, v);
    }
    BulkResult getBulk(const std::string& address, const std::string& oid, const std::string& c,
                       std::int32_t maxRepetitions, std::int32_t v) override
    {
        ++getBulks;
        return current().getBulk(address, oid, c, maxRepetitions, v);
    }

    bool perRequestSocket = false;
    long getNexts = 0;
    long getBulks = 0;

private:
    std::optional<WalkSnmpAccess> walk_;
};

class DiscardTarget : public WalkTarget {
public:
    void reset(const QStringList&) override {}
    void addRow() override {}
    void writeCell(int, int, const QString&, const QString&, const QString&, bool) override {}
    void addColumn(const QString&) override {}
};

OperationsAccess* snmp = nullptr;
TStringGrid* grid = nullptr;

// One of the agent's own request counters (snmpInGetNexts, snmpInGetRequests).
long agentCounter(const char* oid)
{
    const std::string text = SnmpOperations().SNMPGet(agent, oid, community);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end) {
        std::fprintf(stderr, "agent counter %s: %s\n", oid, text.c_str());
        std::exit(1);
    }
    return value;
}

struct Requests {
    long getNexts;
    long gets;
};

// The get-next and get requests the agent received while `work` ran (the counter reads excluded).
template <class Work>
Requests agentRequests(Work work)
{
    const long n0 = agentCounter("1.3.6.1.2.1.11.16.0"), g0 = agentCounter("1.3.6.1.2.1.11.15.0");
    work();
    const long n1 = agentCounter("1.3.6.1.2.1.11.16.0"), g1 = agentCounter("1.3.6.1.2.1.11.15.0");
    // Each pair of reads is two gets; the second read of snmpInGetRequests counts itself.
    return {n1 - n0, g1 - g0 - 2};
}

std::vector<std::string> sevenColumnsArgs()
{
    return {"snmpwalk", "-v1", "-c", community, "-On", "-CE", lastStatusOid, agent, entryOid};
}

std::vector<std::string> bulkwalkArgs(bool sameRepetitions)
{
    std::vector<std::string> args{"snmpbulkwalk", "-v2c", "-c", community, "-On"};
    if (sameRepetitions)
        args.push_back("-Cr" + std::to_string(bulkRepetitions));
    args.push_back(agent);
    args.push_back(entryOid);
    return args;
}

std::vector<std::string> bulkwalkV3Args()
{
    return {"snmpbulkwalk", "-v3", "-u", v3User, "-l", "authPriv", "-a", "SHA-256", "-A", v3AuthPass, "-x", "AES",
            "-X", v3PrivPass, "-On", "-Cr" + std::to_string(bulkRepetitions), agent, entryOid};
}

// The requests of any kind the agent received while `work` ran (snmpInPkts; its own reads excluded).
template <class Work>
long agentPackets(Work work)
{
    const long p0 = agentCounter("1.3.6.1.2.1.11.1.0");
    work();
    return agentCounter("1.3.6.1.2.1.11.1.0") - p0 - 1;
}

std::vector<std::string> oneRequestArgs()
{
    return {"snmpwalk", "-v1", "-c", community, "-On", "-CI", "-CE", firstIndexOid, agent, entryOid + ".1"};
}

// Runs a tool with its standard output going to `outFd` (or thrown away); returns its exit status.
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

// A tool's standard output.
std::string toolOutput(const std::vector<std::string>& args)
{
    char path[] = "/tmp/vireo-task-walk-out.XXXXXX";
    const int fd = mkstemp(path);
    unlink(path);
    if (runTool(args, fd) != 0)
        return std::string();
    std::string text;
    char buf[65536];
    ssize_t n;
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

void walkInto(WalkTarget& target, std::int32_t version = SnmpVersion::V1)
{
    snmp->startWalk();
    columnWalk(WalkPeer{*snmp, agent, community, {}, version}, taskListSpec(), target);
}

// Processor time (user and system) of this process or of its ended children, in microseconds.
double cpuMicroseconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// Shows the requests of one round and the walker's processor time per request (the agent's not
// included; for snmpwalk, its start-up is). The summary gives the request rates.
void countRequests(benchmark::State& state, int requests, double cpu)
{
    state.counters["requests"] = requests;
    state.counters["cpu_us/req"] = cpu / (double(requests) * double(state.iterations()));
}

void stationWalk(benchmark::State& state, WalkTarget& target, std::int32_t version = SnmpVersion::V1)
{
    const bool v1 = version == SnmpVersion::V1;
    const long& sent = v1 ? snmp->getNexts : snmp->getBulks;
    const int requests = v1 ? walkRequests : bulkRequests;
    const double cpu = cpuMicroseconds(RUSAGE_SELF);
    for (auto _ : state) {
        const long before = sent;
        walkInto(target, version);
        if (sent - before != requests) {
            state.SkipWithError("the walk's request count changed");
            break;
        }
    }
    countRequests(state, requests, cpuMicroseconds(RUSAGE_SELF) - cpu);
}

void BM_StationTaskListWalkIntoGrid(benchmark::State& state)
{
    GridWalkTarget target(*grid);
    stationWalk(state, target);
    if (grid->gridRowCount() != rows + 2)
        state.SkipWithError("the grid lost rows");
}

void BM_StationTaskListWalkNoGrid(benchmark::State& state)
{
    DiscardTarget target;
    stationWalk(state, target);
}

void BM_SocketPerRequestWalkNoGrid(benchmark::State& state)
{
    DiscardTarget target;
    snmp->perRequestSocket = true;
    stationWalk(state, target);
    snmp->perRequestSocket = false;
}

// The fill as the manage window runs it: the walk on a worker thread, its writes handed to the GUI
// thread in batches and written into the grid there; the round ends when the grid is complete.
void BM_StationTaskListFillOnWorker(benchmark::State& state)
{
    const auto fill = [](Job& job) {
        BatchedWalkTarget target([&job](BatchedWalkTarget::Batch&& batch, int) {
            job.post([batch = std::move(batch)] {
                GridWalkTarget gridTarget(*grid);
                for (const auto& write : batch)
                    write(gridTarget);
            });
        });
        snmp->startWalk();
        columnWalk(WalkPeer{*snmp, agent, community, [&] {
                                target.beforeRequest();
                                return job.cancelled();
                            }},
                   taskListSpec(), target);
        target.flush();
    };
    const double cpu = cpuMicroseconds(RUSAGE_SELF);
    for (auto _ : state) {
        const long before = snmp->getNexts;
        // The GUI thread waits in its event loop, as the window's does, until the job's end.
        QEventLoop loop;
        Jobs jobs;
        jobs.start(fill, [&loop](bool) { loop.quit(); });
        loop.exec();
        if (snmp->getNexts - before != walkRequests) {
            state.SkipWithError("the walk's request count changed");
            break;
        }
    }
    countRequests(state, walkRequests, cpuMicroseconds(RUSAGE_SELF) - cpu);
    if (grid->gridRowCount() != rows + 2)
        state.SkipWithError("the grid lost rows");
}

void BM_StationV2cTaskListWalkIntoGrid(benchmark::State& state)
{
    GridWalkTarget target(*grid);
    stationWalk(state, target, SnmpVersion::V2c);
    if (grid->gridRowCount() != rows + 2)
        state.SkipWithError("the grid lost rows");
}

// One v3 walk as the manage window runs it for a device shown afresh: its engine unknown yet.
void walkV3(WalkTarget& target)
{
    snmpV3::engines().forget(agent + ":161");
    walkInto(target, SnmpVersion::V3);
}

void BM_StationV3TaskListWalkIntoGrid(benchmark::State& state)
{
    GridWalkTarget target(*grid);
    const double cpu = cpuMicroseconds(RUSAGE_SELF);
    for (auto _ : state) {
        const long before = snmp->getBulks;
        walkV3(target);
        if (snmp->getBulks - before != bulkRequests) {
            state.SkipWithError("the walk's request count changed");
            break;
        }
    }
    countRequests(state, int(v3Requests), cpuMicroseconds(RUSAGE_SELF) - cpu);
    if (grid->gridRowCount() != rows + 2)
        state.SkipWithError("the grid lost rows");
}

void snmpwalkRuns(benchmark::State& state, const std::vector<std::string>& args, int requests)
{
    const double cpu = cpuMicroseconds(RUSAGE_CHILDREN);
    for (auto _ : state)
        if (runTool(args) != 0) {
            state.SkipWithError("snmpwalk failed");
            break;
        }
    countRequests(state, requests, cpuMicroseconds(RUSAGE_CHILDREN) - cpu);
}

void BM_SnmpwalkSevenColumns(benchmark::State& state)
{
    snmpwalkRuns(state, sevenColumnsArgs(), walkRequests);
}

void BM_SnmpbulkwalkSameRepetitions(benchmark::State& state)
{
    snmpwalkRuns(state, bulkwalkArgs(true), int(bulkwalkRequests));
}

void BM_SnmpbulkwalkDefault(benchmark::State& state)
{
    snmpwalkRuns(state, bulkwalkArgs(false), int(bulkwalkDefaultRequests));
}

void BM_SnmpbulkwalkV3SameRepetitions(benchmark::State& state)
{
    snmpwalkRuns(state, bulkwalkV3Args(), int(bulkwalkV3Requests));
}

void BM_SnmpwalkOneRequest(benchmark::State& state)
{
    snmpwalkRuns(state, oneRequestArgs(), 1);
}

// The console report, keeping the medians for the summary.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && !run.error_occurred)
                times[run.aggregate_name][run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    std::map<std::string, std::map<std::string, double>> times; // statistic -> benchmark -> milliseconds
};

bool setUp()
{
    // One walk to learn the table: its rows, first and last index.
    snmp->getNexts = 0;
    GridWalkTarget target(*grid);
    const Requests ours = agentRequests([&] { walkInto(target); });
    rows = grid->gridRowCount() - 2;
    walkRequests = 7 * rows;
    if (rows < 1 || grid->cellText(6, rows).isEmpty()) {
        std::fprintf(stderr, "the task list of %s did not fill\n", agent.c_str());
        return false;
    }
    firstIndexOid = entryOid + ".1." + grid->cellText(0, 1).toStdString();
    lastStatusOid = entryOid + ".7." + grid->cellText(0, rows).toStdString();

    std::string output;
    const Requests theirs = agentRequests([&] { output = toolOutput(sevenColumnsArgs()); });
    long lines = 0;
    for (char c : output)
        lines += c == '\n';
    const Requests startup = agentRequests([&] { runTool(oneRequestArgs()); });

    std::printf("agent %s: %d programs; one walk = %d get-next requests (7 x %d)\n", agent.c_str(), rows,
                walkRequests, rows);
    std::printf("counted by the agent (snmpInGetNexts / snmpInGetRequests):\n");
    std::printf("  station walk:          %ld get-next, %ld get (walk's own count: %ld)\n", ours.getNexts, ours.gets,
                snmp->getNexts);
    std::printf("  snmpwalk -CE %s: %ld get-next, %ld get, %ld objects printed\n", lastStatusOid.c_str(),
                theirs.getNexts, theirs.gets, lines);
    std::printf("  snmpwalk one request:  %ld get-next, %ld get\n", startup.getNexts, startup.gets);
    if (ours.getNexts != walkRequests || snmp->getNexts != walkRequests || theirs.getNexts != walkRequests ||
        startup.getNexts != 1 || ours.gets || theirs.gets || startup.gets) {
        std::fprintf(stderr, "request counts differ: the comparison would not be fair\n");
        return false;
    }

    // The v2c walk: the v1 walk's cells, with GetBulk.
    QStringList v1Cells;
    for (int r = 0; r < grid->gridRowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            v1Cells << grid->cellText(c, r);
    snmp->getBulks = 0;
    const long v2cPackets = agentPackets([&] { walkInto(target, SnmpVersion::V2c); });
    bulkRequests = int(snmp->getBulks);
    QStringList v2cCells;
    for (int r = 0; r < grid->gridRowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            v2cCells << grid->cellText(c, r);
    // Run times and statuses may move between the walks: compare the rows' programs.
    bool sameRows = grid->gridRowCount() == rows + 2;
    for (int r = 1; sameRows && r <= rows; ++r)
        sameRows = v1Cells[r * 7] == v2cCells[r * 7] && v1Cells[r * 7 + 1] == v2cCells[r * 7 + 1];
    bulkwalkRequests = agentPackets([&] { output = toolOutput(bulkwalkArgs(true)); });
    long bulkLines = 0;
    for (char c : output)
        bulkLines += c == '\n';
    bulkwalkDefaultRequests = agentPackets([&] { runTool(bulkwalkArgs(false)); });
    std::printf("SNMPv2c, counted by the agent (snmpInPkts):\n");
    std::printf("  station v2c walk:            %ld requests (walk's own GetBulk count: %d, %d repetitions)\n",
                v2cPackets, bulkRequests, int(bulkRepetitions));
    std::printf("  snmpbulkwalk -Cr%d:          %ld requests, %ld objects printed\n", int(bulkRepetitions),
                bulkwalkRequests, bulkLines);
    std::printf("  snmpbulkwalk (default -Cr10): %ld requests\n", bulkwalkDefaultRequests);
    if (!sameRows || v2cPackets != bulkRequests || bulkRequests < 1) {
        std::fprintf(stderr, "the v2c walk differs from the v1 walk or from its own count\n");
        return false;
    }

    // The v3 user: keys for the agent's engine, made once from the passphrases as the station keeps them.
    SnmpV3Client client(snmpV3::engines());
    const SnmpV3Result engine = client.discover(agent, 161);
    const SnmpV3Profile profile {v3User, SecurityLevel::authPriv, AuthProtocol::sha256, v3AuthPass,
                                 PrivProtocol::aes128, v3PrivPass, {}};
    SnmpV3Credentials credentials;
    if (!engine.ok() || profile.localise(engine.engineId, credentials) != UsmStatus::ok) {
        std::fprintf(stderr, "the agent's SNMPv3 engine: %s\n", engine.text().c_str());
        return false;
    }
    snmpV3::setCredentials(agent, credentials);
    snmp->getBulks = 0;
    v3Requests = agentPackets([&] { walkV3(target); });
    bool sameV3Rows = grid->gridRowCount() == rows + 2 && snmp->getBulks == bulkRequests;
    for (int r = 1; sameV3Rows && r <= rows; ++r)
        sameV3Rows = v1Cells[r * 7] == grid->cellText(0, r) && v1Cells[r * 7 + 1] == grid->cellText(1, r);
    bulkwalkV3Requests = agentPackets([&] { output = toolOutput(bulkwalkV3Args()); });
    long v3Lines = 0;
    for (char c : output)
        v3Lines += c == '\n';
    std::printf("SNMPv3 authPriv (SHA-256, AES-128), counted by the agent (snmpInPkts, discovery included):\n");
    std::printf("  station v3 walk:             %ld requests (%d GetBulk)\n", v3Requests, bulkRequests);
    std::printf("  snmpbulkwalk -v3 -Cr%d:      %ld requests, %ld objects printed\n", int(bulkRepetitions),
                bulkwalkV3Requests, v3Lines);
    if (!sameV3Rows || v3Lines != bulkLines) {
        std::fprintf(stderr, "the v3 walk differs from the v1 walk, or snmpbulkwalk -v3 from -v2c\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("VIREO_BENCH_PRIVATE_NETWORK")) {
        std::fprintf(stderr, "task_list_walk_bench sends packets: run it through run-task-list-walk-bench.sh\n");
        return 2;
    }
    // Defaults first, so that flags given on the command line win.
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_repetitions=31"),
                            const_cast<char*>("--benchmark_enable_random_interleaving=true"),
                            const_cast<char*>("--benchmark_display_aggregates_only=true")};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (count != 2) {
        std::fprintf(stderr, "usage: %s AGENT_ADDRESS [benchmark flags]\n", argv[0]);
        return 2;
    }
    agent = args[1];

    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    TStringGrid taskGrid(QStringLiteral("taskListStringGrid"), 7, 64);
    grid = &taskGrid;
    OperationsAccess access;
    snmp = &access;
    if (!setUp())
        return 1;

    using Fn = void (*)(benchmark::State&);
    const std::pair<const char*, Fn> benches[] = {{"station_walk_into_grid", BM_StationTaskListWalkIntoGrid},
                                                  {"station_fill_on_worker", BM_StationTaskListFillOnWorker},
                                                  {"station_walk_no_grid", BM_StationTaskListWalkNoGrid},
                                                  {"socket_per_request_walk_no_grid", BM_SocketPerRequestWalkNoGrid},
                                                  {"snmpwalk_seven_columns", BM_SnmpwalkSevenColumns},
                                                  {"station_v2c_walk_into_grid", BM_StationV2cTaskListWalkIntoGrid},
                                                  {"snmpbulkwalk_same_repetitions", BM_SnmpbulkwalkSameRepetitions},
                                                  {"snmpbulkwalk_default", BM_SnmpbulkwalkDefault},
                                                  {"station_v3_walk_into_grid", BM_StationV3TaskListWalkIntoGrid},
                                                  {"snmpbulkwalk_v3_same_repetitions", BM_SnmpbulkwalkV3SameRepetitions},
                                                  {"snmpwalk_one_request", BM_SnmpwalkOneRequest}};
    for (const auto& [name, fn] : benches)
        benchmark::RegisterBenchmark(name, fn)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            // The fastest round: the least disturbed by other work on a shared machine.
            ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool compared = false;
    for (const char* statistic : {"median", "min"}) {
        auto& m = reporter.times[statistic];
        auto at = [&](const char* name) { return m.count(name) ? m.at(name) : 0.0; };
        const double ours = at("station_walk_into_grid"), bare = at("station_walk_no_grid");
        const double theirs = at("snmpwalk_seven_columns"), startup = at("snmpwalk_one_request");
        if (ours <= 0 || theirs <= 0)
            continue;
        compared = true;
        std::printf("\n%s of the rounds, %d get-next requests per walk:\n", statistic, walkRequests);
        std::printf("  station walk into the grid: %8.2f ms  %8.0f req/s\n", ours, walkRequests / ours * 1000);
        if (const double fill = at("station_fill_on_worker"); fill > 0)
            std::printf("  fill on a worker, as the window runs it: %8.2f ms  %8.0f req/s  ratio %.3f\n", fill,
                        walkRequests / fill * 1000, fill / theirs);
        if (bare > 0)
            std::printf("  station walk, no grid:      %8.2f ms  %8.0f req/s\n", bare, walkRequests / bare * 1000);
        if (const double fresh = at("socket_per_request_walk_no_grid"); fresh > 0)
            std::printf("  (a socket per request, no grid: %8.2f ms  %8.0f req/s)\n", fresh, walkRequests / fresh * 1000);
        std::printf("  snmpwalk -v1, 7 columns:    %8.2f ms  %8.0f req/s\n", theirs, walkRequests / theirs * 1000);
        if (startup > 0)
            std::printf("  snmpwalk, one request:      %8.2f ms  (start-up and one exchange)\n", startup);
        std::printf("  ratio ours / snmpwalk: %.3f (target <= 1.0)\n", ours / theirs);
        if (startup > 0 && theirs > startup)
            std::printf("  ratio ours / snmpwalk less its one-request run: %.3f\n", ours / (theirs - startup));
    }
    for (const char* statistic : {"median", "min"}) {
        auto& m = reporter.times[statistic];
        auto at = [&](const char* name) { return m.count(name) ? m.at(name) : 0.0; };
        const double ours = at("station_v2c_walk_into_grid"), same = at("snmpbulkwalk_same_repetitions"),
                     deflt = at("snmpbulkwalk_default");
        if (ours <= 0)
            continue;
        std::printf("\n%s of the rounds, SNMPv2c:\n", statistic);
        std::printf("  station v2c walk into the grid:  %8.2f ms  %4d requests\n", ours, bulkRequests);
        if (same > 0)
            std::printf("  snmpbulkwalk -Cr%d:              %8.2f ms  %4ld requests  ratio ours / it %.3f (target <= 1.0)\n",
                        int(bulkRepetitions), same, bulkwalkRequests, ours / same);
        if (deflt > 0)
            std::printf("  snmpbulkwalk (default -Cr10):    %8.2f ms  %4ld requests  ratio ours / it %.3f (target <= 1.0)\n",
                        deflt, bulkwalkDefaultRequests, ours / deflt);
    }
    for (const char* statistic : {"median", "min"}) {
        auto& m = reporter.times[statistic];
        auto at = [&](const char* name) { return m.count(name) ? m.at(name) : 0.0; };
        const double ours = at("station_v3_walk_into_grid"), theirs = at("snmpbulkwalk_v3_same_repetitions");
        if (ours <= 0 || theirs <= 0)
            continue;
        std::printf("\n%s of the rounds, SNMPv3 authPriv (SHA-256, AES-128), discovery included once:\n", statistic);
        std::printf("  station v3 walk into the grid:   %8.2f ms  %4ld requests\n", ours, v3Requests);
        std::printf("  snmpbulkwalk -v3 -Cr%d:          %8.2f ms  %4ld requests  ratio ours / it %.3f (target <= 1.0)\n",
                    int(bulkRepetitions), theirs, bulkwalkV3Requests, ours / theirs);
    }
    if (!compared)
        std::printf("\n(no ratio: a filter left out the station walk or snmpwalk of the seven columns)\n");
    return 0;
}
