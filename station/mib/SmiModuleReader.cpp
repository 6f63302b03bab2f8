#include "mib/SmiModuleReader.h"

#include "mib/MibError.h"

#include <QDir>
#include <QFileInfo>

// smi.h names a parameter `class`.
#define class smi_class
#include <smi.h>
#undef class

// libsmi's scanner keeps its state (start condition, buffer stack) in globals that neither
// smiExit nor smiInit reset: after a file that stopped the scanner half-way, the next file is
// read from the wrong state and fails. The scanner's own destroy call resets it.
extern "C" int smilex_destroy(void);

namespace {

// Errors at or below this libsmi severity (internal errors, syntax errors, modules or
// identifiers that cannot be found) make a module unusable; higher ones are style warnings.
constexpr int severeLevel = 1;

struct SmiFault {
    QString path;
    int line = 0;
    QString message;
};

// libsmi reports through a plain function; the faults of the current read land here.
std::vector<SmiFault> faults;

void collectFault(char* path, int line, int severity, char* msg, char*)
{
    if (severity <= severeLevel)
        faults.push_back({path ? QString::fromUtf8(path) : QString(), line, msg ? QString::fromUtf8(msg) : QString()});
}

const SmiType* smiParent(const SmiType* type)
{
    return smiGetParentType(const_cast<SmiType*>(type));
}

bool isSmiModule(const QString& module)
{
    return module.isEmpty() || module == QLatin1String("SNMPv2-SMI") || module == QLatin1String("RFC1155-SMI")
        || module == QLatin1String("RFC1065-SMI");
}

// The application types of the SNMP framework, by the names the SMI modules give them.
int applicationType(const QString& name)
{
    static const struct {
        const char* name;
        int code;
    } table[] = {
        {"IpAddress", MibIpAddress},    {"NetworkAddress", MibIpAddress}, {"Counter32", MibCounter},
        {"Counter", MibCounter},        {"Gauge32", MibGauge},            {"Gauge", MibGauge},
        {"TimeTicks", MibTimeTicks},    {"Opaque", MibOpaque},            {"NsapAddress", MibNsapAddress},
        {"Unsigned32", MibUnsigned32},  {"Counter64", MibUnsigned64},     {"Integer32", MibSignedInteger},
    };
    for (const auto& row : table)
        if (name == QLatin1String(row.name))
            return row.code;
    return -1;
}

int baseTypeCode(SmiBasetype base)
{
    switch (base) {
    case SMI_BASETYPE_INTEGER32:
    case SMI_BASETYPE_INTEGER64:
    case SMI_BASETYPE_ENUM:
        return MibSignedInteger;
    case SMI_BASETYPE_OCTETSTRING:
    case SMI_BASETYPE_BITS:
        return MibOctetString;
    case SMI_BASETYPE_OBJECTIDENTIFIER:
        return MibObjectId;
    case SMI_BASETYPE_UNSIGNED32:
        return MibUnsigned32;
    case SMI_BASETYPE_UNSIGNED64:
        return MibUnsigned64;
    default:
        return MibNull;
    }
}

// Walks from the node's type towards its base: the first application type of the SMI modules
// decides (a textual convention on Counter32 is a counter); otherwise the base type does.
int typeCode(SmiNode* node)
{
    const SmiType* type = smiGetNodeType(node);
    if (!type)
        return MibNull;
    SmiBasetype base = type->basetype;
    for (int depth = 0; type && depth < 64; type = smiParent(type), ++depth) {
        base = type->basetype;
        if (!type->name)
            continue;
        SmiModule* module = smiGetTypeModule(const_cast<SmiType*>(type));
        if (!isSmiModule(module && module->name ? QString::fromUtf8(module->name) : QString()))
            continue;
        int code = applicationType(QString::fromUtf8(type->name));
        if (code >= 0)
            return code;
    }
    return baseTypeCode(base);
}

int accessCode(SmiNode* node)
{
    switch (node->access) {
    case SMI_ACCESS_NOT_ACCESSIBLE:
        return MibNotAccessible;
    case SMI_ACCESS_NOTIFY:
        return MibNotificationOnly;
    case SMI_ACCESS_READ_ONLY:
        return MibReadOnly;
    case SMI_ACCESS_READ_WRITE: {
        // libsmi has no read-create of its own: it is a writable column of a row that allows creation.
        SmiNode* parent = node->nodekind == SMI_NODEKIND_COLUMN ? smiGetParentNode(node) : nullptr;
        return parent && parent->create ? MibReadCreate : MibReadWrite;
    }
    default:
        return MibAccessNotUsed;
    }
}

QString faultText(const SmiFault& fault, const QString& file)
{
    QString where;
    if (!fault.path.isEmpty() && QFileInfo(fault.path) != QFileInfo(file))
        where = fault.path + QLatin1Char(' ');
    if (fault.line > 0)
        where += QStringLiteral("line %1: ").arg(fault.line);
    return where + fault.message;
}

[[noreturn]] void reject(const QString& file, const QString& reason)
{
    throw MibError(QStringLiteral("Cannot load MIB file %1: %2").arg(file, reason));
}

}  // namespace

SmiModuleReader::SmiModuleReader(const QStringList& importFolders)
{
    smilex_destroy();
    // No tag: libsmi then reads no configuration files, and the path set below replaces the
    // one it takes from the environment.
    smiInit(nullptr);
    smiSetFlags(SMI_FLAG_ERRORS);
    smiSetErrorLevel(severeLevel);
    smiSetErrorHandler(collectFault);
    QStringList folders;
    for (const QString& folder : importFolders) {
        // libsmi splits its path at colons; a folder whose name holds one cannot be searched.
        if (!folder.contains(QLatin1Char(':')) && !folders.contains(folder))
            folders << folder;
    }
    smiSetPath(folders.join(QLatin1Char(':')).toLocal8Bit().constData());
    faults.clear();
}

SmiModuleReader::~SmiModuleReader()
{
    smiExit();
    smilex_destroy();
    faults.clear();
}

void SmiModuleReader::read(const QString& path, std::vector<MibNode>& out)
{
    QFileInfo info(path);
    if (!info.exists())
        reject(path, QStringLiteral("No such file or directory"));
    if (!info.isFile())
        reject(path, QStringLiteral("Not a file"));
    if (!info.isReadable())
        reject(path, QStringLiteral("Permission denied"));

    faults.clear();
    // An absolute path makes libsmi read this very file instead of searching for a module name.
    const char* loaded = smiLoadModule(info.absoluteFilePath().toLocal8Bit().constData());
    smilex_destroy();
    if (!faults.empty()) {
        const SmiFault first = faults.front();
        faults.clear();
        reject(path, faultText(first, info.absoluteFilePath()));
    }
    if (!loaded)
        reject(path, QStringLiteral("not a MIB module"));
    collectNewModules(out);
}

void SmiModuleReader::collectNewModules(std::vector<MibNode>& out)
{
    for (SmiModule* module = smiGetFirstModule(); module; module = smiGetNextModule(module)) {
        const QString moduleName = QString::fromUtf8(module->name ? module->name : "");
        if (collected_.contains(moduleName))
            continue;
        collected_.insert(moduleName);
        for (SmiNode* node = smiGetFirstNode(module, SMI_NODEKIND_ANY); node;
             node = smiGetNextNode(node, SMI_NODEKIND_ANY)) {
            if (!node->name || node->oidlen == 0 || !node->oid)
                continue;
            MibNode entry;
            entry.name = QString::fromUtf8(node->name);
            entry.module = moduleName;
            entry.arcs.assign(node->oid, node->oid + node->oidlen);
            QString oid;
            oid.reserve(int(node->oidlen) * 3);
            for (unsigned i = 0; i < node->oidlen; ++i) {
                if (i)
                    oid += QLatin1Char('.');
                oid += QString::number(node->oid[i]);
            }
            entry.oid = oid;
            if (node->description)
                entry.description = QString::fromUtf8(node->description);
            entry.access = accessCode(node);
            entry.type = typeCode(node);
            out.push_back(std::move(entry));
        }
    }
}
