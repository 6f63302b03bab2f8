// A program that starts, loads the given MIB files with the MIB component, reads every property
// of every node and ends: the first load of a station run, timed from outside like smidump.
// Usage: mib_first_load [--after MS] FILE...
// Prints the node count; with --after it first waits MS milliseconds (the station builds its
// windows before it loads the MIBs) and prints the load and walk time in ms on the first line.
#include "mib/ISnmpMib.h"
#include "mib/MibError.h"
#include "MibWalk.h"

#include <QStringList>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv)
{
    int afterMs = -1;
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--after") && i + 1 < argc)
            afterMs = std::atoi(argv[++i]);
        else
            files << QString::fromLocal8Bit(argv[i]);
    }
    if (afterMs >= 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    const auto start = std::chrono::steady_clock::now();
    ISnmpMib mib;
    try {
        mib.load(files);
    } catch (const MibError& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    const size_t sum = walkAllNodes(mib);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (afterMs >= 0)
        std::printf("%.3f\n", took.count());
    std::printf("%d nodes (%zu)\n", mib.nodes().count(), sum);
    return 0;
}
