// A program that starts, loads the given MIB files with the MIB component, reads every property
// of every node and ends: the first load of a station run, timed from outside like smidump.
// Usage: mib_first_load FILE...   (prints the node count)
#include "mib/ISnmpMib.h"
#include "mib/MibError.h"
#include "MibWalk.h"

#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QStringList files;
    for (int i = 1; i < argc; ++i)
        files << QString::fromLocal8Bit(argv[i]);
    ISnmpMib mib;
    try {
        mib.load(files);
    } catch (const MibError& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    const size_t sum = walkAllNodes(mib);
    const int count = mib.nodes().count();
    std::printf("%d nodes (%zu)\n", count, sum);
    return 0;
}
