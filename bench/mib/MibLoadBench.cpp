// Loading the six standard MIB modules and walking the whole node list: the MIB component
// against smidump over the same files, and against bare libsmi in this process. The first load
// of a run is measured in a fresh program: as a whole, started like smidump, and as the station
// meets it, after its start.
// Run: mib_load_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// child_cpu_ms counts the CPU time of ended child processes (smidump, a replaced MIB parser).
#include "mib/ISnmpMib.h"
#include "MibWalk.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#define class smi_class
#include <smi.h>
#undef class

namespace {

const char* const modules[] = {"SNMPv2-SMI", "SNMPv2-TC", "SNMPv2-CONF", "SNMPv2-MIB", "IF-MIB", "HOST-RESOURCES-MIB"};

QStringList sixFiles()
{
    QStringList files;
    for (const char* module : modules)
        files << QStringLiteral(VIREO_MIB_DIR "/") + QLatin1String(module) + QStringLiteral(".mib");
    return files;
}

double childCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// CPU time of the processes the benchmark started (the MIB parser, smidump), per iteration:
// under a busy machine it says more than the wall time.
struct ChildCpu {
    explicit ChildCpu(benchmark::State& state) : state_(state), start_(childCpuMs()) {}
    ~ChildCpu()
    {
        if (state_.iterations() > 0)
            state_.counters["child_cpu_ms"] = (childCpuMs() - start_) / double(state_.iterations());
    }
    benchmark::State& state_;
    double start_;
};

void BM_ComponentLoadAndWalk(benchmark::State& state)
{
    const QStringList files = sixFiles();
    size_t nodes = 0;
    ChildCpu cpu(state);
    for (auto _ : state) {
        ISnmpMib mib;
        mib.load(files);
        benchmark::DoNotOptimize(walkAllNodes(mib));
        nodes = size_t(mib.nodes().count());
    }
    state.counters["nodes"] = double(nodes);
}

void BM_ComponentLoadBinAndWalk(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString bin = dir.path() + QStringLiteral("/six.bin");
    {
        ISnmpMib mib;
        mib.load(sixFiles());
        mib.save(bin);
    }
    for (auto _ : state) {
        ISnmpMib mib;
        mib.load({bin});
        benchmark::DoNotOptimize(walkAllNodes(mib));
    }
}

// What smidump does inside: parse with libsmi and visit every node of every module.
void BM_BareLibsmiLoadAndWalk(benchmark::State& state)
{
    const QStringList files = sixFiles();
    for (auto _ : state) {
        smiInit(nullptr);
        smiSetPath(VIREO_MIB_DIR);
        for (const QString& file : files)
            smiLoadModule(file.toLocal8Bit().constData());
        size_t sum = 0;
        for (SmiModule* m = smiGetFirstModule(); m; m = smiGetNextModule(m))
            for (SmiNode* n = smiGetFirstNode(m, SMI_NODEKIND_ANY); n; n = smiGetNextNode(n, SMI_NODEKIND_ANY))
                sum += n->oidlen;
        benchmark::DoNotOptimize(sum);
        smiExit();
    }
}

// The program's arguments followed by the six files.
std::vector<std::string> withSixFiles(std::vector<std::string> args)
{
    for (const QString& file : sixFiles())
        args.push_back(file.toStdString());
    return args;
}

// Starts the program once per iteration and waits for it to end; its output goes to /dev/null.
// A program that times itself (ownTime) prints its time in ms first: that is the iteration's time.
void runProgram(benchmark::State& state, std::vector<std::string> args, std::vector<std::string> env,
                bool ownTime = false)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    ChildCpu cpu(state);
    for (auto _ : state) {
        int out[2] = {-1, -1};
        if (ownTime && pipe(out) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (ownTime) {
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
            posix_spawn_file_actions_addclose(&actions, out[0]);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        std::string text;
        if (ownTime) {
            close(out[1]);
            char buffer[256];
            for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;)
                text.append(buffer, size_t(n));
            close(out[0]);
        }
        if (spawned != 0) {
            state.SkipWithError("the program cannot be started");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program failed");
            break;
        }
        if (ownTime)
            state.SetIterationTime(std::atof(text.c_str()) / 1e3);
    }
}

// smidump as a program: start, parse the six files, print every identifier (to /dev/null), end.
void BM_SmidumpIdentifiers(benchmark::State& state)
{
    runProgram(state, withSixFiles({"smidump", "-c", "/dev/null", "-k", "-l", "0", "-f", "identifiers"}),
               {std::string("SMIPATH=") + VIREO_MIB_DIR});
}

// The first load of a run, timed the same way: a fresh process starts, loads the six files with
// the MIB component (starting its parser processes), walks every node, ends.
void BM_ComponentFirstLoadProgram(benchmark::State& state)
{
    runProgram(state, withSixFiles({MIB_FIRST_LOAD}), {});
}

// The first load as the station meets it: a fresh process whose parser processes were started
// while it started, and which loads once its windows would be built (150 ms later); the program
// times its own load and walk, and that is the time reported.
void BM_ComponentFirstLoadAfterStart(benchmark::State& state)
{
    runProgram(state, withSixFiles({MIB_FIRST_LOAD, "--after", "150"}), {}, true);
}

// The same start and end of a Qt Core process without loading anything: the floor of the above.
void BM_QtProgramStartOnly(benchmark::State& state)
{
    runProgram(state, withSixFiles({MIB_QT_FLOOR}), {});
}

}  // namespace

BENCHMARK(BM_ComponentLoadAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmidumpIdentifiers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComponentFirstLoadProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComponentFirstLoadAfterStart)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_QtProgramStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareLibsmiLoadAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComponentLoadBinAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
