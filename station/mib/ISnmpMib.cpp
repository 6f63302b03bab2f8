#include "mib/ISnmpMib.h"

#include "mib/MibBinary.h"
#include "mib/SmiModuleReader.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

namespace {

bool isSerialised(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && MibBinary::hasMagic(file.read(8));
}

}  // namespace

void ISnmpMib::load(const QStringList& files)
{
    QStringList folders;
    for (const QString& file : files)
        folders << QFileInfo(file).absolutePath();

    std::vector<MibNode> definitions;
    std::optional<SmiModuleReader> reader;
    for (const QString& file : files) {
        if (isSerialised(file)) {
            MibBinary::readFile(file, definitions);
            continue;
        }
        if (!reader)
            reader.emplace(folders);
        reader->read(file, definitions);
    }
    reader.reset();

    MibNodeList nodes(definitions);
    definitions_ = std::move(definitions);
    nodes_ = std::move(nodes);
}

void ISnmpMib::clear()
{
    definitions_.clear();
    nodes_ = MibNodeList();
}

void ISnmpMib::save(const QString& path) const
{
    MibBinary::writeFile(path, definitions_);
}
