#include "mib/SmiModuleReader.h"

#include "mib/MibCodes.h"

#include <cstring>
#include <vector>

// smi.h names a parameter `class`.
#define class smi_class
#include <smi.h>
#undef class

// libsmi's scanner keeps its state (start condition, buffer stack) in globals that neither
// smiExit nor smiInit reset: after a file that stopped the scanner half-way, the next file is
// read from the wrong state. The scanner's own destroy call resets it.
extern "C" int smilex_destroy(void);

namespace {

// Errors at or below this libsmi severity (internal errors, syntax errors, modules or
// identifiers that cannot be found) make a module unusable; higher ones are style warnings.
constexpr int severeLevel = 1;

struct SmiFault {
    std::string path;
    int line = 0;
    std::string message;
};

// libsmi reports through a plain function; the faults of the current read land here.
std::vector<SmiFault> faults;

void collectFault(char* path, int line, int severity, char* msg, char*)
{
    if (severity <= severeLevel)
        faults.push_back({path ? path : "", line, msg ? msg : ""});
}

bool isSmiModule(const char* module)
{
    return !module || !*module || !std::strcmp(module, "SNMPv2-SMI") || !std::strcmp(module, "RFC1155-SMI")
        || !std::strcmp(module, "RFC1065-SMI");
}

// The application types of the SNMP framework, by the names the SMI modules give them.
int applicationType(const char* name)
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
        if (!std::strcmp(name, row.name))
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
    SmiType* type = smiGetNodeType(node);
    if (!type)
        return MibNull;
    SmiBasetype base = type->basetype;
    for (int depth = 0; type && depth < 64; type = smiGetParentType(type), ++depth) {
        base = type->basetype;
        if (!type->name)
            continue;
        SmiModule* module = smiGetTypeModule(type);
        if (!isSmiModule(module ? module->name : nullptr))
            continue;
        const int code = applicationType(type->name);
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

int kindCode(SmiNodekind kind)
{
    switch (kind) {
    case SMI_NODEKIND_NODE: return MibKindNode;
    case SMI_NODEKIND_SCALAR: return MibKindScalar;
    case SMI_NODEKIND_TABLE: return MibKindTable;
    case SMI_NODEKIND_ROW: return MibKindRow;
    case SMI_NODEKIND_COLUMN: return MibKindColumn;
    case SMI_NODEKIND_NOTIFICATION: return MibKindNotification;
    case SMI_NODEKIND_GROUP: return MibKindGroup;
    case SMI_NODEKIND_COMPLIANCE: return MibKindCompliance;
    case SMI_NODEKIND_CAPABILITIES: return MibKindCapabilities;
    default: return MibKindUnknown;
    }
}

int baseCode(SmiBasetype base)
{
    switch (base) {
    case SMI_BASETYPE_INTEGER32: return MibBaseInteger32;
    case SMI_BASETYPE_OCTETSTRING: return MibBaseOctets;
    case SMI_BASETYPE_OBJECTIDENTIFIER: return MibBaseOid;
    case SMI_BASETYPE_UNSIGNED32: return MibBaseUnsigned32;
    case SMI_BASETYPE_INTEGER64: return MibBaseInteger64;
    case SMI_BASETYPE_UNSIGNED64: return MibBaseUnsigned64;
    case SMI_BASETYPE_FLOAT32:
    case SMI_BASETYPE_FLOAT64:
    case SMI_BASETYPE_FLOAT128: return MibBaseFloat;
    case SMI_BASETYPE_ENUM: return MibBaseEnum;
    case SMI_BASETYPE_BITS: return MibBaseBits;
    default: return MibBaseNone;
    }
}

std::string boundText(const SmiValue& value)
{
    switch (value.basetype) {
    case SMI_BASETYPE_UNSIGNED32: return std::to_string(value.value.unsigned32);
    case SMI_BASETYPE_UNSIGNED64: return std::to_string(value.value.unsigned64);
    case SMI_BASETYPE_INTEGER64: return std::to_string(value.value.integer64);
    default: return std::to_string(value.value.integer32);
    }
}

// " (1..10 | 20)" or " (SIZE (0..255))" for the ranges of a type; empty without ranges.
std::string rangesText(SmiType* type, SmiBasetype base, int& fixedSize)
{
    std::string text;
    int ranges = 0;
    for (SmiRange* range = smiGetFirstRange(type); range; range = smiGetNextRange(range), ++ranges) {
        const std::string low = boundText(range->minValue), high = boundText(range->maxValue);
        if (!text.empty())
            text += " | ";
        text += low == high ? low : low + ".." + high;
        fixedSize = ranges == 0 && low == high && base == SMI_BASETYPE_OCTETSTRING ? int(range->minValue.value.unsigned32) : -1;
    }
    if (text.empty())
        return text;
    return base == SMI_BASETYPE_OCTETSTRING ? " (SIZE (" + text + "))" : " (" + text + ")";
}

// The name a module gives the type, libsmi's names of the ASN.1 base types as the modules write them.
const char* nameOfType(SmiType* type)
{
    static const struct {
        const char* smi;
        const char* written;
    } builtins[] = {{"Enumeration", "INTEGER"}, {"ObjectIdentifier", "OBJECT IDENTIFIER"},
                    {"OctetString", "OCTET STRING"}, {"Bits", "BITS"}};
    for (int depth = 0; type && depth < 64; type = smiGetParentType(type), ++depth) {
        if (!type->name || !*type->name)
            continue;
        for (const auto& b : builtins)
            if (!std::strcmp(type->name, b.smi))
                return b.written;
        return type->name;
    }
    return "";
}

MibDetails detailsOf(SmiNode* node)
{
    MibDetails details;
    details.kind = kindCode(SmiNodekind(node->nodekind));
    details.status = node->status <= SMI_STATUS_OBSOLETE ? int(node->status) : 0;
    if (node->units)
        details.units = node->units;
    if (node->format)
        details.hint = node->format;
    if (SmiType* type = smiGetNodeType(node)) {
        details.base = baseCode(type->basetype);
        // The syntax names the type, or the type it refines in place ("DisplayString (SIZE (0..255))").
        details.syntax = nameOfType(type);
        bool ranged = false, enumerated = false;
        for (int depth = 0; type && depth < 64; type = smiGetParentType(type), ++depth) {
            SmiType* t = type;
            // The types of the SMI modules end the search: their sizes are the protocol's.
            SmiModule* module = smiGetTypeModule(t);
            if (t->name && isSmiModule(module ? module->name : nullptr))
                break;
            if (!ranged) {
                const std::string ranges = rangesText(t, t->basetype, details.fixedSize);
                ranged = !ranges.empty();
                details.syntax += ranges;
            }
            if (!enumerated && smiGetFirstNamedNumber(t)) {
                enumerated = true;
                for (SmiNamedNumber* n = smiGetFirstNamedNumber(t); n; n = smiGetNextNamedNumber(n))
                    if (n->name)
                        details.enums.emplace_back(n->value.basetype == SMI_BASETYPE_UNSIGNED32
                                                       ? int64_t(n->value.value.unsigned32)
                                                       : int64_t(n->value.value.integer32),
                                                   n->name);
            }
            if (details.hint.empty() && t->format)
                details.hint = t->format;
            if (details.units.empty() && t->units)
                details.units = t->units;
        }
    }
    if (details.kind == MibKindRow) {
        SmiNode* row = node;
        if (node->indexkind == SMI_INDEX_AUGMENT || node->indexkind == SMI_INDEX_SPARSE) {
            if (SmiNode* related = smiGetRelatedNode(node)) {
                if (related->name)
                    details.augments = related->name;
                row = related;
            }
        }
        for (SmiElement* e = smiGetFirstElement(row); e; e = smiGetNextElement(e))
            if (SmiNode* index = smiGetElementNode(e); index && index->name)
                details.index.push_back(index->name);
        details.impliedIndex = row->implied != 0;
    }
    return details;
}

std::string faultText(const SmiFault& fault, const std::string& file)
{
    std::string text;
    if (!fault.path.empty() && fault.path != file)
        text = fault.path + ' ';
    if (fault.line > 0)
        text += "line " + std::to_string(fault.line) + ": ";
    return text + fault.message;
}

}  // namespace

SmiModuleReader::SmiModuleReader(const std::string& importPath)
{
    smilex_destroy();
    // No tag: libsmi then reads no configuration files, and the path set below replaces the
    // one it takes from the environment.
    smiInit(nullptr);
    smiSetFlags(SMI_FLAG_ERRORS);
    smiSetErrorLevel(severeLevel);
    smiSetErrorHandler(collectFault);
    smiSetPath(importPath.c_str());
    faults.clear();
}

SmiModuleReader::~SmiModuleReader()
{
    smiExit();
    smilex_destroy();
    faults.clear();
}

bool SmiModuleReader::read(const std::string& file, MibBinaryWriter& out, std::string& reason)
{
    faults.clear();
    // An absolute path makes libsmi read this very file instead of searching for a module name.
    const char* loaded = smiLoadModule(file.c_str());
    if (!faults.empty()) {
        reason = faultText(faults.front(), file);
        faults.clear();
        return false;
    }
    if (!loaded) {
        reason = "not a MIB module";
        return false;
    }
    collectNewModules(out);
    return true;
}

void SmiModuleReader::collectNewModules(MibBinaryWriter& out)
{
    std::vector<uint32_t> arcs;
    for (SmiModule* module = smiGetFirstModule(); module; module = smiGetNextModule(module)) {
        const std::string moduleName = module->name ? module->name : "";
        if (!collected_.insert(moduleName).second)
            continue;
        for (SmiNode* node = smiGetFirstNode(module, SMI_NODEKIND_ANY); node;
             node = smiGetNextNode(node, SMI_NODEKIND_ANY)) {
            if (!node->name || !*node->name || node->oidlen == 0 || node->oidlen > MibBinaryWriter::maxArcs
                || !node->oid)
                continue;
            arcs.assign(node->oid, node->oid + node->oidlen);
            out.add(moduleName, node->name, arcs.data(), arcs.size(), accessCode(node), typeCode(node),
                    node->description ? node->description : "", detailsOf(node));
        }
    }
}
