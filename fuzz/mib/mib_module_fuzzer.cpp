// Feeds arbitrary bytes to the MIB component as a module file: MIB text goes through libsmi in
// the MIB parser process, data that begins like the serialised form through its reader. Loading
// must either succeed or throw MibError, whatever loaded must answer every look-up, and a known
// good module must still load the same afterwards (no input may leave the parser damaged).
#include "mib/ISnmpMib.h"
#include "mib/MibError.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

// A folder with the SMI modules a fuzzed module may import, and the file the input goes into.
// It lives in memory where it can: rewriting a file on a disk file system makes the kernel
// flush it on every close, which costs more than the parse itself.
QString fuzzFolder;

QString prepareFolder()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    const QString folder = base + QStringLiteral("/vireo-mib-fuzz-") + QString::number(getpid());
    QDir().mkpath(folder);
    fuzzFolder = folder;
    std::atexit([] { QDir(fuzzFolder).removeRecursively(); });
    for (const char* module : {"SNMPv2-SMI", "SNMPv2-TC", "SNMPv2-CONF", "RFC1155-SMI", "RFC-1212", "RFC-1215"}) {
        const QString target = folder + QLatin1Char('/') + QLatin1String(module) + QStringLiteral(".mib");
        if (!QFile::exists(target))
            QFile::copy(QStringLiteral(VIREO_MIB_DIR "/") + QLatin1String(module) + QStringLiteral(".mib"), target);
    }
    return folder + QStringLiteral("/input.mib");
}

const char canaryModule[] = "CANARY-MIB DEFINITIONS ::= BEGIN\n"
                            "IMPORTS OBJECT-TYPE, Counter32, mib-2 FROM SNMPv2-SMI;\n"
                            "canary OBJECT IDENTIFIER ::= { mib-2 9998 }\n"
                            "canaryCount OBJECT-TYPE SYNTAX Counter32 MAX-ACCESS read-only STATUS current\n"
                            "    DESCRIPTION \"c\" ::= { canary 1 }\n"
                            "END\n";

QString writeCanary(const QString& input)
{
    const QString path = input.left(input.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/canary.mib");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(canaryModule);
    return path;
}

// Damage would last, so a look every few inputs finds it too, at a fraction of the cost.
void checkCanary(const QString& canary)
{
    static unsigned calls = 0;
    if (++calls % 8 != 0)
        return;
    ISnmpMib mib;
    mib.load({canary});
    const int index = mib.nodes().indexOf(QStringLiteral("1.3.6.1.2.1.9998.1"));
    if (index < 1 || mib.nodes().item(index).type != MibCounter
        || mib.nameOf(QStringLiteral("1.3.6.1.2.1.9998.1.0")) != QStringLiteral("canaryCount.0"))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString input = prepareFolder();
    static const QString canary = writeCanary(input);
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    ISnmpMib mib;
    try {
        mib.load({input});
    } catch (const MibError&) {
        checkCanary(canary);
        return 0;
    }
    const MibNodeList& nodes = mib.nodes();
    for (int i = 1; i <= nodes.count(); ++i) {
        const MibNode node = nodes.item(i);
        if (nodes.indexOf(node.oid) != i || mib.oidOf(node.module + QStringLiteral("::") + node.name).isEmpty())
            __builtin_trap();
        mib.nameOf(node.oid + QStringLiteral(".1"));
        if (i < nodes.count())
            nodes.next(node.oid);
    }
    checkCanary(canary);
    return 0;
}
