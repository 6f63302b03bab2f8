// Loading the six standard MIB modules and walking the whole node list: the MIB component
// against smidump over the same files, and against bare libsmi in this process.
// Run: mib_load_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// child_cpu_ms counts the CPU time of ended child processes (smidump, a replaced MIB parser).
#include "mib/ISnmpMib.h"
#include "mib/MibParserProcess.h"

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

extern char** environ;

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

// Reads every property of every node, as the browser's walk and clicks do.
size_t walk(const ISnmpMib& mib)
{
    size_t sum = 0;
    const MibNodeList& nodes = mib.nodes();
    for (int i = 1; i <= nodes.count(); ++i) {
        const MibNode node = nodes.item(i);
        sum += size_t(node.name.size() + node.oid.size() + node.description.size() + node.access + node.type);
        sum += size_t(mib.nameOf(node.oid).size());
    }
    return sum;
}

void BM_ComponentLoadAndWalk(benchmark::State& state)
{
    const QStringList files = sixFiles();
    size_t nodes = 0;
    ChildCpu cpu(state);
    for (auto _ : state) {
        ISnmpMib mib;
        mib.load(files);
        benchmark::DoNotOptimize(walk(mib));
        nodes = size_t(mib.nodes().count());
    }
    state.counters["nodes"] = double(nodes);
}

// The first load of a run: the MIB parser process is started (forked) as part of the load.
void BM_ComponentFirstLoadAndWalk(benchmark::State& state)
{
    const QStringList files = sixFiles();
    ChildCpu cpu(state);
    for (auto _ : state) {
        state.PauseTiming();
        MibParserProcess::instance().stop();
        state.ResumeTiming();
        ISnmpMib mib;
        mib.load(files);
        benchmark::DoNotOptimize(walk(mib));
    }
    MibParserProcess::instance().stop();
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
        benchmark::DoNotOptimize(walk(mib));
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

// smidump as a program: start, parse the six files, print every identifier (to /dev/null), end.
void BM_SmidumpIdentifiers(benchmark::State& state)
{
    std::vector<std::string> args = {"smidump", "-c", "/dev/null", "-k", "-l", "0", "-f", "identifiers"};
    for (const QString& file : sixFiles())
        args.push_back(file.toStdString());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string smipath = std::string("SMIPATH=") + VIREO_MIB_DIR;
    std::vector<char*> envp = {smipath.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildCpu cpu(state);
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawnp(&pid, "smidump", &actions, nullptr, argv.data(), envp.data()) != 0) {
            state.SkipWithError("smidump cannot be started");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("smidump failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

BENCHMARK(BM_ComponentLoadAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComponentFirstLoadAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmidumpIdentifiers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareLibsmiLoadAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComponentLoadBinAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
