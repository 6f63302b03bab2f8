/*
 * Loads a list of MIB files into one immutable node list and swaps it in as a whole. load checks
 * and classifies each file, sends the text modules to the parser process in one batch, then walks
 * the list again to merge the results with the serialised files. A rejection throws before
 * replaceNodes is reached, so the nodes loaded earlier stay in place.
 */
#include "mib/ISnmpMib.h"

#include "mib/MibBinary.h"
#include "mib/MibError.h"
#include "mib/MibParserProcess.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool isSerialised(const QString& path)
{
    // Decided by content, not by file name. A file that cannot be opened or is shorter than the
    // magic counts as a text module.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && MibBinary::hasMagic(file.read(8));
}

[[noreturn]] void reject(const QString& file, const QString& reason)
{
    throw MibError(QStringLiteral("Cannot load MIB file %1: %2").arg(file, reason), file);
}

void checkReadable(const QString& file)
{
    QFileInfo info(file);
    if (!info.exists())
        reject(file, QStringLiteral("No such file or directory"));
    if (!info.isFile())
        reject(file, QStringLiteral("Not a file"));
    if (!info.isReadable())
        reject(file, QStringLiteral("Permission denied"));
}

}  // namespace

void ISnmpMib::load(const QStringList& files)
{
    QStringList folders;
    QStringList modules;  // the text modules, for the parser
    // Runs parallel to files, one entry for each.
    std::vector<bool> serialised;
    for (const QString& file : files) {
        checkReadable(file);
        const QString folder = QFileInfo(file).absolutePath();
        if (!folders.contains(folder))
            folders << folder;
        serialised.push_back(isSerialised(file));
        if (!serialised.back())
            modules << file;
    }
    const ParsedModules parsed = MibParserProcess::instance().parse(modules, folders);

    // Definitions in list order, whichever form each file has.
    std::vector<MibNode> definitions;
    // Counts text modules only, as the parser's results do: for a text, a serialised and a text
    // file, the third file has result 1.
    size_t module = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (serialised[size_t(i)]) {
            MibBinary::readFile(files[i], definitions);
            continue;
        }
        const size_t current = module++;
        if (int(current) == parsed.failedAt)
            reject(files[i], parsed.reason);
        if (current >= parsed.chunks.size()) {
            // Lost with a parser that died on a later file, which is rejected when reached.
            if (parsed.failedAt >= 0)
                continue;
            // No module was singled out as failed, yet this result is absent, so the parser's
            // reason is reported against this file.
            reject(files[i], parsed.reason);
        }
        try {
            // Errors from here carry no path, unlike those of readFile, so reject adds it.
            MibBinary::deserialise(parsed.chunk(current), definitions);
        } catch (const MibError& e) {
            reject(files[i], e.text());
        }
    }

    replaceNodes(std::make_shared<const MibNodeList>(std::move(definitions)));
}

void ISnmpMib::clear()
{
    replaceNodes(std::make_shared<const MibNodeList>());
}

void ISnmpMib::replaceNodes(std::shared_ptr<const MibNodeList> nodes)
{
    {
        std::lock_guard lock(nodesMutex_);
        // Swapping leaves the old list in the parameter, which is destroyed after the lock is
        // released.
        nodes_.swap(nodes);
    }
    // The list replaced is released here, or by the last reader still holding it.
}

void ISnmpMib::save(const QString& path) const
{
    MibBinary::writeFile(path, nodes().definitions());
}
