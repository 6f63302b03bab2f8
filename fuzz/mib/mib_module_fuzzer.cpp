// Feeds arbitrary bytes to the MIB component as a module file: MIB text goes through libsmi,
// data that begins like the serialised form through its reader. Loading must either succeed or
// throw MibError, and whatever loaded must answer every look-up.
#include "mib/ISnmpMib.h"
#include "mib/MibError.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace {

// A folder with the SMI modules a fuzzed module may import, and the file the input goes into.
QString prepareFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/vireo-mib-fuzz-") + QString::number(getpid());
    QDir().mkpath(folder);
    for (const char* module : {"SNMPv2-SMI", "SNMPv2-TC", "SNMPv2-CONF", "RFC1155-SMI", "RFC-1212", "RFC-1215"}) {
        const QString target = folder + QLatin1Char('/') + QLatin1String(module) + QStringLiteral(".mib");
        if (!QFile::exists(target))
            QFile::copy(QStringLiteral(VIREO_MIB_DIR "/") + QLatin1String(module) + QStringLiteral(".mib"), target);
    }
    return folder + QStringLiteral("/input.mib");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString input = prepareFolder();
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
    return 0;
}
